// Complex numbers with integer or real parts. Operands are split into parts
// in scratch slots (a non-complex operand has imaginary part 0, a rational is
// made a real first) and the result is joined again by MakeComplex, which
// drops an imaginary part that came out zero.
#include "num/arith.h"
#include "num/arith_internal.h"

namespace kx::arith::detail {

namespace {

void Split(const Word* v, Word* re, Word* im) {
  if (IsComplex(v)) {
    CopyValue(re, CplxRe(v));
    CopyValue(im, CplxIm(v));
  } else {
    CopyValue(re, v);
    RatToReal(re);
    im[0] = 0;
  }
}

// A part below 1 in magnitude: zero, or a real without integer words.
bool BelowOne(const Word* v) { return IsZero(v) || (IsReal(v) && Len(v) <= Point()); }

// The scaled form x*S as an integer: integers move up by `point` words,
// reals lose their real bit.
void Scale(Word* v) {
  if (IsInt(v)) {
    IntToReal(v);
    if (!IsZero(v)) v[0] &= Word(~kKindReal);
  } else {
    v[0] &= Word(~kKindReal);
  }
}

}  // namespace

void AddC(Word* a, const Word* b, bool subtract) {
  Frame f(4);
  Split(a, f[1], f[2]);
  Split(b, f[3], f[4]);
  if (subtract) {
    SubIR(f[1], f[3]);
    SubIR(f[2], f[4]);
  } else {
    AddIR(f[1], f[3]);
    AddIR(f[2], f[4]);
  }
  MakeComplex(a, f[1], f[2]);
}

// (a + bi)(c + di) = (ac - bd) + (ad + bc)i.
void MulC(Word* a, const Word* b) {
  Frame f(5);
  Word *ra = f[1], *ia = f[2], *rb = f[3], *ib = f[4], *t = f[5];
  Split(a, ra, ia);
  Split(b, rb, ib);
  CopyValue(t, ra);
  MulIR(t, ib);   // ad
  MulIR(ra, rb);  // ac
  MulIR(ib, ia);  // bd
  MulIR(ia, rb);  // bc
  SubIR(ra, ib);
  AddIR(ia, t);
  MakeComplex(a, ra, ia);
}

void DivC(Word* a, const Word* b) {
  if (!IsComplex(b)) {
    // (a + bi) / x = a/x + (b/x)i, each by the real division.
    Frame f(3);
    Split(a, f[1], f[2]);
    CopyValue(f[3], b);
    RatToReal(f[3]);
    DivIR(f[1], f[3]);
    DivIR(f[2], f[3]);
    MakeComplex(a, f[1], f[2]);
    return;
  }
  // ((ac + bd) + (bc - ad)i) / (c^2 + d^2); x / z is the case b = 0.
  Frame f(6);
  Word *ra = f[1], *ia = f[2], *rb = f[3], *ib = f[4], *t = f[5], *u = f[6];
  Split(a, ra, ia);
  Split(b, rb, ib);
  if (BelowOne(rb) && BelowOne(ib)) {
    // Small divisors would lose the bits of c^2 + d^2 to truncation.
    Scale(ra);
    Scale(ia);
    Scale(rb);
    Scale(ib);
  }
  CopyValue(t, ia);
  MulIR(t, rb);  // bc
  CopyValue(u, ra);
  MulIR(u, ib);  // ad
  SubIR(t, u);
  MulIR(ra, rb);  // ac
  MulIR(ia, ib);  // bd
  AddIR(ra, ia);
  SqrIR(rb);
  SqrIR(ib);
  AddIR(rb, ib);  // c^2 + d^2
  DivIR(ra, rb);
  DivIR(t, rb);
  MakeComplex(a, ra, t);
}

void IntDivC(Word* a, const Word* b, bool want_rem) {
  if (IsReal(CplxRe(a)) || IsReal(CplxIm(a))) Raise(Msg::IntDivFraction);
  if (IsZero(b)) Raise(Msg::DivByZero);
  Frame f(4);
  Word *re = f[1], *im = f[2], *rre = f[3], *rim = f[4];
  CopyValue(re, CplxRe(a));
  CopyValue(im, CplxIm(a));
  ki::IntDiv(im, b, rim);  // the imaginary part first
  ki::IntDiv(re, b, rre);
  MakeComplex(Rem(), rre, rim);
  if (want_rem)
    CopyValue(a, Rem());
  else
    MakeComplex(a, re, im);
}

}  // namespace kx::arith::detail
