// The raw limb layer against GMP: products (base case and Karatsuba sizes),
// division, square root, small division, shifts and the fixed-point
// products and quotients.
#include <gtest/gtest.h>

#ifdef KX_HAVE_GMP
#include <gmp.h>

#include <random>

#include "builtins/nat.h"

namespace {

using kx::nat::Nat;

void ToMpz(mpz_t z, const Nat& a) { mpz_import(z, a.size(), -1, 8, 0, 0, a.data()); }
bool Same(const Nat& a, const mpz_t z) {
  mpz_t t;
  mpz_init(t);
  ToMpz(t, a);
  bool eq = mpz_cmp(t, z) == 0;
  mpz_clear(t);
  return eq;
}
Nat Random(std::mt19937_64& rng, size_t limbs) {
  Nat a(limbs);
  for (auto& x : a) x = rng();
  // sparse tops and runs of ones catch carry faults
  if (rng() % 4 == 0) for (auto& x : a) if (rng() % 3 == 0) x = ~0ull;
  if (!a.empty() && rng() % 3 == 0) a.back() &= 0xFFFF;
  kx::nat::Trim(a);
  return a;
}

TEST(Nat, ArithmeticMatchesGmp) {
  std::mt19937_64 rng(5);
  mpz_t x, y, r, t;
  mpz_inits(x, y, r, t, nullptr);
  for (int it = 0; it < 3000; ++it) {
    size_t na = 1 + rng() % 200, nb = 1 + rng() % 200;
    if (it % 5 == 0) nb = na;
    if (it % 50 == 0) na = nb = 280 + rng() % 300;  // beyond the kernel sizes
    Nat a = Random(rng, na), b = Random(rng, nb);
    if (b.empty()) b = {7};
    ToMpz(x, a);
    ToMpz(y, b);
    mpz_mul(r, x, y);
    ASSERT_TRUE(Same(kx::nat::Mul(a, b), r)) << na << "x" << nb;
    Nat q, m;
    kx::nat::DivMod(a, b, &q, &m);
    mpz_tdiv_qr(r, t, x, y);
    ASSERT_TRUE(Same(q, r));
    ASSERT_TRUE(Same(m, t));
    mpz_sqrt(r, x);
    ASSERT_TRUE(Same(kx::nat::ISqrt(a), r));
    uint32_t d = uint32_t(rng()) | 1;
    Nat c = a;
    uint32_t rem = kx::nat::DivSmall(c, d);
    ASSERT_EQ(rem, mpz_fdiv_q_ui(r, x, d));
    ASSERT_TRUE(Same(c, r));
    int s = int(rng() % 300);
    c = a;
    kx::nat::ShiftLeft(c, s);
    mpz_mul_2exp(r, x, s);
    ASSERT_TRUE(Same(c, r));
    kx::nat::ShiftRight(c, s + 7);
    mpz_fdiv_q_2exp(r, r, s + 7);
    ASSERT_TRUE(Same(c, r));
  }
  // fixed-point products: short factor against a long one, and the
  // all-ones partial products that force the exact fallback
  for (int it = 0; it < 3000; ++it) {
    int p = 2 + int(rng() % 539);
    size_t nl = 1 + size_t(p) / 4 + rng() % 3, ns = 1 + rng() % nl;
    Nat l = Random(rng, nl), s = Random(rng, ns);
    if (it % 7 == 0) { l.assign(nl, ~0ull); s = {1 + (rng() % 3)}; }
    if (it % 11 == 0) { l.assign(nl, ~0ull); s.assign(ns, ~0ull); }
    ToMpz(x, l);
    ToMpz(y, s);
    mpz_mul(r, x, y);
    mpz_fdiv_q_2exp(r, r, 16 * p);
    ASSERT_TRUE(Same(kx::nat::FMul(s, l, p), r)) << p << " " << ns << "x" << nl;
    ASSERT_TRUE(Same(kx::nat::FMul(l, s, p), r));
    mpz_mul(r, x, x);
    mpz_fdiv_q_2exp(r, r, 16 * p);
    ASSERT_TRUE(Same(kx::nat::FSqr(l, p), r)) << p << " " << nl;
    // quotients by long and one-limb divisors, and ones below 1 / 65536^p
    for (const Nat* dv : {&s, &l}) {
      ToMpz(t, *dv);
      mpz_mul_2exp(r, it % 2 ? x : y, 16 * p);
      mpz_fdiv_q(r, r, t);
      ASSERT_TRUE(Same(kx::nat::FDiv(it % 2 ? l : s, *dv, p), r)) << p << " " << ns << "/" << nl;
    }
    Nat big = l;
    kx::nat::ShiftLeft(big, 16 * p + 64);
    ASSERT_TRUE(kx::nat::FDiv(s, big, p).empty());
  }
  // zero operands
  const Nat zero, three{3};
  EXPECT_TRUE(kx::nat::FMul(zero, three, 5).empty());
  EXPECT_TRUE(kx::nat::FMul(three, zero, 5).empty());
  EXPECT_TRUE(kx::nat::FSqr(zero, 5).empty());
  EXPECT_TRUE(kx::nat::FDiv(zero, three, 5).empty());
  // square roots around the base case and perfect squares +- 1
  for (int bits = 1; bits < 700; bits += 7) {
    for (int d = -1; d <= 1; ++d) {
      mpz_set_ui(x, 1);
      mpz_mul_2exp(x, x, bits);
      mpz_sub_ui(x, x, 1);
      if (bits % 2 == 0) { mpz_mul(x, x, x); }
      if (d < 0) mpz_sub_ui(x, x, 1); else if (d > 0) mpz_add_ui(x, x, 1);
      Nat a(mpz_size(x));
      mpz_export(a.data(), nullptr, -1, 8, 0, 0, x);
      kx::nat::Trim(a);
      mpz_sqrt(r, x);
      ASSERT_TRUE(Same(kx::nat::ISqrt(a), r)) << bits << " " << d;
    }
  }
  mpz_clears(x, y, r, t, nullptr);
}

}  // namespace
#endif
