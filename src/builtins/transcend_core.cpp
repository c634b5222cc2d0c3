#include "builtins/transcend_core.h"

#include <utility>

#include "builtins/constants.h"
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
  return raw::WordLen(x) == p ? raw::WordAt(x, p - 1) : 0;
}

inline Nat Half(Nat x) {
  raw::ShiftRight(x, 1);
  return x;
}

inline void CheckLen(const Nat& x) {
  if (raw::WordLen(x) > kMaxWords) Raise(Msg::TooLarge);
}

// x <= ln 2 / 2 by the top fraction word (0x58B9) and no integer word.
inline bool AtMostHalfLn2(const Nat& x, int p) {
  return raw::WordLen(x) <= p && (raw::WordLen(x) < p || raw::WordAt(x, p - 1) <= 0x58B9);
}

// sum of the sine (odd) or cosine (even) series at x < 1, raw at p.
Nat SinCosSeries(const Nat& x, bool cosine, int p) {
  Nat x2 = raw::FSqr(x, p);
  Nat t = cosine ? raw::One(p) : x;
  Nat pos = t, neg;
  uint32_t i = cosine ? 0 : 1;
  for (bool sub = true;; sub = !sub) {
    t = raw::FMul(t, x2, p);
    Count(i);
    raw::DivSmall(t, i);
    Count(i);
    raw::DivSmall(t, i);
    if (raw::IsZero(t)) break;
    raw::AddTo(sub ? neg : pos, t);
  }
  return raw::Sub(pos, neg);
}

// y - y^3/3 + y^5/5 - ..., y < 1.
Nat AtanSeries(const Nat& y, int p) {
  Nat y2 = raw::FSqr(y, p), pw = y, pos = y, neg;
  uint32_t i = 1;
  for (bool sub = true;; sub = !sub) {
    pw = raw::FMul(pw, y2, p);
    Count(i, 2);
    Nat q = pw;
    raw::DivSmall(q, i);
    if (raw::IsZero(q)) break;
    raw::AddTo(sub ? neg : pos, q);
  }
  return raw::Sub(pos, neg);
}

// a - b for magnitudes, with the sign of the difference.
Nat Diff(const Nat& a, const Nat& b, bool& negative) {
  negative = raw::Cmp(a, b) < 0;
  return negative ? raw::Sub(b, a) : raw::Sub(a, b);
}

}  // namespace

Nat ConstRaw(int block, int q) {
  const uint16_t* w = constants::BlockWords(block);
  return raw::FromWords(w + constants::kFracWords - q, q + 1);
}

Nat Recip(const Nat& x, int p) {
  if (raw::IsZero(x)) Raise(Msg::DivByZero);
  return raw::FDiv(raw::One(p), x, p);
}

Nat Sqrt(const Nat& x, int p) {
  Nat t = x;
  raw::ShiftLeft(t, 16 * p);
  return raw::ISqrt(t);
}

Nat Exp(const Nat& x, bool neg, int p) {
  int iw = raw::WordLen(x) - p;  // integer words
  if (iw >= 2 || (iw == 1 && raw::WordAt(x, p) > 5988)) {
    if (neg) return {};
    Raise(Msg::TooLarge);
  }
  Nat y = x;
  uint32_t k = 0;
  bool flip = false;
  if (!AtMostHalfLn2(x, p)) {
    Nat ln2 = ConstRaw(constants::kLn2, p), q, r;
    raw::DivMod(x, ln2, &q, &r);
    k = q.empty() ? 0 : uint32_t(q[0]);
    if (AtMostHalfLn2(r, p)) {
      y = std::move(r);
    } else {
      ++k;
      y = raw::Sub(ln2, r);
      flip = true;
    }
  }
  Nat sum = raw::One(p), t = y;
  for (uint32_t i = 1; !raw::IsZero(t);) {
    raw::DivSmall(t, i);
    raw::AddTo(sum, t);
    t = raw::FMul(t, y, p);
    Count(i);
  }
  if (neg != flip) sum = Recip(sum, p);
  if (neg) raw::ShiftRight(sum, int(k));
  else raw::ShiftLeft(sum, int(k));
  CheckLen(sum);
  return sum;
}

Nat Log(const Nat& x0, int p, bool& neg) {
  if (raw::IsZero(x0)) Raise(Msg::BadParameter);  // log 0
  Nat x = x0;
  int k = 0;
  int n = raw::WordLen(x);
  if (n > p + 1) {
    raw::ShiftRight(x, 16 * (n - p - 1));
    k += 16 * (n - p - 1);
  } else if (n <= p) {
    raw::ShiftLeft(x, 16 * (p + 1 - n));
    k -= 16 * (p + 1 - n);
  }
  while (raw::WordAt(x, p) >= 2) {
    raw::ShiftRight(x, 1);
    ++k;
  }
  Nat one = raw::One(p), den = x;
  raw::AddTo(den, one);
  Nat u = raw::FDiv(raw::Sub(x, one), den, p);
  Nat u2 = raw::FSqr(u, p), pw = u, sum = u;
  for (uint32_t i = 1;;) {
    pw = raw::FMul(pw, u2, p);
    Count(i, 2);
    Nat q = pw;
    raw::DivSmall(q, i);
    if (raw::IsZero(q)) break;
    raw::AddTo(sum, q);
  }
  raw::ShiftLeft(sum, 1);
  neg = false;
  if (k != 0) {
    Nat l = ConstRaw(constants::kLn2, p + 1);
    raw::MulSmall(l, uint64_t(k < 0 ? -k : k));
    raw::ShiftRight(l, 16);
    if (k > 0) raw::AddTo(sum, l);
    else sum = Diff(sum, l, neg);
  }
  return sum;
}

Nat SinCos(const Nat& x0, bool neg, bool cosine, int p, bool& rneg) {
  rneg = cosine ? false : neg;
  bool cos_now = cosine;
  Nat x = x0;
  Nat pi;
  int m = raw::WordLen(x) - p;
  if (m > 0) {
    if (raw::WordLen(x) > 539 || p + 2 * m > 540) Raise(Msg::BadParameter);
    Nat pim = ConstRaw(constants::kPi, p + m);
    raw::ShiftLeft(x, 16 * m);
    Nat fill{1};
    raw::ShiftLeft(fill, 16 * m);
    raw::SubSmall(fill, 1);
    raw::AddTo(x, fill);  // m words of 0xFFFF below
    Nat q, r;
    raw::DivMod(x, pim, &q, &r);
    if (!q.empty() && (q[0] & 1)) rneg = !rneg;
    raw::ShiftRight(r, 16 * m);
    x = std::move(r);
    pi = ConstRaw(constants::kPi, p);
  }
  Nat one = raw::One(p);
  if (raw::Cmp(x, one) >= 0) {
    if (pi.empty()) pi = ConstRaw(constants::kPi, p);
    Nat h = Half(pi);
    if (raw::Cmp(x, h) >= 0) {
      raw::SubFrom(x, h);
      if (cos_now) rneg = !rneg;  // a cosine became a sine
      cos_now = !cos_now;
    }
    if (raw::Cmp(x, one) >= 0) {
      Nat q4 = Half(h);
      raw::SubSmall(q4, 1);
      if (raw::Cmp(x, q4) >= 0) {
        Nat h2 = q4;
        raw::ShiftLeft(h2, 1);
        raw::AddSmall(h2, 1);
        bool dneg;
        x = Diff(h2, x, dneg);
        cos_now = !cos_now;
        if (dneg && !cos_now) rneg = !rneg;
      }
    }
  }
  if (raw::IsZero(x)) {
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
  if (raw::Cmp(x, pi) >= 0) x = raw::Mod(x, pi);
  if (raw::Cmp(x, Half(pi)) >= 0) {
    x = raw::Sub(pi, x);
    rneg = !rneg;
  }
  bool sn, cn;
  Nat s = SinCos(x, false, false, p, sn);
  Nat c = SinCos(x, false, true, p, cn);
  if (raw::IsZero(c)) Raise(Msg::DivByZero);
  if (sn != cn) rneg = !rneg;
  Nat t = raw::FDiv(s, c, p);
  if (t.empty()) rneg = false;
  return t;
}

Nat Atan(const Nat& x0, int p) {
  if (raw::IsZero(x0)) return {};
  Nat one = raw::One(p);
  int c = raw::Cmp(x0, one);
  if (c == 0) {
    Nat pi = ConstRaw(constants::kPi, p);
    raw::ShiftRight(pi, 2);
    return pi;
  }
  Nat y = c > 0 ? Recip(x0, p) : x0;
  Nat acc;
  auto Step = [&](uint32_t n, bool below) {  // (n y - 1)/(y + n) or (1 - n y)/(n + y)
    Nat num = y, den = y;
    raw::MulSmall(num, n);
    Nat nn = one;
    raw::MulSmall(nn, n);
    raw::AddTo(den, nn);
    num = below ? raw::Sub(one, num) : raw::Sub(num, one);
    y = raw::FDiv(num, den, p);
  };
  if (TopFrac(y, p) >= 0x8000) {
    acc = ConstRaw(constants::kAtanHalf, p);
    Step(2, false);
  }
  if (TopFrac(y, p) >= 0x4000) {
    raw::AddTo(acc, ConstRaw(constants::kAtanQuarter, p));
    Step(4, false);
  }
  Nat r;
  if (TopFrac(y, p) >= 0x2000) {
    raw::AddTo(acc, ConstRaw(constants::kAtanQuarter, p));
    Step(4, true);
    r = raw::Sub(acc, AtanSeries(y, p));
  } else {
    r = acc;
    if (!raw::IsZero(y)) raw::AddTo(r, AtanSeries(y, p));
  }
  if (c > 0) r = raw::Sub(Half(ConstRaw(constants::kPi, p)), r);
  return r;
}

Nat PiTimes(const Nat& x, int len, int p) {
  int m = raw::WordLen(x) - p;
  if (m <= 0) return raw::FMul(x, ConstRaw(constants::kPi, p), p);
  if (len > 539 || 2 * (p + m) > 540) Raise(Msg::BadParameter);
  Nat r = raw::Mul(x, ConstRaw(constants::kPi, p + m));
  raw::ShiftRight(r, 16 * (p + m));
  CheckLen(r);
  return r;
}

}  // namespace kx::tr
