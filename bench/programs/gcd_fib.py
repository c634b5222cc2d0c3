import sys
from math import gcd

mpz = int
if sys.argv[1:] == ["gmpy2"]:
    from gmpy2 import mpz, gcd


def main():
    a, b = mpz(0), mpz(1)
    for i in range(12000):
        a, b = b, a + b
    for r in range(2000):
        g = gcd(a, b)
    print(g, a % 1000000007)


main()
