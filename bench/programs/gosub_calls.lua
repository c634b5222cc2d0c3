local function add(s, a, b) return s + a * b end
local s, i = 0, 0
while i < 1000000 do s = add(s, i, 2); i = i + 1 end
print(s)
