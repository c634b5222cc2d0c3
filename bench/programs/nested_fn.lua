local function g(y) return y * 2 end
local function f(x) return g(x) + 1 end
local s = 0
for i = 1, 1000000 do s = s + f(i) end
print(s)
