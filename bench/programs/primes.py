def main():
    c = 0
    for n in range(2, 200000):
        d = 2
        prime = True
        while d * d <= n:
            if n % d == 0:
                prime = False
                break
            d += 1
        if prime:
            c += 1
    print(c)


main()
