local s
for r = 1, 2000 do
  s = ""
  for j = 1, 500 do s = s .. string.char(65 + j % 26) end
end
print(#s, s:sub(490, 494))
