import sys
from fractions import Fraction as mpq

if sys.argv[1:] == ["gmpy2"]:
    from gmpy2 import mpq


def main():
    for r in range(30):
        h = mpq(0)
        for n in range(1, 2001):
            h = h + mpq(1, n)
    print(h.numerator % 1000000007, h.denominator % 1000000007)


main()
