s = 0
i = 0
def add(a, b):
    global s, i
    s = s + a * b
    i = i + 1
while i < 1000000:
    add(i, 2)
print(s)
