// The limb kernel against GMP on operands of every length up to 1,100 limbs
// and beyond (the series work past the 540 words of a value): products across
// the Karatsuba thresholds, unbalanced ones, division, square root, gcd and
// Montgomery reduction. Every result, operand and scratch block is a heap
// block of exactly the size the contract names, so the sanitizer build
// catches a scratch size function that comes up short. Runs with the
// assembly loops and with the portable ones, at the tuned Karatsuba
// thresholds and at the lowest the scratch sizes allow.
#include "num/kernel.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include <gmp.h>

namespace kx {
namespace {

using kern::Limb;

struct Block {
  std::unique_ptr<Limb[]> p;
  int n;
  explicit Block(int limbs) : p(new Limb[size_t(limbs > 0 ? limbs : 1)]), n(limbs) {
    for (int i = 0; i < n; ++i) p[i] = 0xA5A5A5A5A5A5A5A5ull ^ Limb(i);
  }
  Limb* operator*() { return p.get(); }
};

struct Mpz {
  mpz_t z;
  Mpz() { mpz_init(z); }
  ~Mpz() { mpz_clear(z); }
  Mpz(const Limb* a, int n) {
    mpz_init(z);
    mpz_import(z, size_t(n), -1, 8, 0, 0, a);
  }
};

class Limbs : public ::testing::TestWithParam<std::tuple<bool, bool>> {
 protected:
  std::mt19937_64 rng{20261220};
  bool saved_asm = kern::tune::use_asm;
  int saved_mul = kern::tune::mul_karatsuba, saved_sqr = kern::tune::sqr_karatsuba;
  int saved_div = kern::tune::div_dc;
  void SetUp() override {
    kern::tune::use_asm = saved_asm && std::get<0>(GetParam());
    if (std::get<1>(GetParam())) {
      kern::tune::mul_karatsuba = kern::tune::sqr_karatsuba = kern::kMinKaratsuba;
      kern::tune::div_dc = kern::kMinDivDC;
    }
  }
  void TearDown() override {
    kern::tune::use_asm = saved_asm;
    kern::tune::mul_karatsuba = saved_mul;
    kern::tune::sqr_karatsuba = saved_sqr;
    kern::tune::div_dc = saved_div;
  }
  // n limbs with a nonzero top: uniform, runs of all-ones and zero limbs (the
  // carry and trial-quotient cases), or a short top limb.
  Block Random(int n) {
    Block b(n);
    const int style = int(rng() % 4);
    for (int i = 0; i < n; ++i) {
      Limb x = rng();
      if (style == 1 && rng() % 2) x = ~Limb(0);
      if (style == 2 && rng() % 3 == 0) x = 0;
      b.p[i] = x;
    }
    if (style == 3) b.p[n - 1] &= 0xFFFF;
    if (b.p[n - 1] == 0) b.p[n - 1] = 1;
    return b;
  }
  bool Same(const Limb* r, int n, const mpz_t want) {
    Mpz got(r, n);
    return mpz_cmp(got.z, want) == 0;
  }
};

// Lengths where the algorithms change: thresholds of the products and of the
// divide-and-conquer division, the old 136-limb cap, and the long series.
const int kEdges[] = {1, 2, 3, 4, 7, 8, 9, 15, 16, 17, 23, 24, 25, 39, 40, 41, 47, 48, 49,
                      95, 96, 97, 135, 136, 137, 271, 272, 273, 540, 541, 1099, 1100};

TEST_P(Limbs, ProductsOfEveryLengthMatchGmp) {
  auto check = [&](int an, int bn) {
    Block a = Random(an), b = Random(bn), r(an + bn), ws(kern::MulScratch(an, bn));
    kern::Mul(*r, *a, an, *b, bn, *ws);
    Mpz x(*a, an), y(*b, bn), want;
    mpz_mul(want.z, x.z, y.z);
    ASSERT_TRUE(Same(*r, an + bn, want.z)) << an << " x " << bn;
  };
  for (int n = 1; n <= 300; ++n) check(n + int(rng() % 3), n);
  for (int an : kEdges)
    for (int bn : kEdges)
      if (bn <= an) check(an, bn);
  for (int i = 0; i < 40; ++i) {  // unbalanced: long tails and Euclid chains of chunks
    int an = 1 + int(rng() % 1100), bn = 1 + int(rng() % an);
    check(an, bn);
  }
}

TEST_P(Limbs, SquaresOfEveryLengthMatchGmp) {
  auto check = [&](int n) {
    Block a = Random(n), r(2 * n), ws(kern::SqrScratch(n));
    kern::Sqr(*r, *a, n, *ws);
    Mpz x(*a, n), want;
    mpz_mul(want.z, x.z, x.z);
    ASSERT_TRUE(Same(*r, 2 * n, want.z)) << n;
  };
  for (int n = 1; n <= 300; ++n) check(n);
  for (int n : kEdges) check(n);
}

TEST_P(Limbs, DivisionMatchesGmp) {
  auto check = [&](int an, int dn) {
    Block a = Random(an), d = Random(dn), q(an - dn + 1), r(dn), ws(kern::DivRemScratch(an, dn));
    kern::DivRem(*q, *r, *a, an, *d, dn, *ws);
    Mpz x(*a, an), y(*d, dn), wq, wr;
    mpz_tdiv_qr(wq.z, wr.z, x.z, y.z);
    ASSERT_TRUE(Same(*q, an - dn + 1, wq.z)) << an << " / " << dn;
    ASSERT_TRUE(Same(*r, dn, wr.z)) << an << " / " << dn;
    // remainder only, written over the dividend
    kern::DivRem(nullptr, *a, *a, an, *d, dn, *ws);
    ASSERT_TRUE(Same(*a, dn, wr.z)) << an << " mod " << dn;
  };
  for (int dn : kEdges)
    if (dn >= 2)
      for (int an : {dn, dn + 1, 2 * dn - 1, 2 * dn, 2 * dn + 3, 3 * dn + 5, 2200})
        check(an < dn ? dn : an, dn);
  for (int i = 0; i < 60; ++i) {
    int dn = 2 + int(rng() % 1100), an = dn + int(rng() % 1100);
    check(an, dn);
  }
}

TEST_P(Limbs, SquareRootsMatchGmp) {
  auto check = [&](int an, bool all_ones) {
    Block a = Random(an);
    if (all_ones)
      for (int i = 0; i < an; ++i) a.p[i] = ~Limb(0);
    const int n = (an + 1) / 2;
    Block s(n), r(n + 1), ws(kern::SqrtRemScratch(an));
    kern::SqrtRem(*s, *r, *a, an, *ws);
    Mpz x(*a, an), ws_, wr;
    mpz_sqrtrem(ws_.z, wr.z, x.z);
    ASSERT_TRUE(Same(*s, n, ws_.z)) << an << " limbs";
    ASSERT_TRUE(Same(*r, n + 1, wr.z)) << an << " limbs";
    Block s2(n), ws2(kern::SqrtRemScratch(an));  // the root alone takes a shortcut
    kern::SqrtRem(*s2, nullptr, *a, an, *ws2);
    ASSERT_TRUE(Same(*s2, n, ws_.z)) << an << " limbs, root only";
  };
  for (int an = 1; an <= 200; ++an) check(an, an % 17 == 0);
  for (int an : {271, 272, 273, 540, 1099, 1100, 2199, 2200}) {
    check(an, false);
    check(an, true);
  }
  // perfect squares and their neighbours around the correction steps
  for (int n : {1, 2, 5, 48, 96, 97, 550}) {
    Block b = Random(n), sq(2 * n), ws(kern::SqrScratch(n));
    kern::Sqr(*sq, *b, n, *ws);
    int m = 2 * n;
    while (sq.p[m - 1] == 0) --m;
    Block s((m + 1) / 2), r((m + 1) / 2 + 1), ws2(kern::SqrtRemScratch(m));
    kern::SqrtRem(*s, *r, *sq, m, *ws2);
    Mpz want(*b, n), zero;
    ASSERT_TRUE(Same(*s, (m + 1) / 2, want.z)) << n;
    ASSERT_TRUE(Same(*r, (m + 1) / 2 + 1, zero.z)) << n;
    kern::Sub1(*sq, m, 1);
    if (sq.p[m - 1] == 0) continue;
    kern::SqrtRem(*s, *r, *sq, m, *ws2);
    mpz_sub_ui(want.z, want.z, 1);
    ASSERT_TRUE(Same(*s, (m + 1) / 2, want.z)) << n << " minus one";
  }
}

// gcd(x, y) by the kernel against GMP; zero operands have length 0.
::testing::AssertionResult GcdAgrees(const mpz_t x, const mpz_t y) {
  const int an = int(mpz_size(x)), bn = int(mpz_size(y));
  const int mx = an > bn ? an : bn;
  Block ua(mx), ub(mx), ws(kern::GcdScratch(an, bn));
  mpz_export(*ua, nullptr, -1, 8, 0, 0, x);
  mpz_export(*ub, nullptr, -1, 8, 0, 0, y);
  const int gn = kern::Gcd(*ua, *ua, an, *ub, bn, *ws);
  Mpz want, got(*ua, gn);
  mpz_gcd(want.z, x, y);
  if (mpz_cmp(got.z, want.z) == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << an << " and " << bn << " limbs";
}

TEST_P(Limbs, GcdMatchesGmp) {
  Mpz x, y, g;
  auto set = [](mpz_t z, Block& b) { mpz_import(z, size_t(b.n), -1, 8, 0, 0, *b); };
  // Every length up to 140 limbs (a value's 540 words and a little more),
  // then the long ones: random pairs, one much shorter, and a shared factor
  // of random length (a long gcd whose last steps are the hard ones).
  std::vector<int> lengths;
  for (int n = 1; n <= 140; ++n) lengths.push_back(n);
  for (int n : {271, 272, 540, 1100}) lengths.push_back(n);
  for (int n : lengths) {
    Block a = Random(n), b = Random(n), c = Random(1 + int(rng() % n));
    set(x.z, a);
    set(y.z, b);
    ASSERT_TRUE(GcdAgrees(x.z, y.z));
    set(y.z, c);
    ASSERT_TRUE(GcdAgrees(x.z, y.z));
    ASSERT_TRUE(GcdAgrees(y.z, x.z));
    Block f = Random(1 + int(rng() % n));
    set(g.z, f);
    mpz_mul(x.z, x.z, g.z);
    set(y.z, b);
    mpz_mul(y.z, y.z, g.z);
    ASSERT_TRUE(GcdAgrees(x.z, y.z));
    // Equal operands, and operands that agree in their leading limbs.
    ASSERT_TRUE(GcdAgrees(x.z, x.z));
    mpz_add_ui(y.z, x.z, rng());
    ASSERT_TRUE(GcdAgrees(x.z, y.z));
    mpz_mul_2exp(y.z, g.z, 64 * unsigned(n) / 2);
    mpz_add(y.z, y.z, x.z);
    ASSERT_TRUE(GcdAgrees(y.z, x.z));
  }
  // Consecutive Fibonacci numbers (every quotient 1) at every size up to
  // 140 limbs, alone and times a common factor; and powers of two.
  for (unsigned k = 60; k <= 12500; k += 37 + unsigned(rng() % 60)) {
    mpz_fib2_ui(x.z, y.z, k);
    ASSERT_TRUE(GcdAgrees(x.z, y.z)) << "F" << k;
    mpz_set_ui(g.z, rng() | 1);
    mpz_mul(x.z, x.z, g.z);
    mpz_mul(y.z, y.z, g.z);
    ASSERT_TRUE(GcdAgrees(y.z, x.z)) << "F" << k << " times a factor";
    mpz_setbit(x.z, k / 2);
    mpz_set_ui(y.z, 0);
    mpz_setbit(y.z, k / 3);
    ASSERT_TRUE(GcdAgrees(x.z, y.z));
  }
  // Zero and one operands.
  mpz_set_ui(y.z, 0);
  mpz_set_ui(x.z, 12345);
  ASSERT_TRUE(GcdAgrees(x.z, y.z));
  ASSERT_TRUE(GcdAgrees(y.z, x.z));
  mpz_fib_ui(x.z, 8000);
  ASSERT_TRUE(GcdAgrees(x.z, y.z));
  ASSERT_TRUE(GcdAgrees(y.z, x.z));
  mpz_set_ui(y.z, 1);
  ASSERT_TRUE(GcdAgrees(x.z, y.z));
}

TEST_P(Limbs, MontgomeryReductionMatchesGmp) {
  for (int n : {1, 2, 3, 4, 5, 8, 17, 63, 64, 68, 136, 300}) {
    Block m = Random(n), a = Random(n), b = Random(n);
    m.p[0] |= 1;
    for (Block* v : {&a, &b}) v->p[n - 1] = n > 0 ? m.p[n - 1] >> 1 : 0;  // below m
    Limb inv = 1;
    for (int i = 0; i < 6; ++i) inv *= 2 - m.p[0] * inv;
    Block t(2 * n), r(n), ws(kern::MulScratch(n, n));
    kern::Mul(*t, *a, n, *b, n, *ws);
    Mpz x(*a, n), y(*b, n), mod(*m, n), want, rinv;
    mpz_mul(want.z, x.z, y.z);
    mpz_set_ui(rinv.z, 1);
    mpz_mul_2exp(rinv.z, rinv.z, 64 * n);
    ASSERT_TRUE(mpz_invert(rinv.z, rinv.z, mod.z));
    mpz_mul(want.z, want.z, rinv.z);
    mpz_mod(want.z, want.z, mod.z);
    kern::Redc(*r, *t, *m, n, Limb(0) - inv);
    ASSERT_TRUE(Same(*r, n, want.z)) << n << " limbs";
  }
}

INSTANTIATE_TEST_SUITE_P(Kernel, Limbs,
                         ::testing::Combine(::testing::Bool(), ::testing::Bool()),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param) ? "Asm" : "Portable") +
                                  (std::get<1>(info.param) ? "LowThresholds" : "Tuned");
                         });

}  // namespace
}  // namespace kx
