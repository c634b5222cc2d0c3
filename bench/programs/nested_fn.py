def g(y):
    return y * 2


def f(x):
    return g(x) + 1


def main():
    s = 0
    for i in range(1, 1000001):
        s = s + f(i)
    print(s)


main()
