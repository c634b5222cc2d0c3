local a = {}
for i = 0, 99 do a[i] = {} end
local s = 0
for r = 1, 10 do
  for i = 0, 99 do
    local row = a[i]
    for j = 0, 999 do row[j] = (i * 1000 + j + r) % 1000 end
  end
  for i = 0, 99 do
    for j = 0, 999 do s = s + a[i][j] end
  end
end
print(s)
