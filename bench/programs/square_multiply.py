import sys

mpz = int
if sys.argv[1:] == ["gmpy2"]:
    from gmpy2 import mpz


def main():
    n = mpz(10) ** 1199 + 3937
    c = 0
    for a in range(2, 6):
        e, x, b = n - 1, mpz(1), mpz(a)
        while e > 0:
            if e % 2 == 1:
                x = x * b % n
            b = b * b % n
            e = e // 2
        c += x
    print(c)


main()
