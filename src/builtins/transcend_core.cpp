/*
 * Evaluates elementary functions on unsigned fixed-point numbers with p 16-bit fraction words. The
 * series-based ones shrink the argument with constants such as ln 2 or pi, sum a power series
 * using truncating products and divisions, then undo the reduction. Nat holds no sign, so signs
 * travel in separate bools and alternating series keep positive and negative terms in two sums.
 * Tan builds on SinCos, and the reductions read their constants through ConstRaw at the precision
 * each step needs.
 */
#include "builtins/transcend_core.h"

#include <utility>

#include "builtins/constants.h"
#include "builtins/short_product.h"
#include "num/value.h"
#include "base/errors.h"

namespace kx::tr {

namespace {

// Series term index: a 16-bit counter.
inline void Count(uint32_t& i, uint32_t step = 1) {
  i += step;
  if (i > 65535) Raise(Msg::NoConvergence);
}

// Top 16-bit word of a raw value with exactly p words (0 when shorter).
inline unsigned TopFrac(const Nat& x, int p) {
  // A value with a nonzero integer word also gives 0, so callers must already be below 1.
  return nat::WordLen(x) == p ? nat::WordAt(x, p - 1) : 0;
}

inline Nat Half(Nat x) {
  nat::ShiftRight(x, 1);
  return x;
}

inline void CheckLen(const Nat& x) {
  if (nat::WordLen(x) > kMaxWords) Raise(Msg::TooLarge);
}

// x <= ln 2 / 2 by the top fraction word (0x58B9) and no integer word.
inline bool AtMostHalfLn2(const Nat& x, int p) {
  // Lower words are ignored, so values just under 0x58BA/65536, slightly above ln 2 / 2, pass too.
  return nat::WordLen(x) <= p && (nat::WordLen(x) < p || nat::WordAt(x, p - 1) <= 0x58B9);
}

// sum of the sine (odd) or cosine (even) series at x < 1, raw at p.
Nat SinCosSeries(const Nat& x, bool cosine, int p) {
  Nat x2 = nat::FSqr(x, p);
  Nat t = cosine ? nat::One(p) : x;
  Nat pos = t, neg;
  uint32_t i = cosine ? 0 : 1;
  for (bool sub = true;; sub = !sub) {
    // Dividing t itself by two successive indices builds the factorial: the sine's first pass
    // divides x^3 by 2 and 3, the cosine's divides x^2 by 1 and 2.
    t = nat::FMulShort(t, x2, p);
    Count(i);
    nat::DivSmall(t, i);
    Count(i);
    nat::DivSmall(t, i);
    if (nat::IsZero(t)) break;
    nat::AddTo(sub ? neg : pos, t);
  }
  return nat::Sub(pos, neg);
}

// y - y^3/3 + y^5/5 - ..., y < 1.
Nat AtanSeries(const Nat& y, int p) {
  Nat y2 = nat::FSqr(y, p), pw = y, pos = y, neg;
  uint32_t i = 1;
  for (bool sub = true;; sub = !sub) {
    pw = nat::FMulShort(pw, y2, p);
    Count(i, 2);
    // The division works on a copy because pw must stay the bare power for the next term.
    Nat q = pw;
    nat::DivSmall(q, i);
    if (nat::IsZero(q)) break;
    nat::AddTo(sub ? neg : pos, q);
  }
  return nat::Sub(pos, neg);
}

// a - b for magnitudes, with the sign of the difference.
Nat Diff(const Nat& a, const Nat& b, bool& negative) {
  negative = nat::Cmp(a, b) < 0;
  return negative ? nat::Sub(b, a) : nat::Sub(a, b);
}

}  // namespace

Nat ConstRaw(int block, int q) {
  const uint16_t* w = constants::BlockWords(block);
  // Words are stored lowest first with the integer word last, so this takes the top q fraction
  // words plus that integer word; q must not exceed kFracWords.
  return nat::FromWords(w + constants::kFracWords - q, q + 1);
}

Nat Recip(const Nat& x, int p) {
  if (nat::IsZero(x)) Raise(Msg::DivByZero);
  return nat::FDiv(nat::One(p), x, p);
}

Nat Sqrt(const Nat& x, int p) {
  Nat t = x;
  // The extra p words survive the root as the scale: for p = 1, 4.0 is 0x40000, becomes 2^34, and
  // its root 2^17 is 2.0.
  nat::ShiftLeft(t, 16 * p);
  return nat::ISqrt(t);
}

Nat Exp(const Nat& x, bool neg, int p) {
  int iw = nat::WordLen(x) - p;  // integer words
  // Besides cutting off results that are too small or too large, this bound keeps the quotient k
  // near 8641 at most, so reading only q[0] below is enough.
  if (iw >= 2 || (iw == 1 && nat::WordAt(x, p) > 5988)) {
    if (neg) return {};
    Raise(Msg::TooLarge);
  }
  Nat y = x;
  uint32_t k = 0;
  bool flip = false;
  if (!AtMostHalfLn2(x, p)) {
    Nat ln2 = ConstRaw(constants::kLn2, p), q, r;
    nat::DivMod(x, ln2, &q, &r);
    k = q.empty() ? 0 : uint32_t(q[0]);
    if (AtMostHalfLn2(r, p)) {
      y = std::move(r);
    } else {
      // Rounds k up and works from the other side: 0.5 gives k = 1 and y = 0.1931, so e^0.5 = 2 /
      // e^0.1931 = 1.6487.
      ++k;
      y = nat::Sub(ln2, r);
      flip = true;
    }
  }
  Nat sum = nat::One(p), t = y;
  for (uint32_t i = 1; !nat::IsZero(t);) {
    nat::DivSmall(t, i);
    nat::AddTo(sum, t);
    t = nat::FMulShort(t, y, p);
    Count(i);
  }
  // Negating x and flipping the remainder each invert the sum, so together they cancel and no
  // reciprocal is taken.
  if (neg != flip) sum = Recip(sum, p);
  if (neg) nat::ShiftRight(sum, int(k));
  else nat::ShiftLeft(sum, int(k));
  CheckLen(sum);
  return sum;
}

Nat Log(const Nat& x0, int p, bool& neg) {
  if (nat::IsZero(x0)) Raise(Msg::BadParameter);  // log 0
  Nat x = x0;
  int k = 0;
  // Scales x into [1, 2) and counts the halvings in k. For 0.25 the word shift gives k = -16 and
  // 16384, then 14 halvings leave x = 1 and k = -2.
  int n = nat::WordLen(x);
  if (n > p + 1) {
    nat::ShiftRight(x, 16 * (n - p - 1));
    k += 16 * (n - p - 1);
  } else if (n <= p) {
    nat::ShiftLeft(x, 16 * (p + 1 - n));
    k -= 16 * (p + 1 - n);
  }
  while (nat::WordAt(x, p) >= 2) {
    nat::ShiftRight(x, 1);
    ++k;
  }
  // Uses log x = 2 (u + u^3/3 + u^5/5 + ...) with u = (x - 1)/(x + 1), which is below 1/3 here.
  Nat one = nat::One(p), den = x;
  nat::AddTo(den, one);
  Nat u = nat::FDiv(nat::Sub(x, one), den, p);
  Nat u2 = nat::FSqr(u, p), pw = u, sum = u;
  for (uint32_t i = 1;;) {
    pw = nat::FMulShort(pw, u2, p);
    Count(i, 2);
    Nat q = pw;
    nat::DivSmall(q, i);
    if (nat::IsZero(q)) break;
    nat::AddTo(sum, q);
  }
  nat::ShiftLeft(sum, 1);
  neg = false;
  if (k != 0) {
    // One extra fraction word absorbs the truncation error of ln 2 that the multiplication by k
    // enlarges.
    Nat l = ConstRaw(constants::kLn2, p + 1);
    nat::MulSmall(l, uint64_t(k < 0 ? -k : k));
    nat::ShiftRight(l, 16);
    if (k > 0) nat::AddTo(sum, l);
    else sum = Diff(sum, l, neg);
  }
  return sum;
}

Nat SinCos(const Nat& x0, bool neg, bool cosine, int p, bool& rneg) {
  rneg = cosine ? false : neg;
  bool cos_now = cosine;
  Nat x = x0;
  Nat pi;
  int m = nat::WordLen(x) - p;
  if (m > 0) {
    if (nat::WordLen(x) > 539 || p + 2 * m > 540) Raise(Msg::BadParameter);
    // The quotient can be about m words long and multiplies the error of pi, so pi and x both get
    // m more fraction words for the division.
    Nat pim = ConstRaw(constants::kPi, p + m);
    nat::ShiftLeft(x, 16 * m);
    Nat fill{1};
    nat::ShiftLeft(fill, 16 * m);
    nat::SubSmall(fill, 1);
    nat::AddTo(x, fill);  // m words of 0xFFFF below
    Nat q, r;
    nat::DivMod(x, pim, &q, &r);
    // Removing an odd multiple of pi negates both functions: sin 4 = -sin 0.8584.
    if (!q.empty() && (q[0] & 1)) rneg = !rneg;
    nat::ShiftRight(r, 16 * m);
    x = std::move(r);
    pi = ConstRaw(constants::kPi, p);
  }
  Nat one = nat::One(p);
  if (nat::Cmp(x, one) >= 0) {
    if (pi.empty()) pi = ConstRaw(constants::kPi, p);
    Nat h = Half(pi);
    if (nat::Cmp(x, h) >= 0) {
      // Shifts by pi/2, swapping the functions: cos 2 = -sin 0.4292.
      nat::SubFrom(x, h);
      if (cos_now) rneg = !rneg;  // a cosine became a sine
      cos_now = !cos_now;
    }
    if (nat::Cmp(x, one) >= 0) {
      Nat q4 = Half(h);
      nat::SubSmall(q4, 1);
      if (nat::Cmp(x, q4) >= 0) {
        Nat h2 = q4;
        nat::ShiftLeft(h2, 1);
        nat::AddSmall(h2, 1);
        bool dneg;
        // Reflects about pi/2, as in sin 1.2 = cos 0.3708. Rounding in h2 can make the difference
        // negative, which matters only for a sine because the cosine is even.
        x = Diff(h2, x, dneg);
        cos_now = !cos_now;
        if (dneg && !cos_now) rneg = !rneg;
      }
    }
  }
  if (nat::IsZero(x)) {
    // A zero result must not carry a minus sign.
    if (!cos_now) { rneg = false; return {}; }
    return one;
  }
  Nat r = SinCosSeries(x, cos_now, p);
  if (r.empty()) rneg = false;
  return r;
}

Nat Tan(const Nat& x0, bool neg, int p, bool& rneg) {
  rneg = neg;
  Nat x = x0, pi = ConstRaw(constants::kPi, p);
  if (nat::Cmp(x, pi) >= 0) x = nat::Mod(x, pi);
  if (nat::Cmp(x, Half(pi)) >= 0) {
    // When pi is odd in its last place, pi - x can land one unit past the halved pi, where the
    // cosine is negative; hence the sign comparison below.
    x = nat::Sub(pi, x);
    rneg = !rneg;
  }
  bool sn, cn;
  Nat s = SinCos(x, false, false, p, sn);
  Nat c = SinCos(x, false, true, p, cn);
  if (nat::IsZero(c)) Raise(Msg::DivByZero);
  if (sn != cn) rneg = !rneg;
  Nat t = nat::FDiv(s, c, p);
  if (t.empty()) rneg = false;
  return t;
}

Nat Atan(const Nat& x0, int p) {
  if (nat::IsZero(x0)) return {};
  Nat one = nat::One(p);
  int c = nat::Cmp(x0, one);
  if (c == 0) {
    Nat pi = ConstRaw(constants::kPi, p);
    nat::ShiftRight(pi, 2);
    return pi;
  }
  // Arguments above 1 use arctan x = pi/2 - arctan(1/x), completed at the end.
  Nat y = c > 0 ? Recip(x0, p) : x0;
  Nat acc;
  auto Step = [&](uint32_t n, bool below) {  // (n y - 1)/(y + n) or (1 - n y)/(n + y)
    Nat num = y, den = y;
    nat::MulSmall(num, n);
    Nat nn = one;
    nat::MulSmall(nn, n);
    nat::AddTo(den, nn);
    num = below ? nat::Sub(one, num) : nat::Sub(num, one);
    y = nat::FDiv(num, den, p);
  };
  // Each step moves arctan(1/n) into acc until y is below 1/8, so the series converges quickly.
  // For 0.8, the first step leaves 0.2143, and the last one gives 0.0339 to be subtracted: 0.4636
  // + 0.2450 - 0.0339 = 0.6747.
  if (TopFrac(y, p) >= 0x8000) {
    acc = ConstRaw(constants::kAtanHalf, p);
    Step(2, false);
  }
  if (TopFrac(y, p) >= 0x4000) {
    nat::AddTo(acc, ConstRaw(constants::kAtanQuarter, p));
    Step(4, false);
  }
  Nat r;
  if (TopFrac(y, p) >= 0x2000) {
    nat::AddTo(acc, ConstRaw(constants::kAtanQuarter, p));
    Step(4, true);
    r = nat::Sub(acc, AtanSeries(y, p));
  } else {
    r = acc;
    if (!nat::IsZero(y)) nat::AddTo(r, AtanSeries(y, p));
  }
  if (c > 0) r = nat::Sub(Half(ConstRaw(constants::kPi, p)), r);
  return r;
}

Nat PiTimes(const Nat& x, int len, int p) {
  int m = nat::WordLen(x) - p;
  if (m <= 0) return nat::FMul(x, ConstRaw(constants::kPi, p), p);
  if (len > 539 || 2 * (p + m) > 540) Raise(Msg::BadParameter);
  // The integer words of x magnify the error of pi, so pi carries m extra words; the product has
  // 2p + m fraction words and the shift leaves p.
  Nat r = nat::Mul(x, ConstRaw(constants::kPi, p + m));
  nat::ShiftRight(r, 16 * (p + m));
  CheckLen(r);
  return r;
}

}  // namespace kx::tr
