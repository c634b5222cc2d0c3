// Square roots modulo primes of every power of 2 in p - 1 against GMP, the
// break key inside long modular computations, and the value-image check.
#include <gtest/gtest.h>

#include <vector>

#include "builtins/numtheory_core.h"
#include "builtins/poly.h"
#include "core_harness.h"
#include "num/value.h"

#ifdef KX_HAVE_GMP
#include <gmp.h>
#endif

namespace {

using namespace kx;
using Img = std::vector<Word>;

#ifdef KX_HAVE_GMP
Img FromMpz(const mpz_t z) {
  std::vector<Word> buf(mpz_sizeinbase(z, 2) / 16 + 2);
  size_t n = 0;
  mpz_export(buf.data(), &n, -1, 2, 0, 0, z);
  Img v(kSlotWords, 0);
  if (n > size_t(kMaxWords)) ADD_FAILURE() << "no image holds " << n << " words";
  v[0] = Word(n | (mpz_sgn(z) < 0 ? kSignBit : 0));
  for (size_t i = 0; i < n && i < size_t(kMaxWords); ++i) v[1 + i] = buf[i];
  return v;
}
void ToMpz(mpz_t z, const Word* v) {
  mpz_import(z, size_t(Len(v)), -1, 2, 0, 0, v + 1);
  if (IsNeg(v)) mpz_neg(z, z);
}
#endif

// Primes p = k 2^s + 1 from a few words up to 540 words, with s from 1 to
// nearly all of p's bits: squares give a root, non-squares the message.
TEST(NumLimits, ModSqrtEveryPowerOfTwoAgainstGmp) {
#ifndef KX_HAVE_GMP
  FAIL() << "GMP is required as the oracle";
#else
  gmp_randstate_t rs;
  gmp_randinit_default(rs);
  gmp_randseed_ui(rs, 1220);
  mpz_t p, k, a, x, t;
  mpz_inits(p, k, a, x, t, nullptr);
  struct Shape { int bits, s; };
  const Shape shapes[] = {{40, 1},    {64, 20},    {100, 2},    {100, 80},
                          {300, 5},   {300, 250},  {1000, 40},  {1000, 990},
                          {2011, 30}, {2011, 2000}};
  int roots = 0, refused = 0;
  for (const Shape& sh : shapes) {
    do {
      mpz_urandomb(k, rs, unsigned(sh.bits - sh.s));
      mpz_setbit(k, unsigned(sh.bits - sh.s - 1));
      mpz_setbit(k, 0);
      mpz_mul_2exp(p, k, unsigned(sh.s));
      mpz_add_ui(p, p, 1);
    } while (!mpz_probab_prime_p(p, 20));
    for (int round = 0; round < 4; ++round) {
      mpz_urandomm(a, rs, p);
      if (round < 3) {
        mpz_mul(a, a, a);
        mpz_mod(a, a, p);
        if (round == 1) mpz_sub(a, a, p);  // negative: its residue counts
      }
      Img ai = FromMpz(a), pi = FromMpz(p), out(kSlotWords, 0);
      mpz_mod(t, a, p);
      bool square = mpz_sgn(t) == 0 || mpz_legendre(t, p) == 1;
      try {
        poly::ModSqrt(out.data(), ai.data(), pi.data());
        ASSERT_TRUE(square) << sh.bits << " bits, s = " << sh.s;
        ToMpz(x, out.data());
        EXPECT_LT(mpz_cmp(x, p), 0);
        mpz_mul(x, x, x);
        EXPECT_TRUE(mpz_congruent_p(x, a, p)) << sh.bits << " bits, s = " << sh.s;
        ++roots;
      } catch (const KxError& e) {
        EXPECT_FALSE(square) << sh.bits << " bits, s = " << sh.s;
        EXPECT_EQ(e.msg, Msg::BadParameter);
        ++refused;
      }
    }
  }
  EXPECT_GE(roots, 25);
  EXPECT_GE(refused, 5);
  mpz_clears(p, k, a, x, t, nullptr);
  gmp_randclear(rs);
#endif
}

class NumBreak : public coretest::CoreTest {};

// A break request that arrives while a long power runs ends it with "Break"
// and no StopPoint; with `stop 0` in force the computation completes.
TEST_F(NumBreak, LongModularComputationsStopAtABreak) {
  // modpow(3, 2^8000 - 1, 2^4000 + 1) and modsqrt(4, 1047 * 2^2000 + 1).
  Img three{1, 3}, four{1, 4}, e(kSlotWords, 0xFFFF), m(kSlotWords, 0), p(kSlotWords, 0);
  e[0] = 500;
  m[0] = 251;  // 2^4000 + 1
  m[1] = 1;
  m[251] = 1;
  p[0] = 126;  // 1047 * 2^2000 + 1
  p[1] = 1;
  p[126] = 1047;
  Img out(kSlotWords, 0);
  for (int which = 0; which < 2; ++which) {
    cap.out.clear();
    host.exec.break_request = true;
    g.exec.stop_valid = true;
    if (which == 0)
      EXPECT_THROW(nt::ModPow(out.data(), three.data(), e.data(), m.data()), KxToLoop);
    else
      EXPECT_THROW(poly::ModSqrt(out.data(), four.data(), p.data()), KxToLoop);
    EXPECT_NE(cap.out.find("Break"), std::string::npos) << which;
    EXPECT_FALSE(g.exec.stop_valid);
  }
  g.exec.break_enabled = false;
  host.exec.break_request = true;
  poly::ModSqrt(out.data(), four.data(), p.data());
  EXPECT_TRUE((out[0] == 1 && out[1] == 2) || Len(out.data()) == 126);  // 2 or p - 2
  host.exec.break_request = false;
}

// Images as `poke` leaves them: only well-formed ones pass.
TEST(NumLimits, ImageCheckRefusesWhatDoesNotNest) {
  struct Case {
    Img v;
    int msg;  // -1: accepted
  };
  const Case cases[] = {
      {{0}, -1},
      {{0x0800}, -1},                                       // empty string
      {{0x8000}, int(Msg::BadParameter)},                   // negative zero
      {{0x4000}, int(Msg::BadParameter)},                   // real without words
      {{0x0002, 5, 0}, int(Msg::BadParameter)},             // zero top word
      {{0x03FF}, int(Msg::TooLarge)},                       // 1,023 words
      {{0x1004, 1, 1, 1, 3}, -1},                           // 1/3
      {{0x1004, 1, 1, 0x8001, 3}, int(Msg::BadParameter)},  // negative denominator
      {{0x1005, 1, 1, 1, 3, 0}, int(Msg::BadParameter)},    // a word left over
      {{0x1004, 3, 1, 1, 3}, int(Msg::BadParameter)},       // numerator too long
      {{0x2003, 0, 1, 1}, -1},                              // #i
      {{0x2002, 1, 1}, int(Msg::BadParameter)},             // no imaginary part
      {{0x0C04, 2, 0, 1, 1}, -1},                           // X
      {{0x0C04, 0xFFFF, 0, 1, 1}, int(Msg::BadParameter)},  // poked count
      {{0x0C03, 1, 0x0801, 0x61}, int(Msg::BadParameter)},  // string coefficient
      {{0x1803, 7, 0, 1}, -1},                              // X modulo 7
      {{0x1803, 7, 0, 9}, int(Msg::BadParameter)},          // residue >= p
      {{0x0403, 2, 0, 0}, -1},                              // pack(0, 0)
      {{0x0403, 3, 0, 0}, int(Msg::BadParameter)},          // one element short
      {{0x7C01, 1}, int(Msg::BadParameter)},                // no such kind
  };
  for (const Case& c : cases) {
    Img v = c.v;
    v.resize(kSlotWords + 1024, 0x5555);
    int got = -1;
    try {
      CheckImage(v.data());
    } catch (const KxError& e) {
      got = int(e.msg);
    }
    EXPECT_EQ(got, c.msg) << std::hex << c.v[0];
  }
}

}  // namespace
