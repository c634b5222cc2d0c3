// The raw real functions against two independent computations made by
// python3: a model of the fixed reductions and series written with Python
// integers (the results must agree to the last bit), and mpmath's values
// (every result must lie within a few units of the last place of the truth,
// relative to its size when exp scales it by 2^k).
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "builtins/constants.h"
#include "builtins/transcend_core.h"
#include "base/errors.h"

namespace {

using namespace kx;
using nat::Nat;

// Prints one row for each function, point and argument: name, point, sign flag, raw magnitude
// floor(|x| * 2^(16p)) in hex, and the model's signed result. A row with a value ends in mpmath's
// magnitude and its sign, a row with an error in a single 0. The reader in the test relies on this
// order. Raw arguments that are zero or longer than 540 words are skipped, as are non-positive
// ones for sqrt and log. The model repeats the reductions and truncations step by step, so a
// change to either in the C++ routines needs the same change here.
const char* kScript = R"PY(
import sys, random
from math import isqrt
from mpmath import mp, mpf, pi, e, log, atan, sqrt, exp, sin, cos, tan, floor
mp.prec = 16*560 + 64
S = mpf(2)**(16*550)
C = {n: int(floor(v*S)) for n, v in
     [('pi', pi), ('ln2', log(2)), ('ath', atan(mpf(1)/2)), ('atq', atan(mpf(1)/4))]}
def const(c, q): return C[c] >> (16*(550-q))
def fmul(a, b, p): return (a*b) >> (16*p)
def wl(x): return (x.bit_length()+15)//16
def topfrac(x, p): return (x >> (16*(p-1))) & 0xFFFF if wl(x) == p else 0
class Err(Exception): pass

def m_sqrt(X, neg, p): return isqrt(X << (16*p)), False
def m_exp(X, neg, p):
    iw = wl(X)-p
    if iw >= 2 or (iw == 1 and (X >> (16*p)) > 5988):
        if neg: return 0, False
        raise Err('TooLarge')
    small = lambda x: wl(x) < p or (wl(x) == p and (x >> (16*(p-1))) <= 0x58B9)
    k, flip, y = 0, False, X
    if not small(X):
        L = const('ln2', p); k, r = divmod(X, L)
        if small(r): y = r
        else: k += 1; y = L-r; flip = True
    s = 1 << (16*p); t = y; i = 1
    while t:
        t //= i; s += t; t = fmul(t, y, p); i += 1
    if neg != flip: s = (1 << (32*p))//s
    s = s >> k if neg else s << k
    if wl(s) > 540: raise Err('TooLarge')
    return s, False
def m_log(X, neg, p):
    x, k, n = X, 0, wl(X)
    if n > p+1: x >>= 16*(n-p-1); k += 16*(n-p-1)
    elif n <= p: x <<= 16*(p+1-n); k -= 16*(p+1-n)
    while (x >> (16*p)) >= 2: x >>= 1; k += 1
    one = 1 << (16*p)
    u = ((x-one) << (16*p))//(x+one)
    u2 = fmul(u, u, p); pw = u; s = u; i = 1
    while True:
        pw = fmul(pw, u2, p); i += 2; q = pw//i
        if q == 0: break
        s += q
    s *= 2
    if k:
        l = (const('ln2', p+1)*abs(k)) >> 16
        s = s+l if k > 0 else s-l
    return abs(s), s < 0
def sincos(X, neg, cosine, p):
    rneg = False if cosine else neg; c = cosine; x = X
    m = wl(x)-p
    if m > 0:
        if wl(x) > 539 or p+2*m > 540: raise Err('BadParameter')
        x = (x << (16*m)) | ((1 << (16*m))-1)
        q, r = divmod(x, const('pi', p+m))
        if q & 1: rneg = not rneg
        x = r >> (16*m)
    one = 1 << (16*p)
    if x >= one:
        h = const('pi', p) >> 1
        if x >= h:
            x -= h
            if c: rneg = not rneg
            c = not c
        if x >= one:
            q4 = (h >> 1)-1
            if x >= q4:
                d = 2*q4+1-x; x = abs(d); c = not c
                if d < 0 and not c: rneg = not rneg
    if x == 0: return (one, rneg) if c else (0, False)
    x2 = fmul(x, x, p); t = one if c else x; s = t; i = 0 if c else 1; sub = True
    while True:
        t = fmul(t, x2, p); i += 1; t //= i; i += 1; t //= i
        if t == 0: break
        s = s-t if sub else s+t
        sub = not sub
    return s, rneg and s != 0
def m_sin(X, neg, p): return sincos(X, neg, False, p)
def m_cos(X, neg, p): return sincos(X, neg, True, p)
def m_tan(X, neg, p):
    rneg = neg; P = const('pi', p); x = X
    if x >= P: x %= P
    if x >= P >> 1: x = P-x; rneg = not rneg
    s, sn = sincos(x, False, False, p); c, cn = sincos(x, False, True, p)
    if c == 0: raise Err('DivByZero')
    if sn != cn: rneg = not rneg
    t = (s << (16*p))//c
    return t, rneg and t != 0
def S(y, p):
    y2 = fmul(y, y, p); pw = y; s = y; i = 1; sub = True
    while True:
        pw = fmul(pw, y2, p); i += 2; q = pw//i
        if q == 0: break
        s = s-q if sub else s+q
        sub = not sub
    return s
def m_atan(X, neg, p):
    if X == 0: return 0, False
    one = 1 << (16*p)
    if X == one: return const('pi', p) >> 2, neg
    inv = X > one
    y = (1 << (32*p))//X if inv else X
    acc = 0
    def step(n, below):
        num = one-n*y if below else n*y-one
        return (num << (16*p))//(y+n*one)
    if topfrac(y, p) >= 0x8000: acc = const('ath', p); y = step(2, False)
    if topfrac(y, p) >= 0x4000: acc += const('atq', p); y = step(4, False)
    if topfrac(y, p) >= 0x2000:
        acc += const('atq', p); y = step(4, True); r = acc-S(y, p)
    else:
        r = acc+(S(y, p) if y else 0)
    if inv: r = (const('pi', p) >> 1)-r
    return r, neg

F = {'sqrt': (m_sqrt, sqrt), 'exp': (m_exp, exp), 'log': (m_log, log), 'sin': (m_sin, sin),
     'cos': (m_cos, cos), 'tan': (m_tan, tan), 'atan': (m_atan, atan)}
args = ['0.1', '0.5', '1', '2', '3', '10', '100', '0.001', '1e-10', '3.14159', '1.5707963',
        '0.7853981', '0.3465', '0.6931', '5988.5', '-700', '12345.678', '242483.1', '-1', '-0.25',
        '0.125', '0.2499', '0.5001', '7.5', '1e30', '-3.5', '6.2831853', '1e-25', '3.1415926535897932']
rng = random.Random(7)
args += [repr(rng.uniform(-20, 20)) for _ in range(25)]
for p in [2, 3, 4, 9, 27, 100, 539]:
    for name, (model, true) in F.items():
        for a in (args if p < 100 else args[:12] + ['12345.678', '-700']):
            x = mpf(a)
            if name in ('sqrt', 'log') and x <= 0: continue
            X = int(floor(abs(x)*mpf(2)**(16*p))); neg = x < 0
            if X == 0 or wl(X) > 540: continue
            xx = (-1 if neg else 1)*mpf(X)/mpf(2)**(16*p)
            try:
                r, rn = model(X, neg, p)
                res = '%s%x' % ('-' if rn else '+', r)
            except Err as er:
                print(name, p, int(neg), '%x' % X, 'E' + str(er), 0)
                continue
            tv = true(xx)*mpf(2)**(16*p)
            print(name, p, int(neg), '%x' % X, res, '%x' % int(floor(abs(tv))) if tv != 0 else '0',
                  '-' if tv < 0 else '+')
)PY";

// Takes lower-case digits only, as Python's %x writes them, most significant first: "1a" gives 1,
// then 1 * 16 + 10 = 26.
Nat Hex(const std::string& h) {
  Nat r;
  for (char c : h) {
    nat::ShiftLeft(r, 4);
    nat::AddSmall(r, uint64_t(c <= '9' ? c - '0' : c - 'a' + 10));
  }
  return r;
}

// The script runs once and its whole output is read before parsing. Each row is then computed
// again in C++ and held against two references: the model, which must match in every bit, and
// mpmath, which must lie within an error bound.
TEST(NtTranscend, RawFunctionsMatchModelAndMpmath) {
  constants::Install();
  // The script contains single quotes, which would end a quoted -c argument in the shell, so it
  // goes through a file.
  std::string path = testing::TempDir() + "nt_transcend_model.py";
  FILE* f = std::fopen(path.c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fputs(kScript, f);
  std::fclose(f);
  FILE* p = popen(("python3 " + path + " 2>&1").c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::string all;
  char buf[65536];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) all.append(buf, n);
  pclose(p);
  // Error output is merged into the text above, which is how a missing module becomes visible
  // here.
  if (all.find("No module named") != std::string::npos || all.empty())
    FAIL() << "the oracle, python3 with mpmath, is missing (scripts/setup.sh installs it)";
  std::istringstream in(all);
  std::string name, xs, res, ts, tsign;
  int pt, neg, checked = 0;
  // These five fields are common to both kinds of row. What follows depends on the result, and it
  // must be read completely or the next row would start at the wrong field.
  while (in >> name >> pt >> neg >> xs >> res) {
    // Names the function, point and first 24 digits of the argument in a failure, since thousands
    // of digits would bury the message.
    SCOPED_TRACE(name + " p=" + std::to_string(pt) + (neg ? " -" : " ") + xs.substr(0, 24));
    Nat x = Hex(xs);
    Nat r;
    // Sqrt and Exp report no sign, so rn keeps this value for them.
    bool rn = false;
    std::string err;
    try {
      // Log gets no sign because the script leaves out negative arguments for it. Atan works on
      // the magnitude alone, so the sign is put back here, and a zero result stays without one.
      if (name == "sqrt") r = tr::Sqrt(x, pt);
      else if (name == "exp") r = tr::Exp(x, neg, pt);
      else if (name == "log") r = tr::Log(x, pt, rn);
      else if (name == "sin") r = tr::SinCos(x, neg, false, pt, rn);
      else if (name == "cos") r = tr::SinCos(x, neg, true, pt, rn);
      else if (name == "tan") r = tr::Tan(x, neg, pt, rn);
      else if (name == "atan") { r = tr::Atan(x, pt); rn = neg && !r.empty(); }
      else FAIL() << "unknown " << name;
    } catch (const KxError& e) {
      // The message number is kept as text, so that an empty string can stand for a call that did
      // not throw.
      err = "E" + std::to_string(int(e.msg));
    }
    if (res[0] == 'E') {
      // Takes up the closing 0 of an error row.
      std::string dummy;
      in >> dummy;
      static const std::pair<const char*, Msg> kNames[] = {
          {"ETooLarge", Msg::TooLarge}, {"EBadParameter", Msg::BadParameter}, {"EDivByZero", Msg::DivByZero}};
      // The script knows messages by name and the exception by number, so the name is translated
      // before the two are compared.
      std::string want;
      for (auto& [s, m] : kNames)
        if (res == s) want = "E" + std::to_string(int(m));
      // Had the call returned a value, err would be empty and this would fail.
      EXPECT_EQ(err, want);
      continue;
    }
    in >> ts >> tsign;
    // An exception where the model found a value ends the test here, before the empty r is
    // compared.
    ASSERT_EQ(err, "");
    // bit-exact against the model
    Nat model = Hex(res.substr(1));
    EXPECT_TRUE(nat::Cmp(r, model) == 0 && rn == (res[0] == '-')) << "differs from the model";
    // Close to the truth: one truncation per series term (at most 16p terms
    // and a few more), relative for values that exp scales by 2^k; tan also
    // multiplies the error of its reduction by 1 + tan^2 and by x / pi.
    Nat t = Hex(ts);
    // mpmath's value is cut to whole units, so a tiny negative one arrives as 0 with a minus sign.
    // Such a zero must not count as negative.
    bool tn = tsign == "-" && !t.empty();
    bool same_sign = rn == tn || r.empty() || t.empty();
    // Nat has no sign, so the smaller magnitude is subtracted from the larger. With opposite signs
    // the distance is the sum of both.
    Nat diff = same_sign ? (nat::Cmp(r, t) >= 0 ? nat::Sub(r, t) : nat::Sub(t, r)) : r;
    if (!same_sign) nat::AddTo(diff, t);
    // This is four times the 16p series terms plus a margin, 320 at point 4.
    uint64_t terms = 64 * uint64_t(pt) + 64;
    // The bound is |t| * terms / 2^(16p) + terms, a relative part plus an absolute one. At point 4
    // a true value of 1 is t = 2^64 and allows 320 + 320 = 640 units.
    Nat bound = t;
    nat::MulSmall(bound, terms);
    nat::ShiftRight(bound, 16 * pt);
    nat::AddSmall(bound, terms);
    // Replaces the bound, because near a pole a small error in the reduced argument grows with 1 +
    // tan^2. f is the integer part of x plus terms, and t2 is the integer part of tan^2 plus 1. At
    // point 4, with x between 1 and 2 and a tangent just over 3, this gives 321 * 10 = 3210 units.
    if (name == "tan") {
      Nat f = x;
      nat::ShiftRight(f, 16 * pt);
      nat::AddSmall(f, terms);
      // The square of a number with 16p fraction bits has 32p of them, hence the longer shift.
      Nat t2 = nat::Sqr(t);
      nat::ShiftRight(t2, 32 * pt);
      nat::AddSmall(t2, 1);
      bound = nat::Mul(f, t2);
    }
    EXPECT_LE(nat::Cmp(diff, bound), 0) << "error " << nat::BitLen(diff) << " bits";
    // Counts rows compared by value only; error rows have already left through continue.
    ++checked;
  }
  // Catches a script that stops early. Its traceback would end the reading loop without a
  // mismatch, and the test would pass on few rows or none.
  EXPECT_GT(checked, 1000);
}

}  // namespace
