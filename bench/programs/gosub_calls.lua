local s, i = 0, 0
local function add(a, b) s = s + a * b; i = i + 1 end
while i < 1000000 do add(i, 2) end
print(s)
