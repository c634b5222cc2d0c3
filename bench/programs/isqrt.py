import sys
from math import isqrt

mpz = int
if sys.argv[1:] == ["gmpy2"]:
    from gmpy2 import mpz, isqrt


def main():
    x = mpz(10) ** 2598 + 12345
    for r in range(20000):
        y = isqrt(x)
    print(y % 1000000007)


main()
