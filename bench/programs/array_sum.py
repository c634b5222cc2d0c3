def main():
    a = [[0] * 1000 for _ in range(100)]
    s = 0
    for r in range(1, 11):
        for i in range(100):
            for j in range(1000):
                a[i][j] = (i * 1000 + j + r) % 1000
        for i in range(100):
            for j in range(1000):
                s = s + a[i][j]
    print(s)


main()
