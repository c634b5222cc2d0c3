// Number-theory routines against GMP over random and edge arguments.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "builtins/constants.h"
#include "builtins/numtheory_core.h"

#ifdef KX_HAVE_GMP
#include <gmp.h>
#endif

namespace {

using namespace kx;

// Room for one value: a header word with length and sign, then the magnitude, least significant
// word first. All zeros is the number 0.
struct Img {
  Word w[kSlotWords] = {};
};

class NtNumTheory : public testing::Test {
 protected:
  static void SetUpTestSuite() { constants::Install(); }
};

#ifdef KX_HAVE_GMP
void FromMpz(Word* v, const mpz_t z) {
  size_t n = 0;
  // The size in bits over 16 is rounded down, and the 2 added words cover the remainder. For zero
  // mpz_export writes nothing and sets n to 0, which gives a zero header.
  std::vector<Word> buf(mpz_sizeinbase(z, 2) / 16 + 2);
  mpz_export(buf.data(), &n, -1, 2, 0, 0, z);
  v[0] = Word(n | (mpz_sgn(z) < 0 ? kSignBit : 0));
  for (size_t i = 0; i < n; ++i) v[1 + i] = buf[i];
}
void ToMpz(mpz_t z, const Word* v) {
  mpz_import(z, size_t(Len(v)), -1, 2, 0, 0, v + 1);
  // mpz_import reads a magnitude only, so the sign is applied afterwards from the header.
  if (IsNeg(v)) mpz_neg(z, z);
}
bool Same(const Word* v, const mpz_t z) {
  mpz_t t;
  mpz_init(t);
  ToMpz(t, v);
  bool ok = mpz_cmp(t, z) == 0;
  mpz_clear(t);
  return ok;
}
void RandomMpz(mpz_t z, std::mt19937_64& rng, int maxbits) {
  // Drawing the length first makes short numbers as frequent as long ones. With 40 bits the loop
  // adds two 32-bit pieces and the reduction below cuts the 64 bits back to 40. The result may be
  // zero or negative, so callers that need otherwise must adjust it.
  int bits = 1 + int(rng() % uint64_t(maxbits));
  mpz_set_ui(z, 0);
  for (int i = 0; i < bits; i += 32) {
    mpz_mul_2exp(z, z, 32);
    mpz_add_ui(z, z, rng() & 0xFFFFFFFF);
  }
  mpz_fdiv_r_2exp(z, z, bits);
  if (rng() & 1) mpz_neg(z, z);
}

// Long exponents choose wider windows (up to 8 bits at a value's 540 words):
// every width against GMP, on odd (Montgomery) and even moduli.
TEST_F(NtNumTheory, ModPowLongExponentsAgainstGmp) {
  std::mt19937_64 rng(12);
  mpz_t a, n, m, r;
  mpz_inits(a, n, m, r, nullptr);
  Img A, N, M, R;
  for (int bits : {70, 300, 700, 1100, 2100, 4100, 8640}) {
    for (int mbits : {130, 1000, 1001}) {
      RandomMpz(a, rng, 2 * mbits);
      mpz_set_ui(n, 0);
      // The exponent is 2^(bits-1) plus a signed number of smaller magnitude, so it stays positive
      // and within the wanted length. 8640 bits are the full 540 words.
      mpz_setbit(n, unsigned(bits - 1));
      RandomMpz(r, rng, bits - 1);
      mpz_add(n, n, r);
      mpz_set_ui(m, 0);
      mpz_setbit(m, unsigned(mbits));
      RandomMpz(r, rng, mbits);
      mpz_add(m, m, r);
      // Parity picks the path: the odd length 1001 gets an even modulus, 130 and 1000 get odd
      // ones.
      mbits % 2 ? mpz_clrbit(m, 0) : mpz_setbit(m, 0);
      FromMpz(A.w, a);
      FromMpz(N.w, n);
      FromMpz(M.w, m);
      nt::ModPow(R.w, A.w, N.w, M.w);
      mpz_powm(r, a, n, m);
      ASSERT_TRUE(Same(R.w, r)) << bits << "-bit exponent, " << mbits << "-bit modulus";
    }
  }
  mpz_clears(a, n, m, r, nullptr);
}

TEST_F(NtNumTheory, ModPowModInvIsqrtKroAgainstGmp) {
  std::mt19937_64 rng(11);
  mpz_t a, n, m, r;
  mpz_inits(a, n, m, r, nullptr);
  Img A, N, M, R, Rem;
  for (int it = 0; it < 4000; ++it) {
    RandomMpz(a, rng, it % 10 == 0 ? 4000 : 300);
    RandomMpz(n, rng, 200);
    mpz_abs(n, n);
    RandomMpz(m, rng, it % 10 == 0 ? 4000 : 300);
    mpz_abs(m, m);
    // A zero modulus raises an error, which EdgeValues covers, so 1 takes its place.
    if (mpz_sgn(m) == 0) mpz_set_ui(m, 1);
    if (it % 3 == 0) mpz_setbit(m, 0);  // Montgomery path
    FromMpz(A.w, a);
    FromMpz(N.w, n);
    FromMpz(M.w, m);
    nt::ModPow(R.w, A.w, N.w, M.w);
    mpz_powm(r, a, n, m);
    // ModPow gives 1 for exponent 0 even modulo 1, where GMP reduces the result to 0.
    if (mpz_sgn(n) == 0) mpz_set_ui(r, 1);
    ASSERT_TRUE(Same(R.w, r)) << it;

    nt::ModInv(R.w, A.w, M.w);
    // mpz_invert returns zero when there is no inverse and leaves r undefined, so r is set to the
    // 0 that ModInv reports. Modulus 1 also counts as 0.
    if (!mpz_invert(r, a, m) || mpz_cmp_ui(m, 1) == 0) mpz_set_ui(r, 0);
    ASSERT_TRUE(Same(R.w, r)) << it;

    // The root needs a non-negative argument. Root and remainder are both compared, with a = root
    // * root + remainder.
    mpz_abs(a, a);
    FromMpz(A.w, a);
    nt::ISqrt(R.w, A.w, Rem.w);
    mpz_t rm;
    mpz_init(rm);
    mpz_sqrtrem(r, rm, a);
    ASSERT_TRUE(Same(R.w, r));
    ASSERT_TRUE(Same(Rem.w, rm));
    mpz_clear(rm);

    RandomMpz(a, rng, 200);
    RandomMpz(m, rng, 200);
    // Shifting by 0 to 4 bits brings in lower numbers with several factors of 2.
    if (it % 4 == 0) mpz_mul_2exp(m, m, rng() % 5);
    FromMpz(A.w, a);
    FromMpz(M.w, m);
    bool beven = mpz_even_p(m);
    // The remainder is taken downward, so it lies in 0 to 3 for negative numbers too: -1 gives 3,
    // which is refused over an even lower number, and -3 gives 1, which is accepted.
    unsigned long am4 = mpz_fdiv_ui(a, 4);
    if (beven && mpz_sgn(m) != 0 && mpz_odd_p(a) && am4 != 1) {
      EXPECT_THROW(nt::Kro(A.w, M.w), KxError);  // defined for discriminants only
    } else {
      // (a/0) is 0 here even for a = 1 or -1
      int want = mpz_sgn(m) == 0 ? 0 : mpz_kronecker(a, m);
      ASSERT_EQ(nt::Kro(A.w, M.w), want) << it;
    }
  }
  mpz_clears(a, n, m, r, nullptr);
}

// Plain trial division as the reference. 0 and 1 return themselves, as prmdiv does, and a prime
// returns itself.
uint64_t LeastFactor(uint64_t n) {
  if (n < 4) return n;
  for (uint64_t p = 2; p * p <= n; ++p)
    if (n % p == 0) return p;
  return n;
}

TEST_F(NtNumTheory, PrmdivNxtprmMoebEulOverRanges) {
  std::mt19937_64 rng(3);
  mpz_t z, r;
  mpz_inits(z, r, nullptr);
  Img X, R;
  std::vector<uint64_t> xs = {0, 1, 2, 3, 4, 65519, 65520, 65521, 65522, 65535, 65536, 65537,
                              131071, 131072, 4294967291ull, 4294967290ull, 4294967295ull,
                              65521ull * 65521, 65519ull * 65521, 1627ull * 1627, 1627ull * 1637,
                              1621ull * 1621 * 1621, 2ull * 1627 * 1627 * 811, 3ull * 65519 * 21851};
  // The first half stays below 200000 and so falls on both sides of 131072, the second half
  // spreads over all 32 bits.
  for (int i = 0; i < 3000; ++i) xs.push_back(i < 1500 ? rng() % 200000 : rng() & 0xFFFFFFFF);
  for (uint64_t x : xs) {
    nt::PutU64(X.w, x);
    nt::PrmDiv(R.w, X.w);
    mpz_set_ui(z, x);
    mpz_set_ui(r, LeastFactor(x));
    ASSERT_TRUE(Same(R.w, r)) << x;
    nt::NxtPrm(R.w, X.w);
    mpz_nextprime(r, z);
    if (mpz_cmp_ui(r, 0xFFFFFFFFu) > 0) mpz_set_ui(r, 0);
    ASSERT_TRUE(Same(R.w, r)) << x;
    if (x == 0 || x > 0xFFFFFFFFu) continue;
    // Moebius and Euler from the factorisation
    uint64_t n = x, phi = 1;
    int mu = 1;
    for (uint64_t p = 2; p * p <= n; ++p) {
      if (n % p) continue;
      int e = 0;
      while (n % p == 0) { n /= p; ++e; }
      // A repeated prime makes mu 0, and later sign changes leave it 0. For 12, the prime 2 occurs
      // twice, so mu = 0 and phi = 1 * 2; the 3 left over multiplies phi by 2, giving 4.
      mu = e > 1 ? 0 : -mu;
      phi *= p - 1;
      for (int j = 1; j < e; ++j) phi *= p;
    }
    if (n > 1) { mu = -mu; phi *= n - 1; }
    ASSERT_EQ(nt::Moeb(uint32_t(x)), mu) << x;
    ASSERT_EQ(nt::Eul(uint32_t(x)), phi) << x;
  }
  // Three words and more: trial division by both tables.
  for (int it = 0; it < 300; ++it) {
    // The factor p is below 131072, so some table prime divides z and want cannot stay 0. With p =
    // 131071 the search may have to run to the very last entry.
    uint64_t p = it % 2 ? 131071 : 65537 + 2 * (rng() % 30000);
    mpz_set_ui(z, p);
    mpz_mul_ui(z, z, (rng() | 1) & 0xFFFFFFFFFF);
    FromMpz(X.w, z);
    nt::PrmDiv(R.w, X.w);
    uint64_t want = 0;
    for (int i = 1; i <= 12251 && !want; ++i)
      if (mpz_divisible_ui_p(z, nt::Prm(i))) want = nt::Prm(i);
    mpz_set_ui(r, want);
    ASSERT_TRUE(Same(R.w, r));
  }
  mpz_clears(z, r, nullptr);
}
#endif

// Folds the words from the most significant down. The magnitude must fit in 63 bits.
int64_t Small(const Word* v) {
  int64_t x = 0;
  for (int i = Len(v); i >= 1; --i) x = x * 65536 + v[i];
  return IsNeg(v) ? -x : x;
}

TEST_F(NtNumTheory, EdgeValues) {
  Img a, b, m, r;
  EXPECT_EQ(nt::Prm(0), 1u);
  EXPECT_EQ(nt::Prm(1), 2u);
  EXPECT_EQ(nt::Prm(6542), 65521u);
  EXPECT_EQ(nt::Prm(6543), 65537u);
  EXPECT_EQ(nt::Prm(12251), 131071u);
  EXPECT_THROW(nt::Prm(12252), KxError);
  struct { int64_t x, want; } nx[] = {{0, 2}, {2, 3}, {65521, 65537}, {-10, 11}, {4294967291, 0}};
  for (auto c : nx) {
    // PutU64 takes magnitude and sign apart, so the signed table entries are split here.
    nt::PutU64(a.w, uint64_t(c.x < 0 ? -c.x : c.x), c.x < 0);
    nt::NxtPrm(r.w, a.w);
    EXPECT_EQ(Small(r.w), c.want) << c.x;
  }
  struct { int64_t x, want; } pd[] = {{1, 1}, {91, 7}, {-91, 7}, {0, 0}, {3, 3}};
  for (auto c : pd) {
    nt::PutU64(a.w, uint64_t(c.x < 0 ? -c.x : c.x), c.x < 0);
    nt::PrmDiv(r.w, a.w);
    EXPECT_EQ(Small(r.w), c.want) << c.x;
  }
  nat::Nat mer{1};
  nat::ShiftLeft(mer, 61);
  nat::SubSmall(mer, 1);
  nt::Put(a.w, mer);
  nt::PrmDiv(r.w, a.w);
  EXPECT_EQ(r.w[0], 0);  // prime, but at least 2^34
  // 2^34 is 131072 squared: below it, a number that no table prime divides must be prime, and
  // prmdiv returns the number itself. From there on it can only answer 0.
  nt::PutU64(a.w, 17179869143ull);  // largest prime below 2^34
  nt::PrmDiv(r.w, a.w);
  EXPECT_EQ(Small(r.w), 17179869143);
  struct { int64_t a, b, want; } kr[] = {{5, 4, 1}, {-4, 3, -1}, {2, 0, 0}, {0, 1, 0}, {4, 6, 0}};
  for (auto c : kr) {
    nt::PutU64(a.w, uint64_t(c.a < 0 ? -c.a : c.a), c.a < 0);
    nt::PutU64(b.w, uint64_t(c.b < 0 ? -c.b : c.b), c.b < 0);
    EXPECT_EQ(nt::Kro(a.w, b.w), c.want) << c.a << "," << c.b;
  }
  nt::PutU64(a.w, 3);
  nt::PutU64(b.w, 4);
  EXPECT_THROW(nt::Kro(a.w, b.w), KxError);
  // Modulo 1 the power is 0, except that exponent 0 still gives 1. A negative base ends in a
  // non-negative residue: (-3)^2 = 9 leaves 2 modulo 7.
  struct { int64_t a, n, m, want; } mp[] = {{-2, 3, 5, 2}, {3, 0, 1, 1}, {5, 3, 1, 0}, {-3, 2, 7, 2}};
  for (auto c : mp) {
    nt::PutU64(a.w, uint64_t(c.a < 0 ? -c.a : c.a), c.a < 0);
    nt::PutU64(b.w, uint64_t(c.n));
    nt::PutU64(m.w, uint64_t(c.m));
    nt::ModPow(r.w, a.w, b.w, m.w);
    EXPECT_EQ(Small(r.w), c.want);
  }
  nt::PutU64(m.w, 0);
  EXPECT_THROW(nt::ModPow(r.w, a.w, b.w, m.w), KxError);
  EXPECT_THROW(nt::ModInv(r.w, a.w, m.w), KxError);
  struct { int64_t a, m, want; } mi[] = {{3, 7, 5}, {2, 4, 0}, {-3, 7, 2}, {5, 1, 0}};
  for (auto c : mi) {
    nt::PutU64(a.w, uint64_t(c.a < 0 ? -c.a : c.a), c.a < 0);
    nt::PutU64(m.w, uint64_t(c.m));
    nt::ModInv(r.w, a.w, m.w);
    EXPECT_EQ(Small(r.w), c.want);
  }
  nt::PutU64(a.w, 10);
  nt::ISqrt(r.w, a.w, b.w);
  EXPECT_EQ(Small(r.w), 3);
  EXPECT_EQ(Small(b.w), 1);
  nt::PutU64(a.w, 1, true);
  EXPECT_THROW(nt::ISqrt(r.w, a.w, b.w), KxError);
  // An empty Nat is zero and counts as one digit. The last two cases sit on either side of 10^8,
  // where an estimate from the bit length could be off by one.
  EXPECT_EQ(nt::ALen({}), 1);
  EXPECT_EQ(nt::ALen(nat::FromU64(65535)), 5);
  EXPECT_EQ(nt::ALen(nat::FromU64(100000000)), 9);
  EXPECT_EQ(nt::ALen(nat::FromU64(99999999)), 8);
  nt::Combi(r.w, 5, 2);
  EXPECT_EQ(Small(r.w), 10);
  EXPECT_THROW(nt::Combi(r.w, 5, 6), KxError);
  nt::Factorial(r.w, 0);
  EXPECT_EQ(Small(r.w), 1);
  nt::Factorial(r.w, 1011);
  // 1011! already takes all 540 words of a value, so the next factorial is refused.
  EXPECT_EQ(Len(r.w), 540);
  EXPECT_THROW(nt::Factorial(r.w, 1012), KxError);
  EXPECT_THROW(nt::Factorial(r.w, 1015), KxError);
}

TEST_F(NtNumTheory, MinimalStandardGenerator) {
  // Seeding multiplies once by 16807: 4660 becomes 78320620 and 1 becomes 16807.
  nt::Randomize(4660);
  EXPECT_EQ(nt::RngState(), 78320620u);
  nt::Randomize(1);
  EXPECT_EQ(nt::RngState(), 16807u);
  EXPECT_EQ(nt::RngStep() & 0x7FFF, 15089u);
  EXPECT_EQ(nt::RngState(), 282475249u);
  nt::Randomize(0);
  EXPECT_EQ(nt::RngState(), 16807u);
  // The generator's published check value: s_10000 = 1043618065 from s_0 = 1.
  nt::RngState() = 1;
  // The state was set directly, past the extra step that Randomize makes, so exactly 10000 steps
  // lead to the check value.
  for (int i = 0; i < 10000; ++i) nt::RngStep();
  EXPECT_EQ(nt::RngState(), 1043618065u);
}

}  // namespace
