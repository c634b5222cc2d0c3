// Integer kernel against GMP on random operands of every length 0..540 words,
// plus the edge cases of the kernel's contract. Every image lives in its own
// heap block of exactly one slot (544 words), pre-filled with garbage, so the
// sanitizer build catches any access outside the slot and any reliance on
// zero words past an image.
#include "num/integer.h"
#include "num/kernel.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#ifdef KX_HAVE_GMP
#include <gmp.h>
#endif

namespace kx {
namespace {

struct Slot {
  std::unique_ptr<Word[]> w{new Word[kSlotWords]};
  Slot() {
    // The multiplier makes the garbage differ from word to word: word 0 is 0xA5C3 and word 1 is
    // 0xA5C3 ^ 0x9E37 = 0x3BF4. A result slot therefore starts with a nonsense header, and a test
    // only passes if the kernel writes the header itself.
    for (int i = 0; i < kSlotWords; ++i) w[i] = Word(0xA5C3 ^ (i * 0x9E37));
  }
  Word* operator*() { return w.get(); }
};

// Gives the message of a KxError thrown by f, or nullopt when f returns normally, so one
// comparison with a Msg checks both that the call threw and why. Other exception types pass
// through to the test framework.
template <class F>
std::optional<Msg> Raised(F f) {
  try {
    f();
  } catch (const KxError& e) {
    return e.msg;
  }
  return std::nullopt;
}

// Small images without the value.h constructors.
void PutSmall(Word* v, int64_t x, Word kind = 0) {
  // Negating in unsigned arithmetic keeps the magnitude defined even for INT64_MIN, where -x would
  // overflow.
  uint64_t m = x < 0 ? uint64_t(0) - uint64_t(x) : uint64_t(x);
  int n = 0;
  // Words go in lowest first from index 1. For -65536 the magnitude 0x10000 gives v[1] = 0, v[2] =
  // 1 and n = 2.
  for (; m; m >>= 16) v[++n] = Word(m);
  // Zero drops the kind bits along with the sign, so its header is plain 0 even when a real was
  // asked for.
  v[0] = n ? Word(kind | n | (x < 0 ? kSignBit : 0)) : 0;
}

// Each row satisfies a = b * q + r with 0 <= r < |b|. For -7 and 2 that is -4 * 2 + 1, where
// truncation would give -3 and -1; for -65536 and 65535 it is -2 * 65535 + 65534.
TEST(Kernel, EuclideanDivisionSigns) {
  struct Case {
    int64_t a, b, q, r;
  } cases[] = {{7, 2, 3, 1}, {-7, 2, -4, 1}, {7, -2, -3, 1}, {-7, -2, 4, 1},
               {0, 5, 0, 0}, {-6, 3, -2, 0}, {-1, 65536, -1, 65535},
               {-65536, 65535, -2, 65534}};
  for (const Case& c : cases) {
    Slot a, b, r, eq, er;
    PutSmall(*a, c.a);
    PutSmall(*b, c.b);
    PutSmall(*eq, c.q);
    PutSmall(*er, c.r);
    // The quotient replaces the dividend in a, and the remainder goes to r, which still holds
    // garbage at this point.
    ki::IntDiv(*a, *b, *r);
    EXPECT_EQ(ki::Cmp(*a, *eq), 0) << c.a << " \\ " << c.b;
    EXPECT_EQ(ki::Cmp(*r, *er), 0) << c.a << " \\ " << c.b;
    EXPECT_FALSE(IsNeg(*r));
  }
}

// The dividend is rebuilt before each call, so no expectation depends on what a throwing call left
// in it.
TEST(Kernel, ErrorsOfTheContract) {
  Slot a, b, r;
  PutSmall(*b, 0);
  PutSmall(*a, 5);
  EXPECT_EQ(Raised([&] { ki::IntDiv(*a, *b, *r); }), Msg::DivByZero);
  PutSmall(*a, 5);
  EXPECT_EQ(Raised([&] { ki::RealDiv(*a, *b, 4, *r); }), Msg::DivByZero);
  PutSmall(*a, 5);
  EXPECT_EQ(Raised([&] { ki::RemOnly(*a, *b); }), Msg::DivByZero);
  PutSmall(*a, 5, kKindReal);
  PutSmall(*b, 2);
  EXPECT_EQ(Raised([&] { ki::IntDiv(*a, *b, *r); }), Msg::IntDivFraction);
  PutSmall(*a, 5);
  PutSmall(*b, 2, kKindReal);
  EXPECT_EQ(Raised([&] { ki::IntDiv(*a, *b, *r); }), Msg::IntDivFraction);
  PutSmall(*a, 5, kKindReal);
  // The residue by a word is defined for integers only; a real dividend is refused even though the
  // divisor 3 is valid.
  EXPECT_EQ(Raised([&] { ki::ResWord(*a, 3); }), Msg::BadParameter);
  // A dividend of zero still needs a nonzero integer divisor.
  PutSmall(*a, 0);
  // b still holds the real 2 from above, so a shortcut for a zero dividend must not come before
  // the check of the divisor's kind.
  EXPECT_EQ(Raised([&] { ki::IntDiv(*a, *b, *r); }), Msg::IntDivFraction);
}

TEST(Kernel, SmallEdgeValues) {
  Slot a, b, e;
  // gcd(0, 0) = 0; gcd(-12, 18) = 6.
  PutSmall(*a, 0);
  PutSmall(*b, 0);
  ki::Gcd(*e, *a, *b);
  // Comparing the whole header checks sign, kind and length at once; the words after it mean
  // nothing for a zero.
  EXPECT_EQ((*e)[0], 0);
  PutSmall(*a, -12);
  PutSmall(*b, 18);
  ki::Gcd(*e, *a, *b);
  EXPECT_EQ((*e)[0], 1);
  EXPECT_EQ((*e)[1], 6);
  // -5 >> 1 = -2 (truncation toward zero); 1 >> 1 = 0.
  PutSmall(*a, -5);
  ki::Shift(*a, -1);
  EXPECT_EQ((*a)[0], kSignBit | 1);
  EXPECT_EQ((*a)[1], 2);
  PutSmall(*a, 1);
  ki::Shift(*a, -1);
  // A result that loses its last word must become the plain zero header, not a length of 1 with a
  // zero word.
  EXPECT_EQ((*a)[0], 0);
  // Word-sized additions crossing zero flip the sign; reaching it clears it.
  PutSmall(*a, -3);
  // The running value goes -3 + 5 = 2, then 2 - 2 = 0, then 0 - 7 = -7, each step working on the
  // image the previous one left.
  ki::AddWord(*a, 5);
  EXPECT_EQ((*a)[0], 1);
  EXPECT_EQ((*a)[1], 2);
  ki::SubWord(*a, 2);
  EXPECT_EQ((*a)[0], 0);
  ki::SubWord(*a, 7);
  EXPECT_EQ((*a)[0], kSignBit | 1);
  EXPECT_EQ((*a)[1], 7);
  PutSmall(*a, -7);
  // The residue is never negative: -7 = -3 * 3 + 2 gives 2. An exact multiple gives 0, not the
  // divisor.
  EXPECT_EQ(ki::ResWord(*a, 3), 2);
  EXPECT_EQ(ki::ResWord(*a, 7), 0);
  // x - x is the one-word zero, real or not.
  PutSmall(*a, 9, kKindReal);
  PutSmall(*b, 9, kKindReal);
  ki::Sub(*a, *b);
  // The kind bit has to go as well, since a zero that kept it would have a nonzero header.
  EXPECT_EQ((*a)[0], 0);
}

// With point 4 a real image holds the value times 65536^4, so 0.5 is 0x8000 in word 4. A product
// of two reals carries that scale twice and must lose its four low words: 2^63 * 2^63 = 2^126
// becomes 2^62, which is 0x4000 in word 4.
TEST(Kernel, RealProductsRescale) {
  Slot a, b;
  const int point = 4;
  // 0.5 * 0.5 = 0.25 exactly.
  Word half[] = {Word(kKindReal | 4), 0, 0, 0, 0x8000};
  CopyValue(*a, half);
  CopyValue(*b, half);
  ki::Mul(*a, *b, point);
  Word quarter[] = {Word(kKindReal | 4), 0, 0, 0, 0x4000};
  ASSERT_EQ((*a)[0], quarter[0]);
  for (int i = 1; i <= 4; ++i) EXPECT_EQ((*a)[i], quarter[i]);
  // 65536^-3 * 65536^-2 is below 65536^-4: zero.
  Word tiny[] = {Word(kKindReal | 2), 0, 1};
  Word tiny2[] = {Word(kKindReal | 3), 0, 0, 1};
  CopyValue(*a, tiny);
  CopyValue(*b, tiny2);
  ki::Mul(*a, *b, point);
  // The images multiply to 65536 * 65536^2 = 65536^3, which lies wholly in the four words that
  // rescaling drops. The result must be the plain zero, without the real bit.
  EXPECT_EQ((*a)[0], 0);
  // Squaring rescales the same way: 0.5^2.
  CopyValue(*a, half);
  ki::Sqr(*a, point);
  EXPECT_EQ((*a)[0], quarter[0]);
  EXPECT_EQ((*a)[4], 0x4000);
  // Integer times real keeps the scale.
  CopyValue(*a, half);
  PutSmall(*b, -3);
  ki::Mul(*a, *b, point);
  // Only one factor is scaled, so no words are dropped. 3 * 0x8000 = 0x18000 leaves 0x8000 in word
  // 4 and carries 1 into word 5, which reads as -1.5.
  EXPECT_EQ((*a)[0], kSignBit | kKindReal | 5);
  EXPECT_EQ((*a)[4], 0x8000);
  EXPECT_EQ((*a)[5], 1);
}

#ifdef KX_HAVE_GMP

// Run once with the CPU's assembly loops and once with the portable C ones.
class Gmp : public ::testing::TestWithParam<bool> {
 protected:
  gmp_randstate_t rs;
  mpz_t x, y, z, w;
  // Captured when the fixture is constructed, before SetUp changes the global switch, so that
  // TearDown can restore it for later tests.
  bool saved_asm = kern::tune::use_asm;
  void SetUp() override {
    // The parameter can only turn the assembly loops off. If the switch was already false, both
    // instantiations run the portable loops.
    kern::tune::use_asm = saved_asm && GetParam();
    gmp_randinit_default(rs);
    // The fixed seed restarts the sequence for each test, so a failure repeats and both
    // instantiations draw the same operands.
    gmp_randseed_ui(rs, 20261220);
    mpz_inits(x, y, z, w, nullptr);
  }
  void TearDown() override {
    mpz_clears(x, y, z, w, nullptr);
    gmp_randclear(rs);
    kern::tune::use_asm = saved_asm;
  }
  // Uniform in 0..n-1; n must not be zero.
  unsigned long Rand(unsigned long n) { return gmp_urandomm_ui(rs, n); }

  // A random value of exactly `words` words; flavours: uniform, long runs of
  // ones and zeros (the ones that break trial quotients), all ones.
  void Random(mpz_t r, int words, bool may_negate = true) {
    // Zero words needs its own path, because the bit positions below are computed from words - 1.
    if (words == 0) {
      mpz_set_ui(r, 0);
      return;
    }
    switch (Rand(4)) {
      case 0:
      case 1:
        mpz_urandomb(r, rs, words * 16);
        // The uniform draw may leave the top word zero; setting one random bit in that word pins
        // the length to exactly `words`.
        mpz_setbit(r, (words - 1) * 16 + Rand(16));
        break;
      case 2:
        // GMP returns a number of exactly the requested bit count here, and the count lies between
        // (words - 1) * 16 + 1 and words * 16, so the top word is nonzero.
        mpz_rrandomb(r, rs, (words - 1) * 16 + 1 + Rand(16));
        break;
      default:
        mpz_set_ui(r, 0);
        mpz_setbit(r, words * 16);
        mpz_sub_ui(r, r, 1);
        break;
    }
    if (may_negate && Rand(2)) mpz_neg(r, r);
  }

  static void AddSi(mpz_t r, long d) { d >= 0 ? mpz_add_ui(r, r, d) : mpz_sub_ui(r, r, -d); }
  // GMP reports one digit for zero, hence the factor that forces 0. Otherwise the bit count rounds
  // up: 17 bits give (17 + 15) / 16 = 2 words.
  static int Words(const mpz_t v) { return int((mpz_sizeinbase(v, 2) + 15) / 16) * (mpz_sgn(v) != 0); }

  static void Put(Word* v, const mpz_t val, Word kind = 0) {
    size_t n = 0;
    if (mpz_sgn(val) == 0) {
      v[0] = 0;
      return;
    }
    // Keeps the export below from running past the slot. A failing ASSERT returns from this helper
    // only, not from the calling test.
    ASSERT_LE(Words(val), kMaxWords);
    // Exports the magnitude as 16-bit words, least significant first, and stores their count in n;
    // the sign goes into the header separately.
    mpz_export(v + 1, &n, -1, 2, 0, 0, val);
    v[0] = Word(kind | n | (mpz_sgn(val) < 0 ? kSignBit : 0));
  }

  // The image must be normalised and equal val with the given kind bits.
  static ::testing::AssertionResult Same(const Word* v, const mpz_t val, Word kind = 0) {
    int n = Len(v);
    // A zero must have header 0 whatever kind was passed, so callers can ask for a real without
    // treating a vanished result specially.
    if (mpz_sgn(val) == 0) {
      if (v[0] == 0) return ::testing::AssertionSuccess();
      return ::testing::AssertionFailure() << "expected header 0, got " << std::hex << v[0];
    }
    if (n == 0 || v[n] == 0) return ::testing::AssertionFailure() << "not normalised";
    if (KindOf(v) != kind) return ::testing::AssertionFailure() << "kind " << std::hex << v[0];
    mpz_t t;
    mpz_init(t);
    mpz_import(t, n, -1, 2, 0, 0, v + 1);
    if (IsNeg(v)) mpz_neg(t, t);
    bool ok = mpz_cmp(t, val) == 0;
    // The strings are built only on a mismatch, and before t is cleared. GMP allocates them, so
    // they are freed by hand once the message has copied their leading digits.
    char* want = ok ? nullptr : mpz_get_str(nullptr, 16, val);
    char* got = ok ? nullptr : mpz_get_str(nullptr, 16, t);
    mpz_clear(t);
    if (ok) return ::testing::AssertionSuccess();
    auto f = ::testing::AssertionFailure() << "want " << std::string(want).substr(0, 80)
                                           << "... got " << std::string(got).substr(0, 80);
    free(want);
    free(got);
    return f;
  }
  static bool Fits(const mpz_t v) { return Words(v) <= kMaxWords; }
};

TEST_P(Gmp, AddSubEveryLength) {
  for (int la = 0; la <= kMaxWords; ++la) {
    for (int rep = 0; rep < 2; ++rep) {
      int lb = rep ? la : int(Rand(kMaxWords + 1));
      Random(x, la);
      Random(y, lb);
      // y becomes -x plus 0, 1 or 2, so the sum collapses to at most 2 while the difference is
      // about 2x. The comma keeps both calls under the condition.
      if (rep && Rand(2)) mpz_neg(y, x), mpz_add_ui(y, y, Rand(3));  // near cancellation
      // The step above can lengthen y: with x = -(65536^540 - 1), adding 1 to its negation gives
      // 65536^540, which needs 541 words.
      if (Words(y) > kMaxWords) continue;
      for (int op = 0; op < 2; ++op) {
        Slot a, b;
        Put(*a, x);
        Put(*b, y);
        op ? mpz_sub(z, x, y) : mpz_add(z, x, y);
        auto err = Raised([&] { op ? ki::Sub(*a, *b) : ki::Add(*a, *b); });
        if (!Fits(z)) {
          EXPECT_EQ(err, Msg::TooLarge) << la << " " << lb;
        } else {
          ASSERT_FALSE(err) << la << " " << lb;
          ASSERT_TRUE(Same(*a, z)) << la << (op ? " - " : " + ") << lb;
        }
      }
    }
  }
}

TEST_P(Gmp, CompareEveryLength) {
  for (int la = 0; la <= kMaxWords; ++la) {
    Random(x, la);
    // Half of the pairs differ by at most one, so the comparison often has to go down to the
    // lowest word or find equality.
    if (Rand(2))
      mpz_set(y, x), AddSi(y, long(Rand(3)) - 1);
    else
      Random(y, Rand(2) ? la : int(Rand(kMaxWords + 1)));
    if (!Fits(y)) continue;
    Slot a, b;
    Put(*a, x);
    Put(*b, y);
    int c = mpz_cmp(x, y), cm = mpz_cmpabs(x, y);
    // GMP promises only the sign of its result, so it is reduced to -1, 0 or 1, the exact values
    // the kernel must return.
    EXPECT_EQ(ki::Cmp(*a, *b), (c > 0) - (c < 0)) << la;
    EXPECT_EQ(ki::CmpMag(*a, *b), (cm > 0) - (cm < 0)) << la;
  }
}

TEST_P(Gmp, MulEveryLength) {
  for (int la = 0; la <= kMaxWords; ++la) {
    for (int rep = 0; rep < 3; ++rep) {
      // Sums up to 542: the last must fail before any work.
      int maxb = kMaxWords + 2 - la;
      // The three rounds take any length up to the limit, then length sums of 540 to 542, then
      // equal lengths where these fit.
      int lb = rep == 0 ? int(Rand(maxb + 1)) : rep == 1 ? maxb - int(Rand(3)) : std::min(la, maxb);
      if (lb < 0 || lb > kMaxWords) continue;
      Random(x, la);
      Random(y, lb);
      Slot a, b;
      Put(*a, x);
      Put(*b, y);
      mpz_mul(z, x, y);
      auto err = Raised([&] { ki::Mul(*a, *b, 4); });
      // A zero factor gives zero and meets no length limit. Otherwise a length sum of 542 always
      // fails, and a sum of 541 fails only if the product really fills 541 words.
      if (la && lb && (la + lb > kMaxWords + 1 || !Fits(z))) {
        EXPECT_EQ(err, Msg::TooLarge) << la << " * " << lb;
      } else {
        ASSERT_FALSE(err) << la << " * " << lb;
        ASSERT_TRUE(Same(*a, z)) << la << " * " << lb;
      }
    }
  }
}

TEST_P(Gmp, MulLimits) {
  Slot a, b;
  // (65536^270 - 1)^2 has 540 words.
  mpz_set_ui(x, 0);
  mpz_setbit(x, 270 * 16);
  mpz_sub_ui(x, x, 1);
  Put(*a, x);
  Put(*b, x);
  ki::Mul(*a, *b, 4);
  mpz_mul(z, x, x);
  EXPECT_TRUE(Same(*a, z));
  Put(*a, x);
  ki::Sqr(*a, 4);
  EXPECT_TRUE(Same(*a, z));
  // 271 + 271 = 542 words fails even with a small product of 2^(270*16) * 1...
  mpz_set_ui(x, 0);
  // x = 65536^270 has 271 words, and its square 65536^540 needs 541.
  mpz_setbit(x, 270 * 16);
  Put(*a, x);
  Put(*b, x);
  EXPECT_EQ(Raised([&] { ki::Mul(*a, *b, 4); }), Msg::TooLarge);
  Put(*a, x);
  EXPECT_EQ(Raised([&] { ki::Sqr(*a, 4); }), Msg::TooLarge);
  // ...while 270 + 271 = 541 words giving 541 words fails only at the end,
  // and giving 540 words succeeds.
  mpz_set_ui(y, 0);
  mpz_setbit(y, 269 * 16);
  Put(*a, x);
  Put(*b, y);
  // 65536^270 * 65536^269 = 65536^539, which has exactly 540 words although the lengths add up to
  // 541.
  ki::Mul(*a, *b, 4);
  mpz_mul(z, x, y);
  EXPECT_TRUE(Same(*a, z));
  mpz_setbit(y, 270 * 16 - 1);
  // With the top bit of both top words set, the product is at least 2^(4335 + 4319) = 2^8654,
  // beyond the 8640 bits of 540 words.
  mpz_setbit(x, 271 * 16 - 1);
  Put(*a, x);
  Put(*b, y);
  EXPECT_EQ(Raised([&] { ki::Mul(*a, *b, 4); }), Msg::TooLarge);
}

TEST_P(Gmp, RealMulRescales) {
  for (int point : {2, 4, 9, 100}) {
    for (int la = 0; la <= kMaxWords; la += 1 + int(Rand(9))) {
      int lb = int(Rand(kMaxWords + 2 - la));
      Random(x, la);
      Random(y, lb);
      bool rb = Rand(3) != 0;
      Slot a, b;
      Put(*a, x, kKindReal);
      Put(*b, y, rb ? kKindReal : 0);
      mpz_mul(w, x, y);
      // Rescaling truncates toward zero, so negative products are cut by magnitude. With an
      // integer factor the product already has the right scale.
      rb ? mpz_tdiv_q_2exp(z, w, 16 * point) : mpz_set(z, w);
      auto err = Raised([&] { ki::Mul(*a, *b, point); });
      // The limit applies to the full product w, not to the rescaled z: with point 100, a product
      // of 541 words fails although 441 would remain.
      if (la && lb && !Fits(w)) {
        EXPECT_EQ(err, Msg::TooLarge) << la << " * " << lb;
      } else {
        ASSERT_FALSE(err) << la << " * " << lb;
        ASSERT_TRUE(Same(*a, z, kKindReal)) << point << ": " << la << " * " << lb;
      }
    }
  }
}

TEST_P(Gmp, SqrEveryLength) {
  for (int la = 0; la <= 272; ++la) {
    for (int real = 0; real < 2; ++real) {
      Random(x, la);
      Slot a;
      Put(*a, x, real ? kKindReal : 0);
      mpz_mul(w, x, x);
      real ? mpz_tdiv_q_2exp(z, w, 16 * 5) : mpz_set(z, w);
      auto err = Raised([&] { ki::Sqr(*a, 5); });
      if (2 * la > kMaxWords) {
        EXPECT_EQ(err, Msg::TooLarge) << la;
      } else {
        ASSERT_FALSE(err) << la;
        ASSERT_TRUE(Same(*a, z, real ? kKindReal : 0)) << la;
      }
    }
  }
}

// A product of equal magnitudes is taken as a square: both signs, a real
// with a real (rescaled) or with an integer (not), a value with itself, and
// the length limits of a product.
TEST_P(Gmp, MulOfEqualMagnitudes) {
  for (int la = 1; la <= 272; ++la) {
    Random(x, la);
    mpz_mul(w, x, x);
    for (int kinds = 0; kinds < 3; ++kinds) {  // int*int, real*real, real*int
      // In the mixed case a is the real one, so the expected kind of the result is that of a in
      // all three cases.
      const Word ka = kinds ? kKindReal : 0, kb = kinds == 1 ? kKindReal : 0;
      for (int neg = 0; neg < 2; ++neg) {
        Slot a, b;
        Put(*a, x, ka);
        mpz_neg(y, x);
        Put(*b, neg ? y : x, kb);
        kinds == 1 ? mpz_tdiv_q_2exp(z, w, 16 * 7) : mpz_set(z, w);  // w = x^2 >= 0
        if (neg) mpz_neg(z, z);
        auto err = Raised([&] { ki::Mul(*a, *b, 7); });
        if (2 * la > kMaxWords + 1) {
          EXPECT_EQ(err, Msg::TooLarge) << la;
        } else {
          ASSERT_FALSE(err) << la;
          ASSERT_TRUE(Same(*a, z, ka)) << la << " kinds " << kinds << " neg " << neg;
        }
      }
    }
    Slot a;
    Put(*a, x);
    // Both arguments are the same slot, so the result overwrites the very words being multiplied.
    auto err = Raised([&] { ki::Mul(*a, *a, 4); });
    if (2 * la > kMaxWords + 1) {
      EXPECT_EQ(err, Msg::TooLarge) << la;
    } else {
      ASSERT_FALSE(err) << la;
      ASSERT_TRUE(Same(*a, w)) << la << " times itself";
    }
  }
}

// Operands of one to four words beside long ones: the products and
// quotients that work on the long image's words in place, the same-length
// sums whose carry reaches the slot's spare words, and a value combined with
// itself.
TEST_P(Gmp, ShortOperandsAndSelfOnImagesInPlace) {
  for (int la = 1; la <= kMaxWords; ++la) {
    for (int lb = 1; lb <= 4; ++lb) {
      Random(x, la);
      Random(y, lb);
      // The result always lands in a, so swapping makes the long operand sit once in the
      // destination and once in the other slot.
      for (int swap = 0; swap < 2; ++swap) {
        Slot a, b;
        Put(*a, swap ? y : x);
        Put(*b, swap ? x : y);
        mpz_mul(z, x, y);
        auto err = Raised([&] { ki::Mul(*a, *b, 4); });
        if (!Fits(z)) {
          EXPECT_EQ(err, Msg::TooLarge) << la << " * " << lb;
        } else {
          ASSERT_FALSE(err) << la << " * " << lb;
          ASSERT_TRUE(Same(*a, z)) << la << " * " << lb << (swap ? " swapped" : "");
        }
      }
      Slot a, b, r;
      Put(*a, x);
      Put(*b, y);
      mpz_abs(w, y);
      // Dividing by |y| gives a remainder in 0..|y|-1 whatever the signs. Subtracting it makes the
      // division by y exact, as divexact requires: -7 and 2 give r = 1 and (-7 - 1) / 2 = -4.
      mpz_fdiv_r(z, x, w);
      mpz_sub(w, x, z);
      mpz_divexact(w, w, y);
      ki::IntDiv(*a, *b, *r);
      ASSERT_TRUE(Same(*a, w)) << la << " \\ " << lb;
      ASSERT_TRUE(Same(*r, z)) << la << " \\ " << lb;
    }
    Slot a;
    Put(*a, x);
    mpz_add(z, x, x);
    auto err = Raised([&] { ki::Add(*a, *a); });
    if (Fits(z)) {
      ASSERT_FALSE(err) << la;
      ASSERT_TRUE(Same(*a, z)) << la << " doubled";
    }
    Put(*a, x);
    ki::Sub(*a, *a);
    ASSERT_TRUE(IsZero(*a)) << la;
  }
}

TEST_P(Gmp, IntDivEveryLength) {
  for (int la = 0; la <= kMaxWords; ++la) {
    for (int rep = 0; rep < 4; ++rep) {
      int lb = rep == 0 ? (la % 5 ? 1 + int(Rand(kMaxWords)) : 1)  // one-word divisors too
               : rep == 1 ? std::max(1, la - int(Rand(4))) : 1 + int(Rand(la + 2));
      // The last two rounds can ask for up to la + 2 words, which is more than a slot may hold
      // when la is near the maximum.
      lb = std::min(lb, kMaxWords);
      Random(x, la);
      Random(y, lb);
      if (rep == 3 && la >= lb) {  // a near multiple of b: remainders at 0 and |b|-1
        Random(w, la - lb + 1);
        mpz_mul(x, y, w);
        AddSi(x, long(Rand(3)) - 1);
        // y * w has la or la + 1 words, so near the maximum it may not fit.
        if (!Fits(x)) continue;
      }
      Slot a, b, r;
      Put(*a, x);
      Put(*b, y);
      mpz_abs(w, y);
      mpz_fdiv_r(z, x, w);  // 0 <= r < |b|
      mpz_sub(w, x, z);
      mpz_divexact(w, w, y);
      ki::IntDiv(*a, *b, *r);
      ASSERT_TRUE(Same(*a, w)) << la << " \\ " << lb;
      ASSERT_TRUE(Same(*r, z)) << la << " \\ " << lb;
      // The remainder-only reduction agrees on magnitudes.
      Put(*r, x);
      // This reduces r in place and ignores both signs, unlike the remainder of IntDiv: for -7 and
      // 3 it leaves 1, where IntDiv gives 2.
      ki::RemOnly(*r, *b);
      mpz_abs(w, y);
      mpz_abs(z, x);
      mpz_mod(z, z, w);
      ASSERT_TRUE(Same(*r, z)) << la << " mod " << lb;
    }
  }
}

TEST_P(Gmp, DivisorsThatOvershootTrialQuotients) {
  // Divisors whose top digits are all ones or a lone top bit, against
  // dividends just below multiples of them.
  for (int lb = 3; lb <= 270; lb += 3) {
    for (int shape = 0; shape < 4; ++shape) {
      mpz_set_ui(y, 0);
      switch (shape) {
        case 0:  // 0x8000 0000 ... 0001
          mpz_setbit(y, lb * 16 - 1);
          mpz_setbit(y, 0);
          break;
        case 1:  // all ones in the top 64 bits, then zeros
          mpz_setbit(y, lb * 16);
          mpz_sub_ui(y, y, 1);
          // Shifting down and back up clears everything below the top four words. At lb = 3 there
          // is nothing to clear, and all 48 bits stay set.
          mpz_tdiv_q_2exp(y, y, std::max(0, lb - 4) * 16);
          mpz_mul_2exp(y, y, std::max(0, lb - 4) * 16);
          break;
        case 2:  // 0x8000 0000 ffff ... ffff
          mpz_setbit(y, lb * 16 - 1);
          mpz_setbit(w, 0);
          mpz_set_ui(w, 0);
          mpz_setbit(w, (lb - 3) * 16);
          // The ones fill the lb - 3 low words; at lb = 3 this is 0 and y stays a lone top bit.
          mpz_sub_ui(w, w, 1);
          mpz_add(y, y, w);
          break;
        default:
          mpz_rrandomb(y, rs, lb * 16);
          break;
      }
      // lb + lq is at most 540 words, so y * w always fits.
      int lq = 1 + int(Rand(kMaxWords - lb));
      mpz_set_ui(w, 0);
      mpz_setbit(w, lq * 16);
      mpz_sub_ui(w, w, 1 + Rand(2));
      mpz_mul(x, y, w);
      // x = y * w - 1 = y * (w - 1) + (y - 1), so the true quotient is w - 1 and the remainder is
      // the largest possible. A trial quotient one too high is easily reached.
      mpz_sub_ui(x, x, 1);
      if (Rand(2)) {  // y * 2^(64k) - 1: leading digits equal to the divisor's
        mpz_setbit(y, 0);
        // The factor adds 4k words with k at most (540 - lb) / 4, so x still fits. The quotient is
        // then 2^(64k) - 1, again with remainder y - 1.
        mpz_mul_2exp(x, y, 64 * (1 + Rand((kMaxWords - lb) / 4)));
        mpz_sub_ui(x, x, 1);
      }
      if (!Fits(x)) continue;
      Slot a, b, r;
      Put(*a, x);
      Put(*b, y);
      ASSERT_FALSE(Raised([&] { ki::IntDiv(*a, *b, *r); })) << lb << " shape " << shape << " q " << lq;
      // y is positive in every shape, so floor division agrees with the Euclidean result.
      mpz_fdiv_qr(w, z, x, y);
      ASSERT_TRUE(Same(*a, w)) << lb << " shape " << shape;
      ASSERT_TRUE(Same(*r, z)) << lb << " shape " << shape;
    }
  }
}

TEST_P(Gmp, RealDivScales) {
  for (int point : {2, 4, 13}) {
    for (int la = 0; la <= kMaxWords; la += 1 + int(Rand(7))) {
      int lb = 1 + int(Rand(kMaxWords));
      bool ra = Rand(2), rb = Rand(2);
      Random(x, la);
      Random(y, lb);
      Slot a, b, r;
      Put(*a, x, ra ? kKindReal : 0);
      Put(*b, y, rb ? kKindReal : 0);
      // The quotient must carry the scale once. An integer dividend lacks it, and a real divisor
      // cancels one more, so real by real shifts by point, integer by real by 2 * point, and real
      // by integer not at all.
      int shift = (ra ? 0 : point) + (rb ? point : 0);
      mpz_mul_2exp(w, x, 16 * shift);
      mpz_tdiv_q(z, w, y);
      auto err = Raised([&] { ki::RealDiv(*a, *b, point, *r); });
      // The lengthened dividend has to fit, even when a long divisor would make the quotient
      // short.
      if (la && la + shift > kMaxWords) {
        EXPECT_EQ(err, Msg::TooLarge) << la;
        continue;
      }
      ASSERT_FALSE(err) << la << " / " << lb;
      ASSERT_TRUE(Same(*a, z, kKindReal)) << point << ": " << la << " / " << lb;
      // Real division hands back no remainder; the slot passed for it must end as zero.
      EXPECT_EQ((*r)[0], 0);
    }
  }
}

TEST_P(Gmp, WordOperations) {
  const Word divisors[] = {1, 2, 3, 10, 10000, 0x8000, 0xFFFF};
  for (int la = 0; la <= kMaxWords; ++la) {
    Random(x, la);
    // Both choices exclude zero, which is not a valid divisor.
    Word d = Rand(2) ? divisors[Rand(7)] : Word(1 + Rand(0xFFFF));
    Slot a;
    // DivWord: magnitude divided, sign kept (zero quotient clears it).
    Put(*a, x, la % 3 == 0 ? kKindReal : 0);
    Word r = ki::DivWord(*a, d);
    mpz_tdiv_qr_ui(z, w, x, d);
    ASSERT_TRUE(Same(*a, z, la % 3 == 0 ? kKindReal : 0)) << la << " / " << d;
    // GMP gives the remainder the sign of x, but mpz_get_ui reads its magnitude, which is what
    // DivWord returns: -7 by 3 leaves quotient -2 and returns 1.
    ASSERT_EQ(r, Word(mpz_get_ui(w))) << la;
    // ResWord: Euclidean residue.
    Put(*a, x);
    ASSERT_EQ(ki::ResWord(*a, d), Word(mpz_fdiv_ui(x, d))) << la;
    // AddWord / SubWord, including carries off the top.
    Word v = Rand(2) ? Word(Rand(0x10000)) : Word(0xFFFF);
    for (int op = 0; op < 2; ++op) {
      Put(*a, x);
      op ? mpz_sub_ui(z, x, v) : mpz_add_ui(z, x, v);
      auto err = Raised([&] { op ? ki::SubWord(*a, v) : ki::AddWord(*a, v); });
      if (!Fits(z)) {
        EXPECT_EQ(err, Msg::TooLarge);
      } else {
        ASSERT_FALSE(err);
        ASSERT_TRUE(Same(*a, z)) << la << (op ? " - " : " + ") << v;
      }
    }
  }
}

TEST_P(Gmp, ShiftsEveryLength) {
  for (int la = 0; la <= kMaxWords; ++la) {
    for (int rep = 0; rep < 3; ++rep) {
      Random(x, la);
      // The rounds cover wide shifts in both directions, shifts within one word, and left shifts
      // that land within 16 bits of the length limit.
      int32_t n = rep == 0 ? int32_t(Rand(9000)) - 4500 : rep == 1 ? int32_t(Rand(33)) - 16 : int32_t((kMaxWords - la) * 16 + Rand(32)) - 16;
      Slot a;
      Put(*a, x, rep == 1 ? kKindReal : 0);
      n >= 0 ? mpz_mul_2exp(z, x, n) : mpz_tdiv_q_2exp(z, x, -n);
      auto err = Raised([&] { ki::Shift(*a, n); });
      if (!Fits(z)) {
        EXPECT_EQ(err, Msg::TooLarge) << la << " << " << n;
      } else {
        ASSERT_FALSE(err) << la << " << " << n;
        ASSERT_TRUE(Same(*a, z, rep == 1 ? kKindReal : 0)) << la << " << " << n;
      }
    }
  }
}

TEST_P(Gmp, ShiftLimits) {
  Slot a;
  mpz_set_ui(x, 1);
  Put(*a, x);
  // Moving bit 0 up by 8639 places puts it at the top of word 540; one more place must fail, as
  // checked below.
  ki::Shift(*a, kMaxWords * 16 - 1);
  EXPECT_EQ(Len(*a), kMaxWords);
  EXPECT_EQ((*a)[kMaxWords], 0x8000);
  ki::Shift(*a, -(kMaxWords * 16 - 1));
  EXPECT_TRUE(Same(*a, x));
  EXPECT_EQ(Raised([&] { ki::Shift(*a, kMaxWords * 16); }), Msg::TooLarge);
  Put(*a, x);
  // A count cut to 16 bits would read as 0 and leave the value unchanged instead of failing.
  EXPECT_EQ(Raised([&] { ki::Shift(*a, 0x10000); }), Msg::TooLarge);
  mpz_set_si(x, -12345);
  Put(*a, x);
  ki::Shift(*a, -0x10000);
  EXPECT_EQ((*a)[0], 0);
  Put(*a, x);
  // The negation of INT32_MIN does not fit in int32_t, so the kernel cannot simply flip the sign
  // of the count.
  ki::Shift(*a, INT32_MIN);
  EXPECT_EQ((*a)[0], 0);
}

TEST_P(Gmp, GcdEveryLength) {
  for (int la = 0; la <= kMaxWords; ++la) {
    int lb = Rand(2) ? la : int(Rand(kMaxWords + 1));
    Random(x, la);
    Random(y, lb);
    if (la > 1 && lb > 1 && Rand(2)) {  // a shared factor of lg words
      // lg stays below both lengths, so each cofactor keeps at least one word and neither product
      // is zero.
      int lg = 1 + int(Rand(std::min(la, lb) - 1));
      Random(w, lg, false);
      Random(x, la - lg);
      Random(y, lb - lg);
      mpz_mul(x, x, w);
      mpz_mul(y, y, w);
    }
    if (!Fits(y)) continue;
    Slot a, b, g;
    Put(*a, x);
    Put(*b, y);
    ki::Gcd(*g, *a, *b);
    mpz_gcd(z, x, y);
    ASSERT_TRUE(Same(*g, z)) << la << " " << lb;
  }
  // Consecutive Fibonacci numbers: the longest quotient sequence.
  Slot a, b, g;
  // Sets x and y to F(12400) and F(12399), close to the maximum length. Nearly every quotient in
  // Euclid's algorithm is 1 here, so each division removes as little as possible.
  mpz_fib2_ui(x, y, 12400);
  ASSERT_TRUE(Fits(x));
  Put(*a, x);
  Put(*b, y);
  ki::Gcd(*g, *a, *b);
  mpz_set_ui(z, 1);
  EXPECT_TRUE(Same(*g, z));
}

INSTANTIATE_TEST_SUITE_P(Kernel, Gmp, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Asm" : "Portable"; });

#endif  // KX_HAVE_GMP

}  // namespace
}  // namespace kx
