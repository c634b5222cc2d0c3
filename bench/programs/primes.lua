local c = 0
for n = 2, 199999 do
  local d, prime = 2, true
  while d * d <= n do
    if n % d == 0 then prime = false break end
    d = d + 1
  end
  if prime then c = c + 1 end
end
print(c)
