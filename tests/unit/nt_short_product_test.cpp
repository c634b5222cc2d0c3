// The short fixed-point product against GMP's exact floor(a * b / 2^(16p)):
// random factors at every `point`, and products built to land just below and
// just above a multiple of 2^(16p), where the left-out partial products could
// carry into the result and the check must hand over to the full product.
#include <gmp.h>
#include <gtest/gtest.h>

#include <random>

#include "builtins/constants.h"
#include "builtins/short_product.h"
#include "builtins/transcend_core.h"
#include "base/errors.h"

namespace {

using kx::nat::Nat;

void ToMpz(mpz_t z, const Nat& a) { mpz_import(z, a.size(), -1, 8, 0, 0, a.data()); }
Nat FromMpz(const mpz_t z) {
  Nat a((mpz_sizeinbase(z, 2) + 63) / 64);
  size_t n = 0;
  mpz_export(a.data(), &n, -1, 8, 0, 0, z);
  a.resize(n);
  return a;
}
Nat Random(std::mt19937_64& rng, size_t limbs) {
  Nat a(limbs);
  for (auto& x : a) x = rng();
  if (rng() % 4 == 0)
    for (auto& x : a)
      if (rng() % 3 == 0) x = ~0ull;
  kx::nat::Trim(a);
  return a;
}

struct Oracle {
  mpz_t x, y, r;
  Oracle() { mpz_inits(x, y, r, nullptr); }
  ~Oracle() { mpz_clears(x, y, r, nullptr); }
  // floor(a * b / 2^(16p)).
  Nat Want(const Nat& a, const Nat& b, int p) {
    ToMpz(x, a);
    ToMpz(y, b);
    mpz_mul(r, x, y);
    mpz_fdiv_q_2exp(r, r, 16 * p);
    return FromMpz(r);
  }
};

TEST(ShortProduct, RandomFactorsMatchTheExactTruncation) {
  std::mt19937_64 rng(11);
  Oracle o;
  for (int it = 0; it < 4000; ++it) {
    int p = 1 + int(rng() % 539);
    int full = (16 * p + 63) / 64;
    // One factor about `point` long (a series' argument), the other shrinking.
    Nat a = Random(rng, size_t(1 + rng() % (full + 1)));
    Nat b = Random(rng, size_t(rng() % 3 ? full : 1 + rng() % (full + 1)));
    ASSERT_EQ(kx::nat::FMulShort(a, b, p), o.Want(a, b, p)) << "p " << p << " " << a.size() << "x" << b.size();
  }
}

TEST(ShortProduct, ProductsNearTheTruncationBoundary) {
  std::mt19937_64 rng(12);
  Oracle o;
  mpz_t target, az, bz;
  mpz_inits(target, az, bz, nullptr);
  for (int it = 0; it < 3000; ++it) {
    int p = 8 + int(rng() % 532);
    // A short a and b = floor or ceil((k 2^(16p) + delta) / a): a * b lies
    // within a of a multiple of 2^(16p), below it or above it.
    Nat a = Random(rng, size_t(1 + rng() % 40));
    if (a.empty()) continue;
    Nat k = Random(rng, size_t(1 + rng() % 3));
    if (k.empty()) k = {1};
    ToMpz(target, k);
    mpz_mul_2exp(target, target, 16 * p);
    long delta = long(rng() % 5) - 2;
    if (delta >= 0) mpz_add_ui(target, target, uint64_t(delta));
    else mpz_sub_ui(target, target, uint64_t(-delta));
    ToMpz(az, a);
    if (rng() % 2) mpz_fdiv_q(bz, target, az);
    else mpz_cdiv_q(bz, target, az);
    Nat b = FromMpz(bz);
    ASSERT_EQ(kx::nat::FMulShort(a, b, p), o.Want(a, b, p)) << "p " << p << " delta " << delta;
    ASSERT_EQ(kx::nat::FMulShort(b, a, p), o.Want(a, b, p));
  }
  mpz_clears(target, az, bz, nullptr);
}

// The series of every function at points from 1 to 539, with the short
// product and with the full one: the same raw digits.
TEST(ShortProduct, SeriesGiveTheFullProductsDigits) {
  kx::constants::Install();
  std::mt19937_64 rng(13);
  for (int p : {1, 2, 3, 5, 8, 9, 17, 33, 64, 100, 131, 200, 256, 300, 401, 512, 538, 539}) {
    for (int it = 0; it < 3; ++it) {
      // An argument below 4 with random fraction words.
      Nat x = Random(rng, size_t((16 * p + 63) / 64));
      kx::nat::ShiftRight(x, std::max(0, kx::nat::BitLen(x) - 16 * p - 2));
      if (x.empty()) x = {1};
      // Each function's raw result, or its message.
      Nat got[2][6];
      int raised[2][6] = {};
      for (int s = 0; s < 2; ++s) {
        kx::nat::short_products = s;
        bool neg;
        auto run = [&](int f, auto fn) {
          try {
            got[s][f] = fn();
          } catch (const kx::KxError& e) {
            raised[s][f] = 1 + int(e.msg);
          }
        };
        run(0, [&] { return kx::tr::SinCos(x, false, false, p, neg); });
        run(1, [&] { return kx::tr::SinCos(x, false, true, p, neg); });
        run(2, [&] { return kx::tr::Exp(x, it % 2, p); });
        run(3, [&] { return kx::tr::Log(x, p, neg); });
        run(4, [&] { return kx::tr::Atan(x, p); });
        run(5, [&] { return kx::tr::Tan(x, false, p, neg); });
      }
      kx::nat::short_products = true;
      for (int f = 0; f < 6; ++f) {
        ASSERT_EQ(raised[1][f], raised[0][f]) << "function " << f << " point " << p;
        ASSERT_EQ(got[1][f], got[0][f]) << "function " << f << " point " << p;
      }
    }
  }
}

}  // namespace
