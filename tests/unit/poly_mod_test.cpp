// Polynomials modulo p against an independent Python oracle, and the
// algebraic identities that tie division, powers and gcds together.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "builtins/poly.h"
#ifdef KX_HAVE_GMP
#include <gmp.h>
#endif

using namespace kx;
using namespace kx::poly;

namespace {

using Img = std::vector<Word>;

// Residues go in lowest degree first, so Make(7, {4, 2}) is 2X + 4. The image is a head word, the
// modulus p, then the residues.
Img Make(Word p, std::vector<Word> r) {
  Img v(kSlotWords, 0);
  StoreMod(v.data(), p, r.data(), int(r.size()));
  return v;
}
// Len counts the modulus word too, so an image holds Len - 1 residues starting at word 2. Zero is
// a bare head word of 0 with no modulus; it must return early, as the iterator range would
// otherwise run backwards.
std::vector<Word> Res(const Img& v) {
  if (v[0] == 0) return {};
  return std::vector<Word>(v.begin() + 2, v.begin() + 1 + Len(v.data()));
}
// Written without blanks: the oracle splits its request lines at blanks, and its answers have
// theirs removed before they are compared with this text.
std::string Str(const Img& v) {
  std::ostringstream o;
  o << "[";
  auto r = Res(v);
  for (size_t i = 0; i < r.size(); ++i) o << (i ? "," : "") << r[i];
  o << "]";
  return o.str();
}
// The leading residue is drawn from 1 to p - 1, so the degree is exactly deg. Modulo 2 it can only
// be 1.
Img Random(std::mt19937& rng, Word p, int deg) {
  std::vector<Word> r(size_t(deg) + 1);
  for (auto& x : r) x = Word(rng() % p);
  r.back() = Word(1 + rng() % (p - 1));
  return Make(p, r);
}

// Reads one request per line, the operation, p and the arguments, and prints one answer line for
// each. Polynomials are lists with the lowest degree first. Inverses are taken as x^(p-2), which
// holds only for prime p.
const char* kOracle = R"PY(
import sys
def trim(a):
    while a and a[-1] == 0: a.pop()
    return a
def mul(a, b, p):
    if not a or not b: return []
    r = [0] * (len(a) + len(b) - 1)
    for i, x in enumerate(a):
        for j, y in enumerate(b): r[i + j] = (r[i + j] + x * y) % p
    return trim(r)
def divmod_(a, b, p):
    a = a[:]; q = [0] * max(0, len(a) - len(b) + 1)
    inv = pow(b[-1], p - 2, p)
    while len(a) >= len(b) and a:
        c = a[-1] * inv % p; k = len(a) - len(b); q[k] = c
        for j, y in enumerate(b): a[k + j] = (a[k + j] - c * y) % p
        trim(a)
    return trim(q), a
def monic(a, p):
    if not a: return a
    inv = pow(a[-1], p - 2, p); return [x * inv % p for x in a]
def gcd(a, b, p):
    while b: a, b = b, divmod_(a, b, p)[1]
    return monic(a, p)
def powmod(a, n, m, p):
    r = [1]; a = divmod_(a, m, p)[1]
    if not a: return []
    while n:
        if n & 1: r = divmod_(mul(r, a, p), m, p)[1]
        a = divmod_(mul(a, a, p), m, p)[1]; n >>= 1
    return r
for line in sys.stdin:
    f = line.split(); op = f[0]; p = int(f[1]); args = [eval(x) for x in f[2:]]
    if op == 'mul': out = mul(args[0], args[1], p)
    elif op == 'div': out = divmod_(args[0], args[1], p)
    elif op == 'gcd': out = gcd(args[0], args[1], p)
    elif op == 'pow': out = powmod(args[0], args[1], args[2], p)
    elif op == 'ipow':
        out = [1]
        for _ in range(args[1]): out = mul(out, args[0], p)
    print(str(out).replace(' ', ''))
)PY";

// Runs the oracle on the given lines; empty when python3 is missing.
std::vector<std::string> Oracle(const std::string& input) {
  // popen gives a pipe in one direction only, so the requests go in through a second temporary
  // file. The command's stderr is dropped: a failed start shows up only as an empty result.
  char script[] = "/tmp/kx_poly_oracle_XXXXXX";
  int fd = mkstemp(script);
  if (fd < 0) return {};
  FILE* f = fdopen(fd, "w");
  fputs(kOracle, f);
  fclose(f);
  char data[] = "/tmp/kx_poly_data_XXXXXX";
  fd = mkstemp(data);
  f = fdopen(fd, "w");
  fputs(input.c_str(), f);
  fclose(f);
  std::string cmd = std::string("python3 ") + script + " < " + data + " 2>/dev/null";
  std::vector<std::string> out;
  if (FILE* p = popen(cmd.c_str(), "r")) {
    // An answer longer than this buffer would arrive as two entries and break the pairing of
    // answers with requests by index.
    char buf[1 << 16];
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

// 2 is the smallest prime and 65521 the largest that fits a 16-bit word. From 40009 up, the sum of
// two residues can exceed 16 bits, for example 40008 + 40008 = 80016.
const Word kPrimes[] = {2, 3, 7, 251, 40009, 65521};

// Each operation appends its request to in and its own result to mine, in the same order; the
// oracle then runs once over the whole batch. A new operation must add exactly one entry to both,
// or all later pairs shift.
TEST(PolyMod, ProductsQuotientsGcdsPowersAgainstOracle) {
  std::mt19937 rng(12345);
  std::ostringstream in;
  std::vector<std::string> mine;
  for (Word p : kPrimes) {
    for (int t = 0; t < 12; ++t) {
      // The degree of a can be below that of b, so division is also tried where the quotient is 0
      // and the remainder is a.
      Img a = Random(rng, p, int(rng() % 30)), b = Random(rng, p, int(rng() % 12));
      Img out(kSlotWords), q(kSlotWords), r(kSlotWords);
      ModMul(out.data(), a.data(), b.data(), p);
      in << "mul " << p << " " << Str(a) << " " << Str(b) << "\n";
      mine.push_back(Str(out));
      ModDivMod(q.data(), r.data(), a.data(), b.data(), p);
      in << "div " << p << " " << Str(a) << " " << Str(b) << "\n";
      // Python prints a pair of lists as a tuple, hence the round brackets and the comma.
      mine.push_back("(" + Str(q) + "," + Str(r) + ")");
      // gcds with a planted common factor
      Img c = Random(rng, p, 1 + int(rng() % 4)), ac(kSlotWords), bc(kSlotWords);
      ModMul(ac.data(), a.data(), c.data(), p);
      ModMul(bc.data(), b.data(), c.data(), p);
      ModGcd(out.data(), ac.data(), bc.data(), p);
      in << "gcd " << p << " " << Str(ac) << " " << Str(bc) << "\n";
      std::string g = Str(out);
      // the constant 1 is what gcd( gives when either side has degree 0
      mine.push_back(g);
      Img m = Random(rng, p, 1 + int(rng() % 8));
      uint32_t n = rng() % 100000;
      // The exponent as a number image: word count, then the words from the low end. 70000 becomes
      // {2, 4464, 1}, and 0 has a word count of 0.
      Img nimg = {Word(n ? (n > 0xFFFF ? 2 : 1) : 0), Word(n), Word(n >> 16)};
      ModPowMod(out.data(), a.data(), nimg.data(), m.data(), p);
      in << "pow " << p << " " << Str(a) << " " << n << " " << Str(m) << "\n";
      mine.push_back(Str(out));
      Img small = Random(rng, p, 1 + int(rng() % 5));
      // With a degree of at most 5 and an exponent of at most 39, the power stays at degree 195 or
      // less, well inside the size limit.
      uint32_t e = rng() % 40;
      ModPowInt(out.data(), small.data(), e, p);
      in << "ipow " << p << " " << Str(small) << " " << e << "\n";
      mine.push_back(Str(out));
    }
  }
  auto want = Oracle(in.str());
  if (want.empty()) FAIL() << "the oracle, python3, is missing (scripts/setup.sh installs it)";
  // Must stop the test on a mismatch, since the loop below indexes want by positions in mine.
  ASSERT_EQ(want.size(), mine.size());
  std::istringstream lines(in.str());
  for (size_t i = 0; i < mine.size(); ++i) {
    std::string line;
    std::getline(lines, line);
    std::string w = want[i];
    // The oracle's gcd of coprime inputs with a degree-0 side is [1] too.
    EXPECT_EQ(mine[i], w) << line;
  }
}

// ModSqr has to agree with the general product of a polynomial by itself, for each prime and every
// degree from 0 to 19.
TEST(PolyMod, SquaringPathsMatchMultiplication) {
  std::mt19937 rng(7);
  for (Word p : kPrimes)
    for (int deg = 0; deg < 20; ++deg) {
      Img a = Random(rng, p, deg), s(kSlotWords), m(kSlotWords);
      ModSqr(s.data(), a.data(), p);
      ModMul(m.data(), a.data(), a.data(), p);
      EXPECT_EQ(Str(s), Str(m)) << "p=" << p << " " << Str(a);
    }
}

TEST(PolyMod, EdgeCases) {
  Img out(kSlotWords);
  // Modulo 2, (X + 1)^2 = X^2 + 1.
  Img x1 = Make(2, {1, 1});
  ModPowInt(out.data(), x1.data(), 2, 2);
  EXPECT_EQ(Str(out), "[1,0,1]");
  // Modulo 5, poly(2)^4 = 1 and poly(2)^0 = 1.
  Img two = Make(5, {2});
  ModPowInt(out.data(), two.data(), 4, 5);
  EXPECT_EQ(Str(out), "[1]");
  ModPowInt(out.data(), two.data(), 0, 5);
  EXPECT_EQ(Str(out), "[1]");
  // X^538 fits, X^539 does not.
  Img x = Make(7, {0, 1});
  // X^538 has 539 residues, and with the modulus word that makes the 540 counted by Len. One more
  // degree must throw.
  ModPowInt(out.data(), x.data(), 538, 7);
  EXPECT_EQ(Len(out.data()), 540);
  EXPECT_THROW(ModPowInt(out.data(), x.data(), 539, 7), KxError);
  // diff(X^5) modulo 5 is 0.
  Img x5 = Make(5, {0, 0, 0, 0, 0, 1});
  // The derivative is 5X^4, whose only coefficient vanishes modulo 5, so the result must shrink to
  // the zero image.
  ModDiff(out.data(), x5.data(), 5);
  EXPECT_EQ(out[0], 0);
  // gcd(X^7 - X, X^2 + 1) modulo 7 is 1.
  Img a = Make(7, {0, 6, 0, 0, 0, 0, 0, 1}), b = Make(7, {1, 0, 1});
  ModGcd(out.data(), a.data(), b.data(), 7);
  EXPECT_EQ(Str(out), "[1]");
  // monic(2X + 4) modulo 7 is X + 2.
  Img c = Make(7, {4, 2});
  ModMonic(out.data(), c.data(), 7);
  EXPECT_EQ(Str(out), "[2,1]");
  // Division by a degree-0 divisor leaves remainder 0; by 0 fails.
  Img r(kSlotWords);
  Img c5 = Make(5, {4, 2});
  // (2X + 4) / 2 = X + 2 modulo 5.
  ModDivMod(out.data(), r.data(), c5.data(), two.data(), 5);
  EXPECT_EQ(Str(out), "[2,1]");
  EXPECT_EQ(r[0], 0);
  Img zero(kSlotWords, 0);
  EXPECT_THROW(ModDivMod(out.data(), r.data(), c.data(), zero.data(), 7), KxError);
  // A modulus word other than the setting fails.
  try {
    // Both operands carry the modulus 7, while the call asks for 5.
    ModAdd(out.data(), a.data(), b.data(), 5);
    FAIL();
  } catch (const KxError& e) {
    EXPECT_EQ(e.msg, Msg::ModulusMismatch);
  }
  // An image of the form 0x1802 p r for a scalar; residue 0 is 0.
  Img m3 = {Word(0x8001), 3};
  // The scalar is -3: sign bit plus a count of one word, then the magnitude. Modulo 7 that is 4, a
  // polynomial of degree 0.
  ScalarToMod(out.data(), m3.data(), 7);
  EXPECT_EQ(out[0], 0x1802);
  EXPECT_EQ(out[1], 7);
  EXPECT_EQ(out[2], 4);
  Img m7 = {1, 7};
  ScalarToMod(out.data(), m7.data(), 7);
  EXPECT_EQ(out[0], 0);
  // Evaluation: X^2 + 1 at 3 modulo 7 is 3.
  EXPECT_EQ(ModEval(b.data(), 3, 7), 3);
}

TEST(PolyMod, ProductSizeLimit) {
  std::vector<Word> r(270, 1);
  Img a = Make(7, r), out(kSlotWords);
  ModMul(out.data(), a.data(), a.data(), 7);  // 539 residues: 540 words
  EXPECT_EQ(Len(out.data()), 540);
  // 271 and 270 residues multiply to 271 + 270 - 1 = 540 residues, which with the modulus word is
  // one word over the limit.
  r.push_back(1);
  Img b = Make(7, r);
  try {
    ModMul(out.data(), b.data(), a.data(), 7);
    FAIL();
  } catch (const KxError& e) {
    EXPECT_EQ(e.msg, Msg::TooLarge);
  }
}

// For a prime n the answer must be exact for every a. For an odd composite n a square may be
// refused, but a returned root must be right and a non-square must never be accepted.
TEST(ModSqrt, WordFormAgainstBruteForce) {
  for (uint32_t n = 3; n < 400; n += 2) {
    std::vector<bool> square(n, false);
    for (uint32_t x = 0; x < n; ++x) square[x * x % n] = true;
    for (uint32_t a = 0; a < n; ++a) {
      uint32_t x;
      bool ok = SqrtModWord(a, n, x);
      if (ok) {
        EXPECT_EQ(uint64_t(x) * x % n, a) << a << " mod " << n;
      }
      if (IsPrimeWord(n)) {
        EXPECT_EQ(ok, bool(square[a])) << a << " mod " << n;
      } else if (!square[a]) {
        EXPECT_FALSE(ok);
      }
    }
  }
  uint32_t x;
  EXPECT_TRUE(SqrtModWord(2, 7, x));
  EXPECT_EQ(x, 4u);  // 2^((7+1)/4) mod 7
  // The squares modulo 7 are 0, 1, 2 and 4.
  EXPECT_FALSE(SqrtModWord(3, 7, x));
  // Large one-word primes with p = 1 mod 4 (Tonelli-Shanks proper).
  for (uint32_t p : {65521u, 40961u, 61441u})
    for (uint32_t a = 1; a < 2000; ++a) {
      // Euler's criterion decides independently whether a root exists: a^((p-1)/2) is 1 exactly
      // for the nonzero squares. For 40961 = 5 * 2^13 + 1 the chain of squarings can be long.
      bool residue = PowWord(Word(a), (p - 1) / 2, Word(p)) == 1;
      ASSERT_EQ(SqrtModWord(a, p, x), residue) << a << " mod " << p;
      if (residue) {
        EXPECT_EQ(uint64_t(x) * x % p, a);
      }
    }
  // An odd square modulus = 1 mod 4 has no non-residue: the search ends.
  EXPECT_FALSE(SqrtModWord(6, 625, x));
}

#ifdef KX_HAVE_GMP
// Exports 16-bit words, lowest first, behind the head word. GMP writes only the magnitude, so the
// sign goes into the head together with the count.
Img FromMpz(const mpz_t z) {
  Img v(kSlotWords, 0);
  size_t n = 0;
  mpz_export(v.data() + 1, &n, -1, 2, 0, 0, z);
  v[0] = Word(n | (mpz_sgn(z) < 0 ? kSignBit : 0));
  return v;
}
// The import yields a magnitude as well; the sign has to be applied afterwards.
void ToMpz(mpz_t z, const Img& v) {
  mpz_import(z, Len(v.data()), -1, 2, 0, 0, v.data() + 1);
  if (IsNeg(v.data())) mpz_neg(z, z);
}

TEST(ModSqrt, MultiWordAgainstGmp) {
  gmp_randstate_t rs;
  gmp_randinit_default(rs);
  gmp_randseed_ui(rs, 99);
  mpz_t p, x, a, y, t;
  mpz_inits(p, x, a, y, t, nullptr);
  for (int bits : {17, 40, 200, 1200}) {
    for (int k = 0; k < 4; ++k) {
      // p = 1 mod 2^k-ish to exercise long Tonelli-Shanks chains, and 3 mod 4.
      mpz_urandomb(p, rs, bits);
      // Fixes the top bit, so the search starts from a number of exactly bits + 1 bits.
      mpz_setbit(p, bits);
      mpz_setbit(p, 0);
      // Clearing the low eight bits and adding 1 makes p - 1 a multiple of 256; the search below
      // then steps by 256 to keep it so.
      if (k < 3) { mpz_fdiv_q_2exp(p, p, 8); mpz_mul_2exp(p, p, 8); mpz_add_ui(p, p, 1); }
      while (!mpz_probab_prime_p(p, 15)) mpz_add_ui(p, p, k < 3 ? 256 : 2);
      mpz_urandomm(x, rs, p);
      mpz_mul(a, x, x);
      if (k == 1) mpz_neg(a, a);  // negative a: residue of -x^2
      // The image is taken before a is reduced, so ModSqrt gets the full square, or its negative,
      // and must reduce it itself. The reduced a serves for the comparison.
      Img ai = FromMpz(a), pi = FromMpz(p), out(kSlotWords);
      mpz_mod(a, a, p);
      if (mpz_legendre(a, p) == 1 || mpz_sgn(a) == 0) {
        ModSqrt(out.data(), ai.data(), pi.data());
        // Both y and p - y are roots, so the test compares the square and not the root.
        ToMpz(y, out);
        mpz_mul(t, y, y);
        mpz_mod(t, t, p);
        EXPECT_EQ(mpz_cmp(t, a), 0) << bits << " bits";
      } else {
        EXPECT_THROW(ModSqrt(out.data(), ai.data(), pi.data()), KxError);
      }
      // a non-residue always fails
      mpz_set_ui(t, 2);
      while (mpz_legendre(t, p) != -1) mpz_add_ui(t, t, 1);
      Img nr = FromMpz(t);
      EXPECT_THROW(ModSqrt(out.data(), nr.data(), pi.data()), KxError);
    }
  }
  mpz_clears(p, x, a, y, t, nullptr);
  gmp_randclear(rs);
}
#endif

}  // namespace
