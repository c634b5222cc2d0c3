// Polynomials with number coefficients against Python's exact fractions:
// products, long division (remainders), gcds, modular powers, modmul(,
// derivatives, monic( and composition.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "builtins/poly.h"
#include "num/arith.h"
#include "num/convert.h"

using namespace kx;
using namespace kx::poly;

namespace {

using Img = std::vector<Word>;

// Head word with word count and sign, then the magnitude in 16-bit words from the low end: -3
// gives kSignBit | 1, then 3. For 0 the loop does not run and the head stays 0.
Img IntImg(int64_t x) {
  Img v(kSlotWords, 0);
  uint64_t m = x < 0 ? uint64_t(-x) : uint64_t(x);
  int n = 0;
  while (m) { v[size_t(++n)] = Word(m); m >>= 16; }
  v[0] = Word(n | (x < 0 ? kSignBit : 0));
  return v;
}
// Coefficients go in lowest degree first. StoreNum takes pointers to the coefficient images, so
// imgs must stay alive until it returns.
Img Make(const std::vector<int64_t>& c) {
  std::vector<Img> imgs;
  std::vector<const Word*> ptr;
  for (auto x : c) imgs.push_back(IntImg(x));
  for (auto& i : imgs) ptr.push_back(i.data());
  Img v(kSlotWords, 0);
  StoreNum(v.data(), ptr.data(), int(ptr.size()));
  return v;
}
// Polynomials and plain numbers print in the same list form, so a constant matches the oracle's
// one-element list, and zero gives [] as an empty list does there. The blank that FormatNumber may
// put before a number is dropped.
std::string Str(const Word* v) {
  std::ostringstream o;
  o << "[";
  if (KindOf(v) == kKindPoly) {
    for (int i = 0; i < v[1]; ++i) {
      std::string s = convert::FormatNumber(Coef(v, i));
      if (!s.empty() && s[0] == ' ') s.erase(0, 1);
      o << (i ? "," : "") << s;
    }
  } else if (!IsZero(v)) {
    std::string s = convert::FormatNumber(v);
    if (!s.empty() && s[0] == ' ') s.erase(0, 1);
    // A plain number: Horner with the ordinary operators falls back to one
    // when a partial sum cancels to the value 0.
    o << s;
  }
  o << "]";
  return o.str();
}
// No blanks inside the list, because the oracle splits a request at blanks.
std::string Py(const std::vector<int64_t>& c) {
  std::ostringstream o;
  o << "[";
  for (size_t i = 0; i < c.size(); ++i) o << (i ? "," : "") << c[i];
  o << "]";
  return o.str();
}
// Coefficients lie between -range and range; with 50, rng() % 101 - 50. A leading 0 is replaced by
// a value from 1 to range, so the degree is exactly deg.
std::vector<int64_t> Random(std::mt19937& rng, int deg, int range) {
  std::vector<int64_t> c(size_t(deg) + 1);
  for (auto& x : c) x = int64_t(rng() % (2 * range + 1)) - range;
  if (c.back() == 0) c.back() = 1 + int64_t(rng() % range);
  return c;
}

// Answers one line per request with exact fractions, printed as 3//2 or as a plain integer. Its
// gcd returns the last nonzero remainder without making it monic, and 1 as soon as either input
// has degree 0, so the comparison fixes the scaling of NumGcd too.
const char* kOracle = R"PY(
import sys
from fractions import Fraction as F
def trim(a):
    while a and a[-1] == 0: a.pop()
    return a
def mul(a, b):
    if not a or not b: return []
    r = [F(0)] * (len(a) + len(b) - 1)
    for i, x in enumerate(a):
        for j, y in enumerate(b): r[i + j] += x * y
    return trim(r)
def dm(a, b):
    a = [F(x) for x in a]; q = [F(0)] * max(0, len(a) - len(b) + 1)
    n = len(b) - 1
    for k in range(len(a) - len(b), -1, -1):
        c = a[n + k] / b[-1]; q[k] = c
        for j in range(n): a[j + k] -= c * b[j]
        a[n + k] = F(0)
    return trim(q), trim(a[:n] if len(a) >= len(b) else a)
def gcd(a, b):
    if len(a) == 1 or len(b) == 1: return [F(1)]
    while True:
        r = dm(a, b)[1]
        if not r: return b
        a, b = b, r
def powmod(a, n, m):
    base = dm(a, m)[1]
    if not base: return []
    if n == 0: return [F(1)]
    acc = base
    for bit in bin(n)[3:]:
        acc = dm(mul(acc, acc), m)[1]
        if bit == '1': acc = dm(mul(acc, base), m)[1]
    return acc
def modmul(a, b, m):
    r = [0] * (len(a) + len(b) - 1)
    for i, x in enumerate(a):
        for j, y in enumerate(b): r[i + j] = (r[i + j] + (x * y) % m) % m
    return trim(r)
def compose(a, x):
    acc = [F(a[-1])]
    for c in reversed(a[:-1]):
        acc = mul(acc, x)
        acc = acc + [F(0)] * (1 - len(acc)) if not acc else acc
        acc[0] += c
        trim(acc)
    return acc
def fmt(c):
    c = F(c)
    return str(c.numerator) if c.denominator == 1 else "%d//%d" % (c.numerator, c.denominator)
def show(p): return "[" + ",".join(fmt(x) for x in p) + "]"
for line in sys.stdin:
    f = line.split(); op = f[0]; a = [eval(x) for x in f[1:]]
    if op == 'mul': print(show(mul(a[0], a[1])))
    elif op == 'div': q, r = dm(a[0], a[1]); print(show(q) + show(r))
    elif op == 'gcd': print(show(gcd(a[0], a[1])))
    elif op == 'pow': print(show(powmod(a[0], a[1], a[2])))
    elif op == 'modmul': print(show(modmul(a[0], a[1], a[2])))
    elif op == 'compose': print(show(compose(a[0], a[1])))
)PY";

// Kept apart from the TEST body so that the test can wrap the whole run in one try block.
void Arithmetic();
// Returns one string per answer line, or nothing when the script cannot run, because stderr is
// discarded.
std::vector<std::string> Oracle(const std::string& input) {
  char script[] = "/tmp/kx_polyn_oracle_XXXXXX";
  int fd = mkstemp(script);
  if (fd < 0) return {};
  FILE* f = fdopen(fd, "w");
  fputs(kOracle, f);
  fclose(f);
  char data[] = "/tmp/kx_polyn_data_XXXXXX";
  fd = mkstemp(data);
  f = fdopen(fd, "w");
  fputs(input.c_str(), f);
  fclose(f);
  std::string cmd = std::string("python3 ") + script + " < " + data + " 2>/dev/null";
  std::vector<std::string> out;
  if (FILE* p = popen(cmd.c_str(), "r")) {
    // Static, as a buffer of 1 MiB is large for the stack. Fractions can make the answer lines
    // long.
    static char buf[1 << 20];
    while (fgets(buf, sizeof buf, p)) {
      std::string s(buf);
      while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
      out.push_back(s);
    }
    pclose(p);
  }
  remove(script);
  remove(data);
  return out;
}

TEST(PolyNum, ArithmeticAgainstFractions) {
  try {
    // A KxError thrown anywhere in the run is reported with its message number.
    Arithmetic();
  } catch (const KxError& e) {
    FAIL() << "error " << int(e.msg);
  }
}

void Arithmetic() {
  arith::poly_binary = poly::Binary;  // composition goes through the operators
  std::mt19937 rng(2024);
  std::ostringstream in;
  std::vector<std::string> mine;
  Img out(kSlotWords), q(kSlotWords), r(kSlotWords);
  for (int t = 0; t < 25; ++t) {
    // b has degree 1 to 4, so it is never zero as a divisor. a may be a constant, which covers a
    // dividend shorter than the divisor and the gcd that is 1 at once.
    auto a = Random(rng, int(rng() % 8), 50), b = Random(rng, 1 + int(rng() % 4), 9);
    Img A = Make(a), B = Make(b);
    NumMul(out.data(), A.data(), B.data());
    in << "mul " << Py(a) << " " << Py(b) << "\n";
    mine.push_back(Str(out.data()));
    NumDivMod(q.data(), r.data(), A.data(), B.data());
    in << "div " << Py(a) << " " << Py(b) << "\n";
    // Quotient and remainder stand side by side as [..][..], the way the oracle prints them.
    mine.push_back(Str(q.data()) + Str(r.data()));
    NumGcd(out.data(), A.data(), B.data());
    in << "gcd " << Py(a) << " " << Py(b) << "\n";
    mine.push_back(Str(out.data()));
    auto m = Random(rng, 1 + int(rng() % 3), 5);
    m.back() = 1;  // a monic modulus keeps the coefficients integral
    Img M = Make(m);
    uint32_t n = rng() % 60;
    Img N = IntImg(n);
    NumPowMod(out.data(), A.data(), N.data(), M.data());
    in << "pow " << Py(a) << " " << n << " " << Py(m) << "\n";
    mine.push_back(Str(out.data()));
    int64_t mod = 2 + int64_t(rng() % 50);
    // Odd rounds pass a negative modulus while the oracle gets its absolute value: NumModMul must
    // give the same residues, from 0 up, for -7 as for 7.
    if (t & 1) mod = -mod;
    Img Mo = IntImg(mod);
    NumModMul(out.data(), A.data(), B.data(), Mo.data());
    in << "modmul " << Py(a) << " " << Py(b) << " " << (mod < 0 ? -mod : mod) << "\n";
    mine.push_back(Str(out.data()));
    // The polynomial comes first and the value put in for X second, so this is B(A(X)), of degree
    // 28 at most.
    NumEval(out.data(), B.data(), A.data());
    in << "compose " << Py(b) << " " << Py(a) << "\n";
    mine.push_back(Str(out.data()));
  }
  auto want = Oracle(in.str());
  if (want.empty()) FAIL() << "the oracle, python3, is missing (scripts/setup.sh installs it)";
  ASSERT_EQ(want.size(), mine.size());
  // Replays the requests beside the answers so that a failure names the operation and its
  // operands.
  std::istringstream lines(in.str());
  for (size_t i = 0; i < mine.size(); ++i) {
    std::string line;
    std::getline(lines, line);
    EXPECT_EQ(mine[i], want[i]) << line;
  }
}

TEST(PolyNum, EdgeCases) {
  Img out(kSlotWords), q(kSlotWords), r(kSlotWords);
  // (X^2 - 1) \ (X - 1) = X + 1, remainder 0.
  Img a = Make({-1, 0, 1}), b = Make({-1, 1});
  NumDivMod(q.data(), r.data(), a.data(), b.data());
  EXPECT_EQ(Str(q.data()), "[1,1]");
  EXPECT_EQ(r[0], 0);
  // (2X + 1) \ (2X): the degree-0 polynomial 1 as quotient and remainder.
  Img c = Make({1, 2}), d = Make({0, 2});
  // 2X + 1 = 1 * (2X) + 1. Both results must come out as the constant 1.
  NumDivMod(q.data(), r.data(), c.data(), d.data());
  EXPECT_EQ(Str(q.data()), "[1]");
  EXPECT_EQ(Str(r.data()), "[1]");
  // Powers: X^537 fits, X^538 does not; the size estimate refuses early.
  Img x = Make({0, 1});
  NumPowInt(out.data(), x.data(), 537);
  EXPECT_EQ(Degree(out.data()), 537);
  EXPECT_THROW(NumPowInt(out.data(), x.data(), 538), KxError);
  Img big = Make({1, 1, 1});  // 7 payload words: 7 * 77 > 538
  // The estimate multiplies payload words by the exponent: 7 * 77 = 539 is just over, where 76
  // would give 532.
  EXPECT_THROW(NumPowInt(out.data(), big.data(), 77), KxError);
  NumPowInt(out.data(), big.data(), 0);
  EXPECT_EQ(Str(out.data()), "[1]");
  // diff, monic.
  Img e = Make({5, 3, 0, 4});
  // 5 + 3X + 4X^3 becomes 3 + 12X^2, and the missing X term stays as an explicit 0.
  NumDiff(out.data(), e.data());
  EXPECT_EQ(Str(out.data()), "[3,0,12]");
  Img f = Make({4, 2});
  NumMonic(out.data(), f.data());
  EXPECT_EQ(Str(out.data()), "[2,1]");
  // Division by the zero polynomial.
  Img zero(kSlotWords, 0);
  EXPECT_THROW(NumDivMod(q.data(), r.data(), a.data(), zero.data()), KxError);
  // gcd with a zero side returns the other side unchanged.
  NumGcd(out.data(), zero.data(), f.data());
  EXPECT_EQ(Str(out.data()), "[4,2]");
}

}  // namespace
