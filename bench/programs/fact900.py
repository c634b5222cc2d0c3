import sys
from math import factorial

if sys.argv[1:] == ["gmpy2"]:
    from gmpy2 import fac as factorial


def main():
    for r in range(3000):
        x = factorial(900)
    print(x % 1000000007)


main()
