// Exact rationals in lowest terms. Every result passes through MakeRational,
// so a denominator 1 gives an integer and a zero numerator gives 0. Exact
// divisions by a gcd go through the integer division and leave their remainder
// (0) in the RemainderCell, as every integer division does.
#include "num/arith.h"
#include "num/arith_internal.h"

namespace kx::arith::detail {

namespace {

void DivExact(Word* a, const Word* g) { ki::IntDiv(a, g, Rem()); }

// out := gcd(a, b); true when it is 1.
bool GcdIsOne(Word* out, const Word* a, const Word* b) {
  ki::Gcd(out, a, b);
  return IsOne(out);
}

// Magnitude signs: the sign of a rational is its numerator's.
bool NegativeQ(const Word* v) { return IsRational(v) ? IsNeg(RatNum(v)) : IsNeg(v); }

// i + m/e (i integer, b rational): (i*e + m)/e is already in lowest terms.
void AddIntRat(Word* a, const Word* b, bool subtract) {
  MulIR(a, RatDen(b));
  if (subtract)
    SubIR(a, RatNum(b));
  else
    AddIR(a, RatNum(b));
  MakeRational(a, a, RatDen(b));
}

// n/d + j (a rational, b integer).
void AddRatInt(Word* a, const Word* b, bool subtract) {
  Frame f(2);
  Word* t = f[1];
  Word* d = f[2];
  CopyValue(t, b);
  if (subtract) FlipSign(t);
  CopyValue(d, RatDen(a));
  MulIR(t, d);
  AddIR(t, RatNum(a));
  MakeRational(a, t, d);
}

// n/d + m/e with g = gcd(d, e), d' = d/g, e' = e/g: t = n*e' + m*d',
// denominator d*e', then both divided by gcd(t, g).
void AddRatRat(Word* a, const Word* b, bool subtract) {
  Frame f(5);
  Word *g = f[1], *dd = f[2], *ee = f[3], *t = f[4], *u = f[5];
  const Word* n = RatNum(a);
  const Word* d = RatDen(a);
  const Word* m = RatNum(b);
  const Word* e = RatDen(b);
  bool coprime = GcdIsOne(g, d, e);
  CopyValue(dd, d);
  CopyValue(ee, e);
  if (!coprime) {
    DivExact(dd, g);
    DivExact(ee, g);
  }
  CopyValue(t, n);
  MulIR(t, ee);
  CopyValue(u, m);
  MulIR(u, dd);
  if (subtract)
    SubIR(t, u);
  else
    AddIR(t, u);
  CopyValue(dd, d);  // the denominator d*e'
  MulIR(dd, ee);
  if (!coprime && !GcdIsOne(ee, t, g)) {
    DivExact(t, ee);
    DivExact(dd, ee);
  }
  MakeRational(a, t, dd);
}

// i * m/e: g = gcd(i, e); (m * (i/g)) / (e/g).
void MulIntRat(Word* a, const Word* b) {
  if (IsZero(a)) return;
  Frame f(2);
  Word *g = f[1], *e = f[2];
  CopyValue(e, RatDen(b));
  if (!GcdIsOne(g, a, e)) {
    DivExact(a, g);
    DivExact(e, g);
  }
  MulIR(a, RatNum(b));
  MakeRational(a, a, e);
}

// n/d * m/e with the cross gcds g1 = gcd(n, e), g2 = gcd(m, d): the same
// reduced result as reducing n*m / d*e, without the oversized products.
// d is positive; e may be negative when it is the numerator of a divisor.
// The unreduced n*m and d*e must still fit, as when they are formed.
void MulCross(Word* a, const Word* m0, const Word* e0) {
  if (!ki::ProductFits(RatNum(a), m0) || !ki::ProductFits(RatDen(a), e0)) Raise(Msg::TooLarge);
  Frame f(5);
  Word *g = f[1], *n = f[2], *d = f[3], *m = f[4], *e = f[5];
  CopyValue(n, RatNum(a));
  CopyValue(d, RatDen(a));
  CopyValue(m, m0);
  CopyValue(e, e0);
  if (!GcdIsOne(g, n, e)) {
    DivExact(n, g);
    DivExact(e, g);
  }
  if (!GcdIsOne(g, m, d)) {
    DivExact(m, g);
    DivExact(d, g);
  }
  if (IsNeg(e)) {
    FlipSign(e);
    FlipSign(n);
  }
  MulIR(n, m);
  MulIR(d, e);
  MakeRational(a, n, d);
}

void MulRatRat(Word* a, const Word* b) { MulCross(a, RatNum(b), RatDen(b)); }

// i // j for integers.
void RatDivIntInt(Word* a, const Word* b) {
  if (IsZero(b)) Raise(Msg::DivByZero);
  if (IsZero(a)) return;
  Frame f(2);
  Word *g = f[1], *d = f[2];
  CopyValue(d, b);
  if (IsNeg(d)) {
    FlipSign(d);
    FlipSign(a);
  }
  if (!GcdIsOne(g, a, d)) {
    DivExact(a, g);
    DivExact(d, g);
  }
  MakeRational(a, a, d);
}

// (n/d) // i: g = gcd(n, i); (n/g) / (d * (i/g)), the sign of i moved up.
void RatDivRatInt(Word* a, const Word* b) {
  if (IsZero(b)) Raise(Msg::DivByZero);
  Frame f(3);
  Word *g = f[1], *n = f[2], *d = f[3];
  CopyValue(n, RatNum(a));
  CopyValue(d, RatDen(a));
  if (!GcdIsOne(g, n, b)) DivExact(n, g);
  Word* i = a;  // a's payload is no longer needed
  CopyValue(i, b);
  if (!IsOne(g)) DivExact(i, g);
  if (IsNeg(i)) {
    FlipSign(i);
    FlipSign(n);
  }
  MulIR(d, i);
  MakeRational(a, n, d);
}

// i // (m/e): g = gcd(i, m); (e * (i/g)) / (m/g), the sign of m moved up.
void RatDivIntRat(Word* a, const Word* b) {
  if (IsZero(a)) return;
  Frame f(2);
  Word *g = f[1], *m = f[2];
  CopyValue(m, RatNum(b));
  if (!GcdIsOne(g, a, m)) {
    DivExact(a, g);
    DivExact(m, g);
  }
  if (IsNeg(m)) {
    FlipSign(m);
    FlipSign(a);
  }
  MulIR(a, RatDen(b));
  MakeRational(a, a, m);
}

// (n/d) // (m/e) = (n/d) * (e/m).
void RatDivRatRat(Word* a, const Word* b) { MulCross(a, RatDen(b), RatNum(b)); }

// |a|/b against |c|/d (b, d positive) by continued fractions: needs no
// product wider than the operands (and leaves the RemainderCell alone).
int CmpFractions(const Word* a0, const Word* b0, const Word* c0, const Word* d0) {
  Frame f(6);
  Word *a = f[1], *b = f[2], *c = f[3], *d = f[4], *r1 = f[5], *r2 = f[6];
  CopyValue(a, a0);
  CopyValue(b, b0);
  CopyValue(c, c0);
  CopyValue(d, d0);
  a[0] &= Word(~kSignBit);
  c[0] &= Word(~kSignBit);
  int sign = 1, result = 0;
  for (;;) {
    ki::IntDiv(a, b, r1);  // a := floor(a/b), r1 := a mod b
    ki::IntDiv(c, d, r2);
    int q = ki::CmpMag(a, c);
    if (q != 0) {
      result = q * sign;
      break;
    }
    if (IsZero(r1) || IsZero(r2)) {
      result = IsZero(r1) ? (IsZero(r2) ? 0 : -sign) : sign;
      break;
    }
    // a/b = q + r1/b, c/d = q + r2/d: compare b/r1 with d/r2, reversed.
    CopyValue(a, b);
    CopyValue(b, r1);
    CopyValue(c, d);
    CopyValue(d, r2);
    sign = -sign;
  }
  return result;
}

// |x| * |y| against |z|: -1, 0, 1; 2 when the product might not fit.
int CmpProduct(const Word* x, const Word* y, const Word* z) {
  if (Len(x) + Len(y) > kMaxWords) return 2;
  Frame f(1);
  CopyValue(f[1], x);
  f[1][0] &= Word(~kSignBit);
  ki::Mul(f[1], y, Point());
  return ki::CmpMag(f[1], z);
}

}  // namespace

void AddQ(Word* a, const Word* b, bool subtract) {
  if (!IsRational(a))
    AddIntRat(a, b, subtract);
  else if (!IsRational(b))
    AddRatInt(a, b, subtract);
  else
    AddRatRat(a, b, subtract);
}

void MulQ(Word* a, const Word* b) {
  if (!IsRational(a)) {
    MulIntRat(a, b);
  } else if (!IsRational(b)) {
    if (IsZero(b)) {
      a[0] = 0;
      return;
    }
    Frame f(1);
    CopyValue(f[1], a);
    CopyValue(a, b);
    MulIntRat(a, f[1]);
  } else {
    MulRatRat(a, b);
  }
}

void RatDivQ(Word* a, const Word* b) {
  bool qa = IsRational(a), qb = IsRational(b);
  if (!qa && !qb)
    RatDivIntInt(a, b);
  else if (!qb)
    RatDivRatInt(a, b);
  else if (!qa)
    RatDivIntRat(a, b);
  else
    RatDivRatRat(a, b);
}

int CmpQ(const Word* a, const Word* b) {
  bool na = NegativeQ(a), nb = NegativeQ(b);
  int sa = IsZero(a) ? 0 : na ? -1 : 1;
  int sb = IsZero(b) ? 0 : nb ? -1 : 1;
  if (sa != sb) return sa < sb ? -1 : 1;
  // Same nonzero sign (a rational is never zero). Compare magnitudes.
  int m;
  if (!IsRational(a) || !IsRational(b)) {
    // Integer i against n/d: i*d against n (never equal).
    const Word* i = IsRational(a) ? b : a;
    const Word* q = IsRational(a) ? a : b;
    int c = CmpProduct(i, RatDen(q), RatNum(q));
    if (c == 2) {
      Frame f(1);
      SetInt(f[1], 1);
      c = CmpFractions(i, f[1], RatNum(q), RatDen(q));
    }
    m = IsRational(a) ? -c : c;
  } else {
    // n/d against m/e: n*e against m*d.
    const Word *n = RatNum(a), *d = RatDen(a), *mm = RatNum(b), *e = RatDen(b);
    if (Len(n) + Len(e) <= kMaxWords && Len(mm) + Len(d) <= kMaxWords) {
      Frame f(2);
      CopyValue(f[1], n);
      f[1][0] &= Word(~kSignBit);
      ki::Mul(f[1], e, Point());
      CopyValue(f[2], mm);
      f[2][0] &= Word(~kSignBit);
      ki::Mul(f[2], d, Point());
      m = ki::CmpMag(f[1], f[2]);
    } else {
      m = CmpFractions(n, d, mm, e);
    }
  }
  return sa < 0 ? -m : m;
}

}  // namespace kx::arith::detail
