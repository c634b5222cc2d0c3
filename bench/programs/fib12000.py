import sys

mpz = int
if sys.argv[1:] == ["gmpy2"]:
    from gmpy2 import mpz


def main():
    for r in range(40):
        a, b = mpz(0), mpz(1)
        for i in range(12000):
            a, b = b, a + b
    print(a % 1000000007)


main()
