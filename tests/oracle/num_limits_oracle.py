#!/usr/bin/env python3
"""Differential check of the 540-word limits and of real functions on tiny
arguments: seeded random cases run through `kalrix -q`, compared with exact
Python models (fractions, integers) and with mpmath.

  num_limits_oracle.py KALRIX [--seed S] [--count N]

Each case prints a marker line, then its result reduced modulo a prime, so a
case's answer is short whatever the size of the value. Exit status 1 on the
first mismatches (at most ten are shown)."""
import argparse, math, random, subprocess, sys
from fractions import Fraction as F

import mpmath as mp  # the oracle of the real functions: required, never skipped

P = 1000000007
TOO_LARGE = "数値が大き過ぎます"
BAD_PARAM = "パラメータが不適当です"


def words(x):
    return (abs(x).bit_length() + 15) // 16


class TooLarge(Exception):
    pass


# Multiplication: factor lengths may sum to 541 words at most (unless one
# factor has at most 2 words), and the product has at most 540.
def product_fits(x, y):
    lx, ly = words(x), words(y)
    if lx == 0 or ly == 0:
        return True
    if min(lx, ly) > 2 and lx + ly > 541:
        return False
    return words(x * y) <= 540


def mul(x, y):
    if not product_fits(x, y):
        raise TooLarge
    return x * y


def sqr(x):
    if words(x) > 2 and 2 * words(x) > 540:
        raise TooLarge
    return x * x


def value_fits(f):
    if f.denominator == 1:
        return words(f.numerator) <= 540
    return 2 + words(f.numerator) + words(f.denominator) <= 540


class Runner:
    def __init__(self):
        self.lines, self.cases = [], []

    def add(self, lines, expect, what):
        self.lines.append('print "CASE"')
        self.lines.extend(lines)
        self.cases.append((expect, what))

    def run(self, kalrix, check):
        out = subprocess.run([kalrix, "-q"], input="\n".join(self.lines) + "\n",
                             capture_output=True, text=True, timeout=1800).stdout
        parts = out.split("CASE\n")[1:]
        bad = []
        if len(parts) != len(self.cases):
            bad.append("%d outputs for %d cases" % (len(parts), len(self.cases)))
        for (expect, what), got in zip(self.cases, parts):
            got = " ".join(l for l in got.split("\n") if "小数部" not in l)
            got = " ".join(got.split())
            if not check(expect, got):
                bad.append("%s\n  expected %s\n  got      %s" % (what, str(expect)[:200], got[:200]))
        return bad


def exact(expect, got):
    return (got.startswith(TOO_LARGE) if expect == "TOO_LARGE" else got == expect)


def term(rnd, bits):
    b = rnd.choice([3, 5, 7, 11, 13])
    k = max(1, int(bits / math.log2(b)))
    c = rnd.randint(1, 65535) * rnd.choice([1, -1])
    return "(%d^%d%+d)" % (b, k, c), b ** k + c


# n/d * m/e and (n/d)//(m/e) with large cross factors, so that the reduced
# result is small while the unreduced n*m, d*e (n*e, d*|m|) are near the limit.
def rational_cases(rnd, count, r):
    made = 0
    while made < count:
        g1w, g2w = rnd.randint(245, 268), rnd.randint(245, 268)
        small = [term(rnd, max(16, rnd.randint(1, 26) * 16 - rnd.randint(0, 15))) for _ in range(4)]
        (eA, A), (eB, B), (eC, C), (eD, D) = small
        (eG1, G1), (eG2, G2) = term(rnd, g1w * 16 - rnd.randint(0, 15)), term(rnd, g2w * 16 - rnd.randint(0, 15))
        op = rnd.choice(["*", "//"])
        x = (A * G1, B * G2)
        y = (C * G2, D * G1) if op == "*" else (C * G1, D * G2)
        if any(words(v) > 540 for v in x + y):
            continue
        fa, fb = F(*x), F(*y)
        if not (value_fits(fa) and value_fits(fb)) or fa.denominator == 1 or fb.denominator == 1:
            continue
        if op == "*":
            ok = product_fits(fa.numerator, fb.numerator) and product_fits(fa.denominator, fb.denominator)
            res = fa * fb
        else:
            ok = product_fits(fa.numerator, fb.denominator) and product_fits(fa.denominator, fb.numerator)
            res = fa / fb
        ok = ok and value_fits(res)
        expect = "%d %d" % (res.numerator % P, res.denominator % P) if ok else "TOO_LARGE"
        ea = "(%s*%s)//(%s*%s)" % (eA, eG1, eB, eG2)
        eb = "(%s*%s)//(%s*%s)" % ((eC, eG2, eD, eG1) if op == "*" else (eC, eG1, eD, eG2))
        r.add(["a=" + ea, "b=" + eb, "c=a%sb" % op, "print num(c)@%d;den(c)@%d" % (P, P)],
              expect, "a=%s\n  b=%s\n  a%sb" % (ea, eb, op))
        made += 1


# The binary method of modpow on the running values, each square and product
# checked like a multiplication: the top word's bits, then b^3 and bit pairs.
def modpow_model(a, n, m):
    b = abs(a) % m
    if n == 0:
        return 1
    if b == 0:
        return 0
    ws = []
    t = n
    while t:
        ws.append(t & 0xFFFF)
        t >>= 16
    top, r = ws[-1], b
    for i in range(top.bit_length() - 2, -1, -1):
        r = sqr(r) % m
        if (top >> i) & 1:
            r = mul(r, b) % m
    if len(ws) > 1:
        b3 = mul(sqr(b) % m, b) % m
        bits = [(w >> i) & 1 for w in reversed(ws[:-1]) for i in range(15, -1, -1)]
        i = 0
        while i < len(bits):
            if bits[i] == 0:
                r = sqr(r) % m
                i += 1
            elif i + 1 == len(bits):
                r = mul(sqr(r) % m, b) % m
                i += 1
            elif bits[i + 1]:
                r = mul(sqr(sqr(r) % m) % m, b3) % m
                i += 2
            else:
                r = sqr(mul(sqr(r) % m, b) % m) % m
                i += 2
    if r and a < 0 and n % 2:
        r = m - r
    return r


def modpow_cases(rnd, count, r):
    made = 0
    while made < count:
        mw = rnd.choice([rnd.randint(200, 540), rnd.randint(265, 290), rnd.randint(520, 540)])
        em, m = term(rnd, mw * 16 - rnd.randint(1, 15))
        ea, a = term(rnd, rnd.randint(1, 540) * 16 - rnd.randint(1, 15))
        if m <= 0 or words(m) > 540 or words(a) > 540:
            continue
        if rnd.random() < .3:
            ea, a = "-" + ea, -a
        n = rnd.choice([rnd.randint(0, 65535), rnd.randint(0, 2 ** 48), rnd.randint(0, 2 ** 100), 65536, 65537])
        try:
            expect = str(modpow_model(a, n, m) % P)
        except TooLarge:
            expect = "TOO_LARGE"
        r.add(["m=" + em, "a=" + ea, "print modpow(a,%d,m)@%d" % (n, P)], expect,
              "modpow(%s,%d,%s)" % (ea, n, em))
        made += 1


# Polynomial long division and gcd over the rationals: every quotient and
# remainder of every step is a value and must fit in 540 words.
def poly_words(p):
    def cw(c):
        return words(c.numerator) if c.denominator == 1 else 2 + words(c.numerator) + words(c.denominator)
    for c in p:
        if cw(c) > 540:
            raise TooLarge
    if p and 1 + sum(1 + cw(c) for c in p) > 540:
        raise TooLarge
    return p


def trim(p):
    while p and p[-1] == 0:
        p.pop()
    return p


def pdivmod(a, b):
    m, n = len(a) - 1, len(b) - 1
    if m < n:
        return [], a[:]
    rem, q = a[:], [F(0)] * (m - n + 1)
    for k in range(m - n, -1, -1):
        q[k] = rem[n + k] / b[n]
        for j in range(n + 1):
            rem[j + k] -= q[k] * b[j]
        rem[n + k] = F(0)
    return poly_words(trim(q)), poly_words(trim(rem))


def pgcd(a, b):
    if len(a) == 1 or len(b) == 1:
        return [F(1)]
    while True:
        _, rem = pdivmod(a, b)
        if not rem:
            return b
        a, b = b, rem


def poly_cases(rnd, count, r):
    def rpoly():
        deg = rnd.choice([rnd.randint(1, 10), rnd.randint(10, 60), rnd.randint(60, 200)])
        p = [F(0)] * (deg + 1)
        for _ in range(rnd.randint(0, 6)):
            p[rnd.randint(0, deg)] = F(rnd.randint(-20, 20))
        p[deg] = F(rnd.choice([1, 2, 3, 5, 7, 9, 11, 13, 64, 1000]))
        return p

    def pmul(a, b):
        res = [F(0)] * (len(a) + len(b) - 1)
        for i, x in enumerate(a):
            for j, y in enumerate(b):
                res[i + j] += x * y
        return trim(res)

    def text(p):
        return "+".join("(%d)*_^%d" % (c.numerator, k) for k, c in enumerate(p) if c)

    made = 0
    while made < count:
        a, b = rpoly(), rpoly()
        if rnd.random() < .5:
            g = [F(rnd.randint(-3, 3)) for _ in range(rnd.randint(2, 5))]
            g[-1] = g[-1] or F(1)
            a, b = pmul(a, g), pmul(b, g)
        if len(text(a)) > 200 or len(text(b)) > 200:
            continue
        op = rnd.choice(["gcd", "@", "\\"])
        try:
            res = pgcd(a, b) if op == "gcd" else pdivmod(a, b)[0 if op == "\\" else 1]
            expect = "%d" % (len(res) - 1) + "".join(
                " %d %d" % (c.numerator % P, c.denominator % P) for c in (res[:1] + res[-1:] if res else []))
        except TooLarge:
            expect = "TOO_LARGE"
        e = "gcd(a,b)" if op == "gcd" else "a%sb" % op
        r.add(["a=" + text(a), "b=" + text(b), "g=" + e,
               "if deg(g)<0 then print -1 else c=coeff(g,0):d=coeff(g,deg(g)):"
               "print deg(g);num(c)@%d;den(c)@%d;num(d)@%d;den(d)@%d" % (P, P, P, P)],
              expect, "a=%s\n  b=%s\n  %s" % (text(a), text(b), e))
        made += 1


# Real functions of +-2^-k (as a rational and as a real) for k around the
# smallest real of several `point`s: below it the argument is 0.
FUNCS = {"exp": mp.exp, "log": mp.log, "sqrt": mp.sqrt, "atan": mp.atan, "sin": mp.sin,
         "cos": mp.cos, "tan": mp.tan, "sinh": mp.sinh, "cosh": mp.cosh, "asin": mp.asin, "acos": mp.acos}


def tiny_cases(rnd, r):
    mp.mp.prec = 12000
    for point in [2, 3, 4, 10, 100]:
        r.lines.append("point %d" % point)
        ks = {1, 8 * point, 16 * point - 1, 16 * point, 16 * point + 1, 16 * point + 1000, rnd.randint(2, 16 * point)}
        for fn in FUNCS:
            for k in sorted(ks):
                for sign in (1, -1):
                    for ex in ("1//2^%d" % k, "(1.0/2^%d)" % k):
                        x = sign * mp.mpf(2) ** -k if k <= 16 * point else mp.mpf(0)
                        # log 0 is refused; log and sqrt of a negative are complex
                        true = None if fn == "log" and x == 0 else FUNCS[fn](mp.mpc(x) if x < 0 else x)
                        r.add(["print %s(%s%s)" % (fn, "-" if sign < 0 else "", ex)], (true, point, fn, x),
                              "point %d: %s(%s%s)" % (point, fn, "-" if sign < 0 else "", ex))


def parse_number(text):
    """A printed real, or a complex "a+b#i" as an mpc."""
    text = text.replace(" ", "")
    if not text.endswith("#i"):
        return mp.mpf(text)
    body = text[:-2]
    cut = max(body.rfind("+", 1), body.rfind("-", 1))
    return mp.mpc(mp.mpf(body[:cut]), mp.mpf(body[cut:]))


def tiny_check(expect, got):
    true, point, fn, x = expect
    if true is None:
        return got.startswith(BAD_PARAM)
    try:
        v = parse_number(got)
    except Exception:
        return False
    # truncated series: a few units of the last words
    return abs(v - true) <= mp.mpf(2) ** (-16 * point + 12) * max(1, abs(true))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("kalrix")
    ap.add_argument("--seed", type=int, default=2)
    ap.add_argument("--count", type=int, default=150)
    args = ap.parse_args()
    rnd = random.Random(args.seed)
    bad = []
    for name, make in (("rational", rational_cases), ("modpow", modpow_cases), ("poly", poly_cases)):
        r = Runner()
        make(rnd, args.count, r)
        found = r.run(args.kalrix, exact)
        fails = sum(1 for e, _ in r.cases if e == "TOO_LARGE")
        print("%s: %d cases, %d expected %s, %d mismatches" % (name, len(r.cases), fails, TOO_LARGE, len(found)))
        bad += found
    r = Runner()
    tiny_cases(rnd, r)
    found = r.run(args.kalrix, tiny_check)
    print("tiny arguments: %d cases, %d mismatches" % (len(r.cases), len(found)))
    bad += found
    for b in bad[:10]:
        print("MISMATCH " + b)
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
