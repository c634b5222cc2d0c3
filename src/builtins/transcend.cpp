/*
 * Computes roots, exponentials, logarithms, trigonometric, hyperbolic and Bessel functions,
 * general powers, rounding and complex parts on value images in CalcStack slots. An evaluator
 * entry point leaves its argument on top of the stack, and a worker overwrites that slot with the
 * result. Real work converts to fixed point with g.num.point fraction words, hands the bare
 * magnitude to the tr:: core and puts the sign back. Complex work is composed from the real
 * routines and the arith operators, in scratch slots held by Regs. RegisterTranscendental has to
 * run before arith can reach the general power here.
 */
#include "builtins/transcend.h"

#include <algorithm>

#include "builtins/constants.h"
#include "builtins/numtheory_core.h"
#include "builtins/transcend_core.h"
#include "eval/eval.h"
#include "num/arith.h"
#include "num/integer.h"

namespace kx::builtins {

namespace {

using nat::Nat;
// After the header come the real part, a lone zero word, and the imaginary part as a one-word
// integer image.
constexpr Word kImagUnit[] = {0x2003, 0x0000, 0x0001, 0x0001};
constexpr Word kTwoI[] = {0x2003, 0x0000, 0x0001, 0x0002};
constexpr Word kOne[] = {0x0001, 0x0001};
constexpr Word kTwo[] = {0x0001, 0x0002};

// A Nat does not record its point, so all magnitudes in one calculation must be made at the same
// P().
inline int P() { return g.num.point; }

// Scratch slots pushed below the top for the duration of a scope; the top is
// put back without checks (also when an error unwinds through).
class Regs {
 public:
  // n is at most 8, the size of slots_. Scopes must nest, since each one puts back the top it
  // found.
  explicit Regs(int n) : saved_(g.num.calc_top) {
    for (int i = 0; i < n; ++i) slots_[i] = calc::Push();
  }
  ~Regs() { calc::SetTop(saved_); }
  Word* operator[](int i) { return slots_[i]; }

 private:
  uint16_t saved_;
  Word* slots_[8] = {};
};

bool IsRealish(const Word* v) { return IsInt(v) || IsReal(v) || IsRational(v); }

// v (a slot) as a real at `point`.
void MakeReal(Word* v) {
  if (!IsRealish(v)) Raise(Msg::BadParameter);
  arith::ToReal(v);
}

void PutReal(Word* v, const Nat& m, bool neg) { nt::Put(v, m, neg, kKindReal); }

Nat PiRaw() { return tr::ConstRaw(constants::kPi, P()); }
Nat HalfPiRaw() {
  Nat h = PiRaw();
  nat::ShiftRight(h, 1);
  return h;
}

// ---- real functions on a slot ----------------------------------------------------

void RealExp(Word* v) {
  MakeReal(v);
  PutReal(v, tr::Exp(nt::Mag(v), IsNeg(v), P()), false);
}

// A positive value below the smallest real is the real 0 by now: log 0.
void RealLogPositive(Word* v) {
  if (IsZero(v)) Raise(Msg::BadParameter);
  bool neg;
  Nat r = tr::Log(nt::Mag(v), P(), neg);
  PutReal(v, r, neg);
}

void RealSinCos(Word* v, bool cosine) {
  MakeReal(v);
  bool rneg;
  Nat r = tr::SinCos(nt::Mag(v), IsNeg(v), cosine, P(), rneg);
  PutReal(v, r, rneg);
}

void RealAtan(Word* v) {
  MakeReal(v);
  bool neg = IsNeg(v);
  Nat r = tr::Atan(nt::Mag(v), P());
  PutReal(v, r, neg);
}

// e = exp(|x|), 1/e; sinh or cosh of the real x.
void RealSinhCosh(Word* v, bool cosh) {
  MakeReal(v);
  bool neg = IsNeg(v);
  // Working on |x| makes e at least 1, so 1/e is no larger and the subtraction for sinh cannot go
  // below zero. The sign comes back for sinh alone, as cosh is even.
  Nat e = tr::Exp(nt::Mag(v), false, P());
  Nat ie = tr::Recip(e, P());
  if (cosh) nat::AddTo(e, ie);
  else nat::SubFrom(e, ie);
  nat::ShiftRight(e, 1);
  PutReal(v, e, !cosh && neg);
}

// v := v / 2 with the real division.
void Halve(Word* v) { arith::Div(v, kTwo); }

}  // namespace

void ComplexAbs(Word* out, const Word* z) {
  const Word* a = CplxRe(z);
  const Word* b = CplxIm(z);
  // With a zero real part no root is taken: |b| is copied in its own kind, so 0 - 3i gives the
  // integer 3, not a real.
  if (IsZero(a)) {
    CopyValue(out, b);
    out[0] &= Word(~kSignBit);
    return;
  }
  auto scaled = [](const Word* part) {
    Nat m = nt::Mag(part);
    // An integer part is shifted up by `point` words to line up with a real one. The squares then
    // carry twice the fraction words and the integer root halves that again: 3 + 4i gives 9 + 16 =
    // 25, root 5, at the normal point.
    if (IsInt(part)) nat::ShiftLeft(m, 16 * P());
    return m;
  };
  Nat s = nat::Sqr(scaled(a));
  nat::AddTo(s, nat::Sqr(scaled(b)));
  nt::Put(out, nat::ISqrt(s), false, kKindReal);
}

// The complex case takes s = sqrt((r + |a|) / 2) and t = b / (2 s). For 3 + 4i, r = 5, s = 2 and t
// = 4 / 4 = 1, giving 2 + i; for -3 + 4i the same s and t change places, giving 1 + 2i.
void Sqrt(Word* v) {
  if (IsComplex(v)) {
    Regs r(4);
    ComplexAbs(r[0], v);                 // r
    CopyValue(r[1], CplxRe(v));          // a
    CopyValue(r[2], CplxIm(v));          // b
    bool aneg = IsNeg(r[1]);
    // Both arms add |a| to r, so no digits cancel before s is used as a divisor.
    if (aneg) arith::Sub(r[0], r[1]);
    else arith::Add(r[0], r[1]);
    Halve(r[0]);
    Sqrt(r[0]);                          // s
    CopyValue(r[3], r[0]);
    arith::Mul(r[3], kTwo);
    arith::Div(r[2], r[3]);              // t = b / (2 s)
    if (aneg) MakeComplex(v, r[2], r[0]);
    else MakeComplex(v, r[0], r[2]);
    return;
  }
  if (!IsRealish(v)) Raise(Msg::BadParameter);
  // A rational carries its sign on the numerator. The sign is read before the root of the
  // magnitude replaces v, and then decides whether the result turns imaginary: -4 gives 2i.
  bool neg = IsRational(v) ? IsNeg(RatNum(v)) : IsNeg(v);
  MakeReal(v);
  PutReal(v, tr::Sqrt(nt::Mag(v), P()), false);
  if (neg) MakeImaginary(v);
}

// Uses exp(a + bi) = exp(a) cos b + i exp(a) sin b. The parts are built in scratch slots because v
// is still being read until MakeComplex.
void Exp(Word* v) {
  if (!IsComplex(v)) {
    RealExp(v);
    return;
  }
  Regs r(3);
  CopyValue(r[0], CplxRe(v));
  RealExp(r[0]);
  CopyValue(r[1], CplxIm(v));
  RealSinCos(r[1], true);
  CopyValue(r[2], CplxIm(v));
  RealSinCos(r[2], false);
  arith::Mul(r[1], r[0]);
  arith::Mul(r[2], r[0]);
  MakeComplex(v, r[1], r[2]);
}

void Arg(Word* v) {
  if (!IsComplex(v)) {
    if (!IsRealish(v)) Raise(Msg::BadParameter);
    bool neg = IsRational(v) ? IsNeg(RatNum(v)) : IsNeg(v);
    if (neg) PutReal(v, PiRaw(), false);
    else v[0] = 0;
    return;
  }
  Regs r(2);
  CopyValue(r[0], CplxRe(v));
  CopyValue(r[1], CplxIm(v));
  bool aneg = IsNeg(r[0]), bneg = IsNeg(r[1]);
  r[0][0] &= Word(~kSignBit);
  r[1][0] &= Word(~kSignBit);
  // The smaller magnitude is divided by the larger, so the quotient stays within 1; Order's 4 is
  // taken as |a| < |b|. A zero a is sent to the other branch, where 0 / |b| leaves exactly pi/2.
  bool a_ge = IsZero(r[0]) ? false : arith::Order(r[0], r[1]) != 4;
  Nat theta;
  if (a_ge) {
    arith::Div(r[1], r[0]);
    RealAtan(r[1]);
    theta = nt::Mag(r[1]);
  } else {
    arith::Div(r[0], r[1]);
    RealAtan(r[0]);
    theta = nat::Sub(HalfPiRaw(), nt::Mag(r[0]));
  }
  // theta is the first-quadrant angle so far. A negative a mirrors it to pi - theta, and b gives
  // the sign: -1 - i has quotient 1, theta pi/4, then 3pi/4, and ends as -3pi/4.
  if (aneg) theta = nat::Sub(PiRaw(), theta);
  PutReal(v, theta, bneg);
}

void Log(Word* v) {
  if (IsZero(v)) Raise(Msg::BadParameter);
  if (!IsComplex(v)) {
    MakeReal(v);
    if (!IsNeg(v)) {
      RealLogPositive(v);
      return;
    }
    // For negative x the result is log|x| + pi i.
    v[0] &= Word(~kSignBit);
    RealLogPositive(v);
    Regs r(1);
    PutReal(r[0], PiRaw(), false);
    MakeComplex(v, v, r[0]);
    return;
  }
  Regs r(2);
  ComplexAbs(r[0], v);
  // ComplexAbs can return an integer when the real part is zero; RealLogPositive reads the
  // magnitude as fixed point, so it must be converted first.
  MakeReal(r[0]);
  RealLogPositive(r[0]);
  CopyValue(r[1], v);
  Arg(r[1]);
  MakeComplex(v, r[0], r[1]);
}

namespace {

// sin or cos of a complex a + bi.
void ComplexSinCos(Word* v, bool cosine) {
  // sin(a + bi) = sin a cosh b + i cos a sinh b, and cos(a + bi) = cos a cosh b - i sin a sinh b.
  // cosh b is built in a copy because r[0] still has to supply e for sinh b.
  Regs r(6);
  CopyValue(r[0], CplxIm(v));
  RealExp(r[0]);                       // e
  SetInt(r[1], 1);
  arith::Div(r[1], r[0]);              // 1/e
  CopyValue(r[2], r[0]);
  arith::Add(r[2], r[1]);
  Halve(r[2]);                         // cosh b
  arith::Sub(r[0], r[1]);
  Halve(r[0]);                         // sinh b
  CopyValue(r[3], CplxRe(v));
  RealSinCos(r[3], false);             // sin a
  CopyValue(r[4], CplxRe(v));
  RealSinCos(r[4], true);              // cos a
  if (!cosine) {
    arith::Mul(r[3], r[2]);
    arith::Mul(r[4], r[0]);
    MakeComplex(v, r[3], r[4]);
  } else {
    arith::Mul(r[4], r[2]);
    arith::Mul(r[3], r[0]);
    arith::Neg(r[3]);
    MakeComplex(v, r[4], r[3]);
  }
}

}  // namespace

void Sin(Word* v) {
  if (IsComplex(v)) ComplexSinCos(v, false);
  else RealSinCos(v, false);
}

void Cos(Word* v) {
  if (IsComplex(v)) ComplexSinCos(v, true);
  else RealSinCos(v, true);
}

void Tan(Word* v) {
  if (!IsComplex(v)) {
    MakeReal(v);
    bool rneg;
    Nat t = tr::Tan(nt::Mag(v), IsNeg(v), P(), rneg);
    PutReal(v, t, rneg);
    return;
  }
  // For complex z, tan z = (w - 1) / (i (w + 1)).
  Regs r(2);
  CopyValue(r[0], v);
  arith::Mul(r[0], kTwoI);
  Exp(r[0]);                           // w = exp(2 i z)
  CopyValue(r[1], r[0]);
  arith::Sub(r[0], kOne);
  arith::Add(r[1], kOne);
  arith::Mul(r[1], kImagUnit);
  arith::Div(r[0], r[1]);
  CopyValue(v, r[0]);
}

void Atan(Word* v) {
  if (!IsComplex(v)) {
    RealAtan(v);
    return;
  }
  // atan z = log((i - z) / (i + z)) / (2i). At z = i the quotient is zero, which Log refuses with
  // BadParameter.
  Regs r(2);
  CopyValue(r[0], kImagUnit);
  arith::Sub(r[0], v);
  CopyValue(r[1], kImagUnit);
  arith::Add(r[1], v);
  arith::Div(r[0], r[1]);
  Log(r[0]);
  arith::Div(r[0], kTwoI);
  CopyValue(v, r[0]);
}

namespace {

void ComplexSinhCosh(Word* v, bool cosh) {
  // A negative real part is handled by negating z, so that exp grows and its reciprocal is the
  // small term. cosh is even and needs no correction; sinh is odd and is negated back at the end.
  bool flip = IsNeg(CplxRe(v));
  Regs r(2);
  CopyValue(r[0], v);
  if (flip) arith::Neg(r[0]);
  Exp(r[0]);
  SetInt(r[1], 1);
  arith::Div(r[1], r[0]);
  if (cosh) arith::Add(r[0], r[1]);
  else arith::Sub(r[0], r[1]);
  Halve(r[0]);
  if (flip && !cosh) arith::Neg(r[0]);
  CopyValue(v, r[0]);
}

}  // namespace

void Sinh(Word* v) {
  if (IsComplex(v)) ComplexSinhCosh(v, false);
  else RealSinhCosh(v, false);
}

void Cosh(Word* v) {
  if (IsComplex(v)) ComplexSinhCosh(v, true);
  else RealSinhCosh(v, true);
}

// x := exp(y log x), in place. A zero x raises BadParameter in Log.
void PowTranscendental(Word* x, const Word* y) {
  // x and y may be scratch slots below the top: move the top below both.
  uint16_t saved = g.num.calc_top;
  // Pushes go to lower addresses, so starting from the lowest of the three keeps the scratch slots
  // of this call and of Log and Exp from landing on x or y.
  uint16_t lowest = std::min({saved, DSOff(x), DSOff(y)});
  calc::SetTop(lowest);
  try {
    Regs r(1);
    // y is copied before Log overwrites x, so the two may be the same slot.
    CopyValue(r[0], y);
    Log(x);
    if (IsReal(x) && IsReal(r[0])) {
      // real times real, truncated (as the real product does)
      PutReal(x, nat::FMul(nt::Mag(x), nt::Mag(r[0]), P()), IsNeg(x) != IsNeg(r[0]));
    } else {
      arith::Mul(x, r[0]);
    }
    Exp(x);
  } catch (...) {
    // Regs has by now put back only `lowest`; the caller's own top must be restored on the error
    // path too.
    calc::SetTop(saved);
    throw;
  }
  calc::SetTop(saved);
}

namespace {

// ---- evaluator entry points ------------------------------------------------------

template <void (*F)(Word*)>
void Unary() {
  // Bracketed leaves the argument in the top slot, and F turns it into the result there.
  eval::Bracketed();
  F(calc::Top());
}

void FnAsinAcos(bool acos) {
  eval::Bracketed();
  Word* v = calc::Top();
  // Complex arguments are refused here, and |x| > 1 is refused below rather than given a complex
  // result.
  MakeReal(v);
  bool neg = IsNeg(v);
  int p = P();
  // c = sqrt(1 - x^2) with the real product, difference and root
  Nat x = nt::Mag(v), x2 = nat::FSqr(x, p), one = nat::One(p);
  if (nat::Cmp(x2, one) > 0) Raise(Msg::BadParameter);
  Nat c = tr::Sqrt(nat::Sub(one, x2), p);
  // An empty Nat is zero, so here |x| is 1 and x / c would divide by zero. The results are given
  // directly: asin is pi/2 with the sign of x, acos is pi for -1 and the integer 0 for 1.
  if (c.empty()) {
    if (!acos) PutReal(v, HalfPiRaw(), neg);
    else if (neg) PutReal(v, PiRaw(), false);
    else v[0] = 0;
    return;
  }
  Nat a = tr::Atan(nat::FDiv(x, c, p), p);  // atan(x / c), sign of x
  if (!acos) {
    PutReal(v, a, neg);
    return;
  }
  // acos x = pi/2 - asin x, done on magnitudes: a negative x adds. For 0.5, a is pi/6 and the
  // result pi/3; for -0.5 it is 2pi/3.
  Nat h = HalfPiRaw();
  if (neg) nat::AddTo(h, a);
  else h = nat::Sub(h, a);  // atan(x / c) < pi/2 here
  PutReal(v, h, false);
}
}  // namespace

void FnAsin() { FnAsinAcos(false); }

void FnAcos() { FnAsinAcos(true); }

namespace {

// Bessel functions by their power series with the general operators.
void Bessel(bool modified) {
  eval::Expr();
  Expect(tok::kComma);
  eval::Bracketed();
  // The order was evaluated first, so it lies one slot under x.
  int64_t n;
  if (!IsInt(calc::At(1)) || !eval::IntValue(calc::At(1), n) || n < 0 || n > 1014)
    Raise(Msg::BadParameter);
  Word* x = calc::Top();
  if (!IsNumeric(x)) Raise(Msg::BadParameter);
  Word result[kSlotWords];
  {
    // The series starts at (x/2)^n / n!, and each next term is the last one times (x/2)^2 / (k (n
    // + k)).
    Regs r(4);
    Word* h = r[0];
    Word* q = r[1];
    Word* term = r[2];
    Word* sum = r[3];
    CopyValue(h, x);
    Halve(h);
    CopyValue(q, h);
    arith::Mul(q, h);  // h ^ 2 by the squaring
    // Order 0 starts from 1 directly: integer zero is a header of 0, which the one-word exponent
    // image e cannot express. It also makes x = 0 give 1 here, while higher orders give 0.
    if (n == 0) {
      SetInt(term, 1);
    } else {
      Word e[2] = {1, Word(n)};
      CopyValue(term, h);
      arith::Pow(term, e);
      Word f[kSlotWords];
      nt::Factorial(f, int(n));
      arith::Div(term, f);
    }
    CopyValue(sum, term);
    // The sum is finished when a term has shrunk to zero at the current precision; the limit on k
    // stops a series that does not get there.
    for (uint32_t k = 1; !IsZero(term); ++k) {
      if (k > 65535) Raise(Msg::NoConvergence);
      arith::Mul(term, q);
      Word d[4];
      // At the limits the product is (1014 + 65535) * 65535 = 4,361,288,715, more than 32 bits
      // hold, hence the 64-bit arithmetic and room for three words after the header.
      nt::PutU64(d, uint64_t(n + k) * k);
      arith::Div(term, d);
      if (IsZero(term)) break;
      if (!modified && (k & 1)) arith::Sub(sum, term);
      else arith::Add(sum, term);
    }
    CopyValue(result, sum);
  }
  // The result sits in a local array because the scratch slots are released by now. Dropping x
  // leaves the order's slot on top, and the result replaces it.
  calc::Pop();
  CopyValue(calc::Top(), result);
}
}  // namespace

void FnBesselJ() { Bessel(false); }

void FnBesselI() { Bessel(true); }

namespace {

// A constant at `point` fraction words (with its integer word when nonzero).
void PushConst(int block) {
  Word* v = calc::Push();
  // Built on each call, so the constant follows the current point.
  PutReal(v, tr::ConstRaw(block, P()), false);
}
}  // namespace

void FnPi() { PushConst(constants::kPi); }

void FnE() { PushConst(constants::kE); }

void FnEuler() { PushConst(constants::kEuler); }

void FnEps() {
  Word* v = calc::Push();
  v[0] = 0x4001;
  v[1] = 1;
}

namespace {

void PiTimesReal(Word* v) {
  // Zero is returned as it stands, without becoming a real.
  if (IsZero(v)) return;
  MakeReal(v);
  PutReal(v, tr::PiTimes(nt::Mag(v), Len(v), P()), IsNeg(v));
}

}  // namespace

void FnPiTimes() {
  eval::Bracketed();
  Word* v = calc::Top();
  if (!IsComplex(v)) {
    PiTimesReal(v);
    return;
  }
  // pi is real, so it scales each part separately.
  Regs r(2);
  CopyValue(r[0], CplxRe(v));
  CopyValue(r[1], CplxIm(v));
  PiTimesReal(r[0]);
  PiTimesReal(r[1]);
  MakeComplex(v, r[0], r[1]);
}

namespace {

// ---- rounding ------------------------------------------------------------------

enum class Round { Floor, Ceil, Fix, Nearest };

void RoundTo(Round mode) {
  eval::Bracketed();
  Word* v = calc::Top();
  if (IsInt(v)) return;
  if (IsRational(v)) {
    bool neg = IsNeg(RatNum(v));
    Nat n = nt::Mag(RatNum(v)), d = nt::Mag(RatDen(v)), q, rem;
    if (mode == Round::Nearest) {
      // Takes (floor(2n / d) + 1) / 2 on the magnitude, so halves go away from zero: 5/2 gives (5
      // + 1) / 2 = 3 and -5/2 gives -3, while 7/3 gives (4 + 1) / 2 = 2.
      nat::ShiftLeft(n, 1);
      nat::DivMod(n, d, &q, nullptr);
      nat::AddSmall(q, 1);
      nat::ShiftRight(q, 1);
      nt::Put(v, q, neg);
      return;
    }
    // For -7/2, q is 3 with a remainder: floor steps to -4, ceil and fix stay at -3.
    nat::DivMod(n, d, &q, &rem);
    bool frac = !rem.empty();
    // q is the truncated magnitude; floor and ceil step away when inexact.
    if (frac && ((mode == Round::Floor && neg) || (mode == Round::Ceil && !neg))) nat::AddSmall(q, 1);
    nt::Put(v, q, neg);
    return;
  }
  if (!IsReal(v)) Raise(Msg::BadParameter);
  int p = P(), len = Len(v);
  bool neg = IsNeg(v);
  bool frac = false;
  // Words 1 to p hold the fraction, lowest first; a short image has fewer than p, and reading
  // beyond len would pick up stale words.
  for (int i = 1; i <= std::min(p, len); ++i) frac |= v[i] != 0;
  // The top bit of word p is worth one half. An image shorter than p words is below 1/65536 and
  // cannot reach it.
  bool half = len >= p && (v[p] & 0x8000);
  Nat m = nt::IntPartMag(v, p);
  switch (mode) {
    case Round::Floor: if (frac && neg) nat::AddSmall(m, 1); break;
    case Round::Ceil: if (frac && !neg) nat::AddSmall(m, 1); break;
    case Round::Fix: break;
    case Round::Nearest: if (len >= p && half) nat::AddSmall(m, 1); break;
  }
  nt::Put(v, m, neg);
}
}  // namespace

void FnInt() { RoundTo(Round::Floor); }

void FnCeil() { RoundTo(Round::Ceil); }

void FnFix() { RoundTo(Round::Fix); }

void FnRound() { RoundTo(Round::Nearest); }

namespace {

// ---- parts of complex numbers ------------------------------------------------------

void Part(int which) {  // 0 re, 1 im, 2 conj
  eval::Bracketed();
  Word* v = calc::Top();
  if (!IsNumeric(v)) Raise(Msg::BadParameter);
  if (!IsComplex(v)) {
    // A value that is not complex is its own real part and conjugate; only its imaginary part,
    // integer zero, has to be written.
    if (which == 1) v[0] = 0;
    return;
  }
  // The parts lie inside v, so the result is assembled in t and copied over v last.
  Word t[kSlotWords];
  if (which == 0) CopyValue(t, CplxRe(v));
  else if (which == 1) CopyValue(t, CplxIm(v));
  else {
    Word im[kSlotWords];
    CopyValue(im, CplxIm(v));
    FlipSign(im);
    CopyValue(t, CplxRe(v));
    MakeComplex(t, t, im);
  }
  CopyValue(v, t);
}
}  // namespace

void FnRe() { Part(0); }

void FnIm() { Part(1); }

void FnConj() { Part(2); }

// The hook runs both ways: arith calls PowTranscendental through this pointer, and that calls
// arith's operators in turn.
void RegisterTranscendental() { arith::pow_transcendental = PowTranscendental; }

void FnSqrt() { Unary<Sqrt>(); }
void FnExp() { Unary<Exp>(); }
void FnLog() { Unary<Log>(); }
void FnSin() { Unary<Sin>(); }
void FnCos() { Unary<Cos>(); }
void FnTan() { Unary<Tan>(); }
void FnAtan() { Unary<Atan>(); }
void FnSinh() { Unary<Sinh>(); }
void FnCosh() { Unary<Cosh>(); }
void FnArg() { Unary<Arg>(); }

}  // namespace kx::builtins
