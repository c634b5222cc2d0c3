// Differential tests against GMP: rationals against mpq, reals against exact
// truncated values computed from integers, decimal text against mpz_get_str.
#include "num_support.h"

#ifdef KX_HAVE_GMP

namespace kx::numtest {
namespace {

// RAII holders for the oracle values.
struct Z {
  mpz_t v;
  Z() { mpz_init(v); }
  ~Z() { mpz_clear(v); }
  operator mpz_ptr() { return v; }
  mpz_ptr operator->() { return v; }  // for the macros (mpz_sgn)
};
// Numerator and denominator may be written separately through mpq_numref and mpq_denref;
// mpq_canonicalize must follow before GMP does arithmetic on the value.
struct QQ {
  mpq_t v;
  QQ() { mpq_init(v); }
  ~QQ() { mpq_clear(v); }
  operator mpq_ptr() { return v; }
  mpq_ptr operator->() { return v; }  // for mpq_numref, mpq_denref
};

class DiffTest : public NumTest {
 protected:
  // The fixed seed makes failures repeatable. GoogleTest builds a new fixture for each test, so
  // every test starts from the same sequence.
  std::mt19937_64 rng{20261220};
  // Picks a length in words: a quarter of the draws give 1 to 3, a quarter the top three lengths,
  // the rest 1 to `max`. It needs `max` of at least 3 to stay positive.
  int Words(int max) {
    // Mostly small, sometimes near the maximum.
    int r = int(rng() % 4);
    return r == 0 ? int(rng() % 3) + 1 : r == 1 ? max - int(rng() % 3) : 1 + int(rng() % max);
  }
  void RandomInt(mpz_t z, int max_words) {
    RandomMpz(z, Words(max_words), rng);
    if (rng() & 1) mpz_neg(z, z);
  }
  // Redraws until both parts are nonzero, so callers may divide by the result or invert it.
  void RandomRat(mpq_t q, int max_words) {
    do {
      RandomInt(mpq_numref(q), max_words);
      RandomMpz(mpq_denref(q), Words(max_words), rng);
    } while (mpz_sgn(mpq_numref(q)) == 0 || mpz_sgn(mpq_denref(q)) == 0);
    mpq_canonicalize(q);
  }
  Word* Push(const mpq_t q) {
    Word* v = Slot();
    FromMpq(v, q);
    return v;
  }
  // The same integer can be pushed as a real: its words are then read as a count of 65536^-point
  // units.
  Word* PushZ(const mpz_t z, Word kind = kKindInt) {
    Word* v = Slot();
    FromMpz(v, z, kind);
    return v;
  }
  // S = 65536^point.
  void Scale(mpz_t s) { mpz_ui_pow_ui(s, 2, 16 * g.num.point); }
};

// Both sides compute the exact result, and comparing raw words also proves that the fraction is
// reduced and the sign is in its place.
TEST_F(DiffTest, RationalOperatorsAgainstMpq) {
  const uint8_t toks[] = {tok::kPlus, tok::kMinus, tok::kTimes, tok::kRatDiv};
  for (int iter = 0; iter < 3000; ++iter) {
    calc::Reset();
    QQ a, b, want;
    // Operands small enough that no intermediate can pass 540 words.
    RandomRat(a, 60);
    RandomRat(b, 60);
    // An integer on one side covers the mixed cases, on the left for minus and on the right for
    // times.
    if (iter % 4 == 1) mpz_set_ui(mpq_denref(a), 1);
    if (iter % 4 == 2) mpz_set_ui(mpq_denref(b), 1);
    // Index 3 of the token table is the rational division, so equal operands must collapse to the
    // integer 1.
    if (iter % 16 == 3) mpq_set(b, a);
    if (iter % 16 == 5) mpq_neg(b, a);
    // The denominators may have been overwritten above, so both fractions are reduced again before
    // GMP uses them.
    mpq_canonicalize(a);
    mpq_canonicalize(b);
    uint8_t tok = toks[iter % 4];
    switch (tok) {
      case tok::kPlus: mpq_add(want, a, b); break;
      case tok::kMinus: mpq_sub(want, a, b); break;
      case tok::kTimes: mpq_mul(want, a, b); break;
      default: mpq_div(want, a, b); break;
    }
    Word* l = Push(a);
    Push(b);
    arith::Binary(tok);
    Word* w = Slot();
    FromMpq(w, want);
    ASSERT_EQ(Canonical(l), "") << iter;
    ASSERT_EQ(Image(l), Image(w)) << "iter " << iter << " tok " << int(tok);
  }
}

// Order answers 4 for less, 2 for greater and 1 for equal, so swapping the operands must exchange
// 2 and 4.
TEST_F(DiffTest, RationalOrderAgainstMpq) {
  for (int iter = 0; iter < 2000; ++iter) {
    calc::Reset();
    QQ a, b;
    if (iter % 2) {
      // Long numerator over a short denominator against the reverse: the
      // cross products pass 540 words and take the continued-fraction path.
      int big = 300 + int(rng() % 230), small = 1 + int(rng() % (536 - big));
      RandomMpz(mpq_numref(a), big, rng);
      RandomMpz(mpq_denref(a), small, rng);
      // With the reverse shape, two long parts of 300 words or more meet in one cross product.
      RandomMpz(mpq_numref(b), iter % 3 ? small : big, rng);
      RandomMpz(mpq_denref(b), iter % 3 ? big : small, rng);
      if (rng() & 1) mpq_neg(a, a);
      if (rng() & 1) mpq_neg(b, b);
    } else {
      RandomRat(a, 30);
      RandomRat(b, 30);
    }
    if (iter % 5 == 0) mpz_set_ui(mpq_denref(a), 1);
    if (iter % 7 == 0) {
      // Nearly equal: b = a + 1/(d*m).
      mpz_t m;
      mpz_init_set_ui(m, 3 + rng() % 60000);
      // For a = n/d this builds b = (n*m + 1) / (d*m), so the two differ only far down in the
      // expansion.
      mpz_mul(mpq_numref(b), mpq_numref(a), m);
      mpz_add_ui(mpq_numref(b), mpq_numref(b), 1);
      mpz_mul(mpq_denref(b), mpq_denref(a), m);
      mpz_clear(m);
    }
    // Applied last, so that equality wins over the adjustments above.
    if (iter % 11 == 0) mpq_set(b, a);
    mpq_canonicalize(a);
    mpq_canonicalize(b);
    Word* x = Push(a);
    Word* y = Push(b);
    // A marker value: comparing may divide internally, but the remainder a program can read must
    // survive.
    SetInt(calc::RemainderCell(), 12345);
    int c = mpq_cmp(a, b);
    int want = c < 0 ? 4 : c > 0 ? 2 : 1;
    ASSERT_EQ(arith::Order(x, y), want) << iter;
    ASSERT_EQ(arith::Order(y, x), c < 0 ? 2 : c > 0 ? 4 : 1) << iter;
    ASSERT_EQ(arith::Equal(x, y), c == 0) << iter;
    int64_t rem = 0;
    ASSERT_TRUE(GetInt64(calc::RemainderCell(), rem));
    ASSERT_EQ(rem, 12345) << "ordering changed the RemainderCell";
  }
}

TEST_F(DiffTest, RealOperatorsAgainstTruncatedIntegers) {
  const int points[] = {2, 3, 4, 7, 20, 100};
  for (int iter = 0; iter < 4000; ++iter) {
    calc::Reset();
    g.num.point = uint16_t(points[iter % 6]);
    int p = g.num.point;
    Z s, a, b, want, t;
    Scale(s);
    // a and b are raw magnitudes A (value A/S) or integers I.
    bool ra = iter % 3 != 0, rb = iter % 3 != 1;
    int lim = (540 - 2 * p) / 2;
    // An integer operand gets `p` words fewer, because bringing it to the common scale adds `p`
    // words. At p = 100 the limits are 170 words for a real and 70 for an integer.
    RandomInt(a, ra ? lim : lim - p);
    RandomInt(b, rb ? lim : lim - p);
    if (mpz_sgn(b) == 0) mpz_set_si(b, -7);
    // Opposite raw values make the sum of two reals vanish, which tests the collapse to zero.
    if (iter % 13 == 0) mpz_neg(b, a);
    // `a` may itself be 0, and its negation must not become a zero divisor.
    if (mpz_sgn(b) == 0) mpz_set_si(b, 3);
    // The exact operands on the common scale.
    Z as, bs;
    if (ra)
      mpz_set(as, a);
    else
      mpz_mul(as, a, s);
    if (rb)
      mpz_set(bs, b);
    else
      mpz_mul(bs, b, s);
    // Dividing by 3 first lets the operator change independently of the operand kinds, which
    // follow iter % 3.
    int op = (iter / 3) % 4;
    uint8_t tok = 0;
    switch (op) {
      case 0:
        tok = tok::kPlus;
        mpz_add(want, as, bs);
        break;
      case 1:
        tok = tok::kMinus;
        mpz_sub(want, as, bs);
        break;
      case 2:  // the product of two reals loses `point` words (toward zero)
        tok = tok::kTimes;
        mpz_mul(want, as, bs);
        // The product carries the scale twice and one factor is taken out again. At point 2, 0.5
        // is 2^31; 2^62 / 2^32 = 2^30 is 0.25.
        mpz_tdiv_q(want, want, s);
        break;
      default:  // real quotient truncated toward zero
        tok = tok::kDivide;
        // The scales of dividend and divisor cancel, so the dividend is multiplied by S once more
        // to keep `point` words of fraction.
        mpz_mul(t, as, s);
        mpz_tdiv_q(want, t, bs);
        break;
    }
    Word* l = PushZ(a, ra ? kKindReal : kKindInt);
    PushZ(b, rb ? kKindReal : kKindInt);
    arith::Binary(tok);
    Word* w = Slot();
    // Integer with integer stays an integer for + - *.
    bool int_result = !ra && !rb && tok != tok::kDivide;
    if (int_result) mpz_tdiv_q(want, want, s);
    FromMpz(w, want, int_result ? kKindInt : kKindReal);
    ASSERT_EQ(Canonical(l), "");
    ASSERT_EQ(Image(l), Image(w)) << "iter " << iter << " point " << p << " op " << op;
  }
}

// The oracle brings the integer to the scale of the real and compares two plain integers, so no
// precision is lost on either side.
TEST_F(DiffTest, IntegerAgainstRealOrderIsNumeric) {
  for (int iter = 0; iter < 3000; ++iter) {
    calc::Reset();
    g.num.point = uint16_t(2 + iter % 5);
    Z s, i, r, is;
    Scale(s);
    RandomInt(i, 4);
    if (iter % 4 == 0) mpz_set_ui(i, 0);
    RandomInt(r, 8);
    if (iter % 3 == 0) {
      mpz_mul(r, i, s);  // equal, or one unit away
      if (iter % 2) mpz_add_ui(r, r, 1);
      // Together with the line above, the real ends up 0, 1 or 2 units away from the integer, on
      // either side of it.
      if (iter % 5 == 0) mpz_sub_ui(r, r, 2);
    }
    // A real with no units is stored as the integer 0, so it would not be a real operand.
    if (mpz_sgn(r) == 0) mpz_set_ui(r, 1);
    mpz_mul(is, i, s);
    int c = mpz_cmp(is, r);
    Word* x = PushZ(i);
    Word* y = PushZ(r, kKindReal);
    ASSERT_EQ(arith::Order(x, y), c < 0 ? 4 : c > 0 ? 2 : 1) << iter;
    ASSERT_EQ(arith::Order(y, x), c < 0 ? 2 : c > 0 ? 4 : 1) << iter;
    ASSERT_EQ(arith::Equal(x, y), c == 0) << iter;
  }
}

TEST_F(DiffTest, RationalToRealAndMixedOperands) {
  for (int iter = 0; iter < 1500; ++iter) {
    calc::Reset();
    g.num.point = uint16_t(2 + iter % 9);
    Z s, want, t;
    Scale(s);
    QQ q;
    RandomRat(q, 40);
    // Gives integers a denominator, so that the conversion normally has a rational to work on.
    if (mpz_cmp_ui(mpq_denref(q), 1) == 0) mpz_set_ui(mpq_denref(q), 7);
    mpq_canonicalize(q);
    Word* v = Push(q);
    arith::ToReal(v);
    mpz_mul(t, mpq_numref(q), s);
    mpz_tdiv_q(want, t, mpq_denref(q));
    // The expected words live outside the CalcStack because they are used again after the next
    // Reset.
    std::vector<Word> w(kSlotWords);
    FromMpz(w.data(), want, kKindReal);
    ASSERT_EQ(Image(v), Image(w.data())) << iter;
    // The same truncated value is what a rational meets a real with.
    calc::Reset();
    Word* l = Push(q);
    Word* r = Slot();
    Z one;
    // Multiplying by 1.0 adds the scale and removes it again, so the product shows the converted
    // rational unchanged.
    mpz_set(one, s);  // the real 1.0
    FromMpz(r, one, kKindReal);
    arith::Mul(l, r);
    ASSERT_EQ(Image(l), Image(w.data())) << iter;
  }
}

TEST_F(DiffTest, IntegerAndRationalPowers) {
  for (int iter = 0; iter < 600; ++iter) {
    calc::Reset();
    QQ base, want;
    RandomRat(base, 6);
    if (iter % 2) mpz_set_ui(mpq_denref(base), 1);
    mpq_canonicalize(base);
    long e = long(rng() % 60) + 1;
    size_t bits = mpz_sizeinbase(mpq_numref(base), 2) + mpz_sizeinbase(mpq_denref(base), 2);
    // Keeps the result small: with 192 bits in the base, the exponent is cut to 4000 / 192 + 1 =
    // 21, about 4032 bits and far below the 8640 of the longest number.
    if (bits * size_t(e) > 4000) e = long(4000 / bits) + 1;
    bool neg = iter % 3 == 0;
    mpz_pow_ui(mpq_numref(want), mpq_numref(base), (unsigned long)e);
    mpz_pow_ui(mpq_denref(want), mpq_denref(base), (unsigned long)e);
    // RandomRat never returns 0, so the inverse exists.
    if (neg) mpq_inv(want, want);
    mpq_canonicalize(want);
    Word* l = Push(base);
    Int(neg ? -e : e);
    arith::Pow();
    Word* w = Slot();
    FromMpq(w, want);
    ASSERT_EQ(Canonical(l), "");
    ASSERT_EQ(Image(l), Image(w)) << iter << " e " << e;
  }
}

TEST_F(DiffTest, GaussianIntegersAgainstMpz) {
  for (int iter = 0; iter < 1500; ++iter) {
    calc::Reset();
    Z a, b, c, d;
    RandomInt(a, 30);
    RandomInt(b, 30);
    // A nonzero imaginary part keeps the operand complex; the same guard on `d` also keeps the
    // divisor away from zero.
    if (mpz_sgn(b) == 0) mpz_set_ui(b, 5);
    RandomInt(c, 30);
    RandomInt(d, 30);
    if (mpz_sgn(d) == 0) mpz_set_si(d, -3);
    // Pushes re + im*#i as one entry. The imaginary part is built in a second slot, merged by Add
    // and popped.
    auto push_c = [&](mpz_t re, mpz_t im) {
      Word* v = PushZ(re);
      Word* i = Slot();
      FromMpz(i, im);
      MakeImaginary(i);
      arith::Add(v, i);
      calc::Pop();
      return v;
    };
    // Product.
    Z re, im, t;
    mpz_mul(re, a, c);
    mpz_submul(re, b, d);
    mpz_mul(im, a, d);
    mpz_addmul(im, b, c);
    Word* l = push_c(a, b);
    push_c(c, d);
    arith::Mul();
    Word* w = push_c(re, im);
    // When the imaginary parts cancel, the product must be a plain integer, so the expected value
    // is replaced by one.
    if (mpz_sgn(im) == 0) {
      calc::Pop();
      w = PushZ(re);
    }
    ASSERT_EQ(Image(l), Image(w)) << iter;
    // Quotient: real parts, each the truncated exact quotient.
    calc::Reset();
    Z s, den, qr, qi;
    Scale(s);
    mpz_mul(den, c, c);
    mpz_addmul(den, d, d);
    // The real part is (ac + bd) / (c^2 + d^2) and the imaginary one (bc - ad) over the same
    // divisor. For (1+2#i) / (1+#i) that is 3/2 and 1/2. Scaling by S before the single division
    // means each part is truncated only once.
    mpz_mul(t, a, c);
    mpz_addmul(t, b, d);
    mpz_mul(t, t, s);
    mpz_tdiv_q(qr, t, den);
    mpz_mul(t, b, c);
    mpz_submul(t, a, d);
    mpz_mul(t, t, s);
    mpz_tdiv_q(qi, t, den);
    l = push_c(a, b);
    push_c(c, d);
    arith::Div();
    std::vector<Word> want(kSlotWords);
    Word* wr = Slot();
    Word* wi = Slot();
    FromMpz(wr, qr, kKindReal);
    FromMpz(wi, qi, kKindReal);
    MakeComplex(want.data(), wr, wi);
    ASSERT_EQ(Image(l), Image(want.data())) << iter;
    // Gaussian \ and @ by an integer m: Euclidean on each part.
    calc::Reset();
    Z m, rr, ri;
    RandomInt(m, 3);
    if (mpz_sgn(m) == 0) mpz_set_si(m, -9);
    // mpz_mod is never negative, whatever the sign of `m`, which matches the Euclidean rule of the
    // operators. For -7 and 2 it gives 1, and the quotient is (-7 - 1) / 2 = -4.
    mpz_mod(rr, a, m);
    mpz_mod(ri, b, m);
    mpz_sub(qr, a, rr);
    // Exact division is allowed because the remainder has just been subtracted.
    mpz_divexact(qr, qr, m);
    mpz_sub(qi, b, ri);
    mpz_divexact(qi, qi, m);
    l = push_c(a, b);
    PushZ(m);
    arith::IntDiv();
    Word* wq = Slot();
    Word* tq = Slot();
    Word* ti = Slot();
    FromMpz(tq, qr);
    FromMpz(ti, qi);
    MakeComplex(wq, tq, ti);
    ASSERT_EQ(Image(l), Image(wq)) << iter;
    // The slots of the expected quotient are reused for the expected remainder.
    FromMpz(tq, rr);
    FromMpz(ti, ri);
    MakeComplex(wq, tq, ti);
    ASSERT_EQ(Image(calc::RemainderCell()), Image(wq)) << iter;
  }
}

// Digits of |A| / S as printed: FractionDigits digits, truncated, one unit
// added when the last four are 9, trailing zeros dropped.
std::string OracleReal(const mpz_t a, int point, int digits) {
  Z abs, s, ip, fp, t, p10;
  mpz_abs(abs, a);
  mpz_ui_pow_ui(s, 2, 16 * unsigned(point));
  mpz_tdiv_qr(ip, fp, abs, s);
  std::string out = ZStr(ip, 10);
  // A real without a fraction still prints ".0", which tells it from an integer.
  if (mpz_sgn(fp) == 0) return out + ".0";
  mpz_ui_pow_ui(p10, 10, unsigned(digits));
  mpz_mul(t, fp, p10);
  mpz_tdiv_q(t, t, s);
  if (mpz_tdiv_ui(t, 10000) == 9999) {
    mpz_add_ui(t, t, 1);
    // The added unit can turn all nines into 10^digits; the fraction is then 0 and the integer
    // part grows by one.
    if (mpz_cmp(t, p10) == 0) {
      mpz_add_ui(ip, ip, 1);
      mpz_set_ui(t, 0);
    }
    out = ZStr(ip, 10);
  }
  std::string f = ZStr(t, 10);
  // The integer text of the fraction has lost its leading zeros. For 0.05 with 19 digits it has
  // only 18, and one zero is put back.
  f = std::string(size_t(digits) - f.size(), '0') + f;
  while (f.size() > 1 && f.back() == '0') f.pop_back();
  return out + "." + f;
}

TEST_F(DiffTest, PrintedRealsAgainstExactExpansions) {
  const int points[] = {2, 3, 4, 5, 8, 33, 200, 539};
  for (int iter = 0; iter < 1600; ++iter) {
    calc::Reset();
    int p = points[iter % 8];
    g.num.point = uint16_t(p);
    // School mode shortens the fraction, so the rule for trailing nines is tested at other digit
    // positions too.
    g.num.school = iter % 5 == 0;
    Z a;
    RandomInt(a, 540);
    if (iter % 7 == 0) {
      // Just below a power of ten: the carry runs into the integer digits.
      Z s, t;
      Scale(s);
      mpz_ui_pow_ui(t, 10, 1 + rng() % 30);
      mpz_mul(t, t, s);
      mpz_sub_ui(a, t, 1 + rng() % 3);
    }
    if (mpz_sgn(a) == 0) mpz_set_ui(a, 1);
    // The values near a power of ten can outgrow 540 words: at point 539 even 10^5 needs 8624 + 17
    // = 8641 bits.
    if (mpz_sizeinbase(a, 2) > 540 * 16) continue;
    Word* v = PushZ(a, kKindReal);
    std::string want = (mpz_sgn(a) < 0 ? "-" : " ") + OracleReal(a, p, convert::PrintedFractionDigits());
    ASSERT_EQ(Fmt(v), want) << "iter " << iter << " point " << p;
  }
}

// Checks printing and parsing for every length up to the maximum, with the parsers' results
// compared word by word.
TEST_F(DiffTest, IntegerTextBothWays) {
  for (int n = 0; n <= 540; ++n) {
    calc::Reset();
    Z a, back;
    RandomMpz(a, n, rng);
    if (n % 3 == 0) {
      // Powers of ten and one below them stress the digit groups.
      mpz_ui_pow_ui(a, 10, unsigned(n * 4.8));
      // For n = 3 this gives 10^14 - 1, a run of fourteen nines.
      if (n % 2) mpz_sub_ui(a, a, 1);
    }
    if (mpz_sizeinbase(a, 2) > 540 * 16) continue;
    Word* v = PushZ(a);
    std::string want = ZStr(a, 10);
    ASSERT_EQ(convert::IntegerDigits(v), want) << n;
    Word* w = Slot();
    convert::ParseDecimal(want, w);
    ASSERT_EQ(Image(w), Image(v)) << n;
    // Leading zeros must not leave zero words at the top of the parsed number.
    std::string padded = "000" + want;
    convert::ParseDecimal(padded, w);
    ASSERT_EQ(Image(w), Image(v)) << n;
    std::string hex = ZStr(a, 16);
    convert::ParseHex(hex, w);
    ASSERT_EQ(Image(w), Image(v)) << n;
  }
}

// ApplyFraction adds a decimal fraction to the integer in `v` and must cut it off exactly once, at
// the last of the `point` words.
TEST_F(DiffTest, DecimalFractionsAgainstExactFloor) {
  // Beyond 540 - point words the item is divided in pieces (points 500, 539).
  const int points[] = {2, 3, 4, 5, 9, 60, 300, 500, 539};
  for (int iter = 0; iter < 2700; ++iter) {
    calc::Reset();
    int p = points[iter % 9];
    g.num.point = uint16_t(p);
    int k = iter % 10 == 0 ? int(rng() % 1000) : int(rng() % 60);
    std::string digits;
    for (int i = 0; i < k; ++i) digits += char('0' + rng() % 10);
    if (iter % 9 == 0) digits = std::string(size_t(k), '9');
    if (iter % 11 == 0) digits = std::string(size_t(k), '0');
    Z ip, s, f, p10, want;
    // The integer part is limited to 540 - p words, since the fraction takes up the other `p`; at
    // point 539 one word remains.
    RandomMpz(ip, iter % 4 == 0 ? 0 : std::min(int(rng() % 4), 540 - p), rng);
    Scale(s);
    Word* v = PushZ(ip);
    Word* fr = Slot();
    // The leading 1 keeps the zeros at the start of a fraction: "05" is passed as 105 and stays
    // distinct from "5".
    convert::ParseDecimal("1" + digits, fr);
    convert::ApplyFraction(v, fr);
    // A = I*S + floor(D*S/10^k).
    if (k) mpz_set_str(f, digits.c_str(), 10);
    // Without digits the divisor is 10^0 = 1 and `f` is still the 0 from mpz_init, so only the
    // scaled integer part remains.
    mpz_ui_pow_ui(p10, 10, unsigned(k));
    mpz_mul(f, f, s);
    mpz_tdiv_q(f, f, p10);
    mpz_mul(want, ip, s);
    mpz_add(want, want, f);
    std::vector<Word> w(kSlotWords);
    FromMpz(w.data(), want, kKindReal);
    ASSERT_EQ(Image(v), Image(w.data())) << "iter " << iter << " point " << p << " k " << k;
  }
}

}  // namespace
}  // namespace kx::numtest

#endif
