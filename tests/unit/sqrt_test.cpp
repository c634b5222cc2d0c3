// Square root with remainder against GMP's mpz_sqrtrem: random operands of
// every 16-bit word length up to 1,080 (the real square root at the largest
// point), then the values around the correction steps.
#include <gtest/gtest.h>

#ifdef KX_HAVE_GMP
#include <gmp.h>

#include <random>
#include <string>

#include "builtins/nat.h"

namespace {

using kx::nat::Nat;

struct Mpz {
  mpz_t z;
  Mpz() { mpz_init(z); }
  ~Mpz() { mpz_clear(z); }
};

Nat FromMpz(const mpz_t z) {
  Nat a(mpz_size(z));
  mpz_export(a.data(), nullptr, -1, 8, 0, 0, z);
  kx::nat::Trim(a);
  return a;
}

bool Same(const Nat& a, const mpz_t z) {
  Mpz t;
  mpz_import(t.z, a.size(), -1, 8, 0, 0, a.data());
  return mpz_cmp(t.z, z) == 0;
}

// Both entry points, the root alone (the shortcut without the last square)
// and with the remainder.
::testing::AssertionResult Check(const mpz_t x) {
  Mpz s, r;
  mpz_sqrtrem(s.z, r.z, x);
  Nat a = FromMpz(x), rem{12345};
  Nat root = kx::nat::SqrtRem(a, &rem);
  std::string where = std::to_string(mpz_sizeinbase(x, 2)) + " bits";
  if (!Same(root, s.z)) return ::testing::AssertionFailure() << "root, " << where;
  if (!Same(rem, r.z)) return ::testing::AssertionFailure() << "remainder, " << where;
  if (!Same(kx::nat::ISqrt(a), s.z)) return ::testing::AssertionFailure() << "ISqrt, " << where;
  return ::testing::AssertionSuccess();
}

// n 16-bit words: random, runs of all-ones words, or a sparse top word.
void RandomWords(mpz_t x, std::mt19937_64& rng, int n) {
  std::vector<uint16_t> w(static_cast<size_t>(n));
  int style = int(rng() % 4);
  for (auto& v : w) {
    v = uint16_t(rng());
    if (style == 1 && rng() % 2) v = 0xFFFF;
    if (style == 2 && rng() % 3 == 0) v = 0;
  }
  if (style == 3) w.back() = uint16_t(1 + rng() % 3);
  if (w.back() == 0) w.back() = 1;
  mpz_import(x, w.size(), -1, 2, 0, 0, w.data());
}

TEST(SqrtRem, EveryWordLengthMatchesGmp) {
  std::mt19937_64 rng(539);
  Mpz x;
  for (int n = 1; n <= 1080; ++n)
    for (int rep = 0; rep < 3; ++rep) {
      RandomWords(x.z, rng, n);
      ASSERT_TRUE(Check(x.z)) << n << " words";
    }
  // beyond the kernel's operand sizes, and divisions split more than once
  for (int n : {1100, 1500, 1600, 1800, 2100, 2300})
    for (int rep = 0; rep < 20; ++rep) {
      RandomWords(x.z, rng, n);
      ASSERT_TRUE(Check(x.z)) << n << " words";
    }
}

TEST(SqrtRem, SquaresAndNeighbours) {
  std::mt19937_64 rng(7);
  Mpz x, s;
  for (int n = 1; n <= 540; n += (n < 40 ? 1 : 13)) {
    for (int kind = 0; kind < 3; ++kind) {
      // s random, all-ones and a power of two
      if (kind == 0) RandomWords(s.z, rng, n);
      if (kind == 1) { mpz_set_ui(s.z, 1); mpz_mul_2exp(s.z, s.z, 16 * n); mpz_sub_ui(s.z, s.z, 1); }
      if (kind == 2) { mpz_set_ui(s.z, 1); mpz_mul_2exp(s.z, s.z, 16 * n - 1 - int(rng() % 16)); }
      mpz_mul(x.z, s.z, s.z);
      for (int d = -2; d <= 2; ++d) {  // s^2 - 2 .. s^2 + 2, and (s+1)^2 - 1 = s^2 + 2s
        Mpz y;
        if (d < 0) mpz_sub_ui(y.z, x.z, unsigned(-d)); else mpz_add_ui(y.z, x.z, unsigned(d));
        if (d == 2) { mpz_addmul_ui(y.z, s.z, 2); mpz_sub_ui(y.z, y.z, 2); }
        if (mpz_sgn(y.z) < 0) continue;
        ASSERT_TRUE(Check(y.z)) << n << " " << kind << " " << d;
      }
    }
  }
}

TEST(SqrtRem, SmallAndAllOnes) {
  Mpz x;
  for (unsigned long v : {0ul, 1ul, 2ul, 3ul, 4ul, 15ul, 16ul, 65535ul, 65536ul, 0xFFFFFFFFul,
                          0xFFFFFFFFFFFFFFFFul, 0xFFFFFFFE00000001ul}) {
    mpz_set_ui(x.z, v);
    ASSERT_TRUE(Check(x.z)) << v;
  }
  for (int words = 1; words <= 1080; ++words) {  // 65536^w - 1
    mpz_set_ui(x.z, 1);
    mpz_mul_2exp(x.z, x.z, 16 * words);
    mpz_sub_ui(x.z, x.z, 1);
    ASSERT_TRUE(Check(x.z)) << words;
    mpz_add_ui(x.z, x.z, 1);  // 65536^w, a square for even w
    ASSERT_TRUE(Check(x.z)) << words;
  }
  // the real square roots at point 539: x * 65536^1078
  for (unsigned long v : {2ul, 3ul, 5ul, 10ul, 65535ul}) {
    mpz_set_ui(x.z, v);
    mpz_mul_2exp(x.z, x.z, 16 * 1078);
    ASSERT_TRUE(Check(x.z)) << v;
  }
}

}  // namespace
#endif
