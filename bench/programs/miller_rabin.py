import sys

mpz = int
if sys.argv[1:] == ["gmpy2"]:
    from gmpy2 import mpz, powmod as pow


def main():
    n = mpz(10) ** 1199 + 3937
    d, s = n - 1, 0
    while d % 2 == 0:
        d //= 2
        s += 1
    c = 0
    for a in range(2, 12):
        x = pow(mpz(a), d, n)
        if x == 1 or x == n - 1:
            c += 1
            continue
        for j in range(s - 1):
            x = x * x % n
            if x == n - 1:
                c += 1
                break
    print(c)


main()
