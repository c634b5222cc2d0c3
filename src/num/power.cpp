// x ^ y for every numeric kind. Integer exponents use left-to-right binary
// powering with the squaring routine; real and complex exponents need
// exp(y * log(x)), supplied through pow_transcendental.
#include "num/arith.h"
#include "num/arith_internal.h"

namespace kx::arith {

namespace {

using namespace detail;

bool Scalar(const Word* v) {
  Word k = KindOf(v);
  return k == kKindInt || k == kKindReal || k == kKindComplex || k == kKindRational;
}

void Transcendental(Word* x, const Word* y) {
  if (!pow_transcendental) Raise(Msg::BadParameter);
  pow_transcendental(x, y);
}

int BitLength(const Word* y) {
  int n = Len(y);
  return (n - 1) * 16 + (32 - __builtin_clz(y[n]));
}
bool Bit(const Word* y, int i) { return (y[1 + i / 16] >> (i % 16)) & 1; }

// a := a ^ |y| for an integer, real or complex a and an integer y != 0 (only
// the magnitude words of y are read).
void PowerBinary(Word* a, const Word* y) {
  int bits = BitLength(y);
  if (bits == 1) return;
  bool cplx = IsComplex(a);
  Frame f(1);
  Word* base = f[1];
  CopyValue(base, a);
  for (int i = bits - 2; i >= 0; --i) {
    if (IsZero(a)) return;  // a real that truncated away stays 0
    if (cplx)
      MulC(a, a);  // also once a power has cancelled to its real part
    else
      SqrIR(a);
    if (Bit(y, i)) {
      if (cplx)
        MulC(a, base);
      else
        MulIR(a, base);
    }
  }
}

// a := a ^ |y| for any numeric a and an integer y != 0.
void PowerPositive(Word* a, const Word* y) {
  if (!IsRational(a)) {
    PowerBinary(a, y);
    return;
  }
  if (Len(y) > 1) {
    // Only a proper fraction survives an exponent of 65536 or more.
    if (ki::CmpMag(RatNum(a), RatDen(a)) < 0) {
      a[0] = 0;
      return;
    }
    Raise(Msg::TooLarge);
  }
  Frame f(2);
  CopyValue(f[1], RatNum(a));
  CopyValue(f[2], RatDen(a));
  PowerBinary(f[1], y);
  PowerBinary(f[2], y);
  MakeRational(a, f[1], f[2]);  // powers of coprime numbers stay coprime
}

}  // namespace

void Pow(Word* a, const Word* b) {
  if (!Scalar(a) || !Scalar(b)) Raise(Msg::BadParameter);
  if (IsZero(b)) {
    SetInt(a, 1);
    return;
  }
  if (IsZero(a)) return;
  if (IsRational(b)) Raise(Msg::BadParameter);
  if (IsComplex(b) || (IsReal(b) && Len(b) <= Point())) {
    Transcendental(a, b);
    return;
  }
  if (IsReal(b)) {
    // y = k + fr with k truncated toward zero and fr of the sign of y.
    Frame f(2);
    Word *k = f[1], *p = f[2];
    CopyValue(k, b);
    RealToInt(k);
    CopyValue(p, b);
    p[0] = Word((b[0] & (kSignBit | kKindReal)) | Point());
    Normalize(p);
    if (IsZero(p)) {
      SetInt(p, 1);
      IntToReal(p);  // exp(0) = 1.0: the result is a real like every other
    } else {
      Frame t(1);
      CopyValue(t[1], a);
      Transcendental(t[1], p);
      CopyValue(p, t[1]);
    }
    if (IsNeg(k)) {
      Frame t(1);
      SetInt(t[1], 1);
      Div(t[1], a);  // (1 / x) ^ |k| with the real division
      CopyValue(a, t[1]);
    }
    PowerPositive(a, k);
    Mul(a, p);
    return;
  }
  if (IsNeg(b)) {
    Frame t(1);
    SetInt(t[1], 1);
    RatDiv(t[1], a);  // 1 // x: a rational for an integer x
    CopyValue(a, t[1]);
  }
  PowerPositive(a, b);  // the magnitude of b
}

}  // namespace kx::arith
