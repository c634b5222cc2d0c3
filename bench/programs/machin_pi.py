import sys

mpz = int
if sys.argv[1:] == ["gmpy2"]:
    from gmpy2 import mpz


def atan_inv(x, u):
    x2 = x * x
    t = u // x
    s = t
    k = 1
    g = 1
    while t != 0:
        t = t // x2
        k += 2
        g = -g
        s = s + g * (t // k)
    return s


def main():
    u = mpz(10) ** 2510
    for r in range(30):
        p = 16 * atan_inv(5, u) - 4 * atan_inv(239, u)
    print(p % 1000000007)


main()
