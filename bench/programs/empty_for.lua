local i
for j = 1, 10000000 do i = j end
print(i + 1)
