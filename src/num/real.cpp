// Integers and fixed-point reals together: an integer that meets a real is
// shifted up by `point` words first, so both share the one scale.
#include "num/arith.h"
#include "num/arith_internal.h"

namespace kx::arith::detail {

namespace {

// Calls op(a, b) with both operands of the same kind (both integer or both
// real): a is converted in place, b through a scratch copy.
template <class Op>
void SameScale(Word* a, const Word* b, Op op) {
  bool ar = IsReal(a), br = IsReal(b);
  if (ar == br) {
    op(a, b);
  } else if (!ar) {
    IntToReal(a);
    op(a, b);
  } else {
    Frame f(1);
    CopyValue(f[1], b);
    IntToReal(f[1]);
    op(a, f[1]);
  }
}

// Magnitude of an integer against the magnitude of a real: -1, 0, 1.
int CmpIntReal(const Word* i, const Word* r) {
  int p = Point(), ni = Len(i), nr = Len(r);
  int nri = nr > p ? nr - p : 0;  // integer words of the real
  if (ni != nri) return ni < nri ? -1 : 1;
  for (int k = ni; k >= 1; --k) {
    Word x = i[k], y = r[k + p];
    if (x != y) return x < y ? -1 : 1;
  }
  for (int k = 1; k <= p && k <= nr; ++k)
    if (r[k]) return -1;  // equal integer words, nonzero fraction
  return 0;
}

}  // namespace

void AddIR(Word* a, const Word* b) {
  if (IsZero(b)) return;
  if (IsZero(a)) {
    CopyValue(a, b);
    return;
  }
  SameScale(a, b, [](Word* x, const Word* y) { ki::Add(x, y); });
}

void SubIR(Word* a, const Word* b) {
  if (IsZero(b)) return;
  if (IsZero(a)) {
    CopyValue(a, b);
    FlipSign(a);
    return;
  }
  SameScale(a, b, [](Word* x, const Word* y) { ki::Sub(x, y); });
}

void MulIR(Word* a, const Word* b) {
  bool real = IsReal(a) || IsReal(b);
  ki::Mul(a, b, Point());
  if (real && !IsZero(a)) a[0] |= kKindReal;
}

void SqrIR(Word* a) { ki::Sqr(a, Point()); }

void DivIR(Word* a, const Word* b) {
  if (IsZero(b)) Raise(Msg::DivByZero);
  if (IsZero(a)) {
    Rem()[0] = 0;
    return;
  }
  ki::RealDiv(a, b, Point(), Rem());
}

void RatToReal(Word* v) {
  if (!IsRational(v)) return;
  Frame f(1);
  CopyValue(f[1], RatDen(v));
  std::memmove(v, RatNum(v), size_t(ImageWords(RatNum(v))) * 2);
  DivIR(v, f[1]);
}

int CmpIR(const Word* a, const Word* b) {
  int sa = SignOf(a), sb = SignOf(b);
  if (sa != sb) return sa < sb ? -1 : 1;
  if (sa == 0) return 0;
  int m;
  if (IsReal(a) == IsReal(b))
    m = ki::CmpMag(a, b);
  else if (IsReal(b))
    m = CmpIntReal(a, b);
  else
    m = -CmpIntReal(b, a);
  return sa < 0 ? -m : m;
}

}  // namespace kx::arith::detail

namespace kx::arith {

void ToReal(Word* v) {
  if (IsInt(v))
    IntToReal(v);
  else if (IsRational(v))
    detail::RatToReal(v);
  else if (!IsReal(v))
    Raise(Msg::BadParameter);
}

}  // namespace kx::arith
