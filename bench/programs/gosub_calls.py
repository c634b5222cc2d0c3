def add(s, a, b):
    return s + a * b


def main():
    s = 0
    i = 0
    while i < 1000000:
        s = add(s, i, 2)
        i += 1
    print(s)


main()
