// The operator hand-over for polynomial operands, the text form, and the
// entry points the number-theory handlers call for polynomial arguments.
#include "builtins/poly_args.h"
#include "builtins/poly.h"
#include "num/arith.h"
#include "console/print.h"

namespace kx::poly {
namespace {

using bi::Buf;

bool IsNumberKind(const Word* v) {
  Word k = KindOf(v);
  return k == kKindInt || k == kKindRational || k == kKindReal || k == kKindComplex;
}

uint32_t ExponentArg(const Word* n) {
  if (IsZero(n)) return 0;
  // A header of exactly 1 is a positive integer of one word, so exponents range from 0 to 65535.
  if (n[0] != 1) Raise(Msg::BadParameter);  // kind, sign or length
  return n[1];
}

void BinaryMod(uint8_t tok, Word* l, const Word* r, Word* out) {
  Word p = g.bi.modulus;
  Buf a, b;
  // Brings an operand to residue form: a number becomes a constant modulo p, while a polynomial
  // with number coefficients is refused rather than reduced silently.
  auto lift = [p](Word* dst, const Word* v) {
    if (KindOf(v) == kKindPolyMod) CopyValue(dst, v);
    else if (KindOf(v) == kKindPoly) Raise(Msg::BadParameter);
    else ScalarToMod(dst, v, p);
  };
  switch (tok) {
    case tok::kPlus: case tok::kMinus: case tok::kTimes:
      lift(a.data(), l);
      lift(b.data(), r);
      if (tok == tok::kPlus) ModAdd(out, a.data(), b.data(), p);
      else if (tok == tok::kMinus) ModSub(out, a.data(), b.data(), p);
      else ModMul(out, a.data(), b.data(), p);
      return;
    case tok::kDivide: case tok::kRatDiv: {
      if (KindOf(l) != kKindPolyMod) Raise(Msg::BadParameter);
      Word s;
      if (KindOf(r) == kKindPolyMod) {
        if (r[1] != p) Raise(Msg::ModulusMismatch);
        // Length 2 is the modulus word and one coefficient, so the divisor has to be a constant.
        if (Len(r) != 2) Raise(Msg::BadParameter);
        s = r[2];
      } else {
        // Has to come before Residue, which would otherwise be asked to reduce by 0.
        if (p == 0) Raise(Msg::ModulusMismatch);
        s = Residue(r, p);
      }
      // A nonzero number can still vanish here, as 14 does modulo 7.
      if (s == 0) Raise(Msg::DivByZero);
      // Division is multiplication by the inverse: modulo 7 the inverse of 3 is 5, so 6x / 3
      // becomes 30x, that is 2x.
      ModScale(out, l, InvMod(s, p), p);
      return;
    }
    case tok::kIntDiv: case tok::kMod: {
      lift(a.data(), l);
      lift(b.data(), r);
      // Both operators leave the remainder in this cell; the modulo operator then copies it out as
      // its result as well.
      Word* rem = calc::RemainderCell();
      ModDivMod(tok == tok::kIntDiv ? out : nullptr, rem, a.data(), b.data(), p);
      if (tok == tok::kMod) CopyValue(out, rem);
      return;
    }
    case tok::kPower:
      if (KindOf(l) != kKindPolyMod) Raise(Msg::BadParameter);
      ModPowInt(out, l, ExponentArg(r), p);
      return;
  }
  Raise(Msg::BadParameter);
}

void BinaryNum(uint8_t tok, Word* l, const Word* r, Word* out) {
  bool lp = KindOf(l) == kKindPoly, rp = KindOf(r) == kKindPoly;
  switch (tok) {
    case tok::kPlus: NumAdd(out, l, r); return;
    case tok::kMinus: NumSub(out, l, r); return;
    case tok::kTimes: NumMul(out, l, r); return;
    case tok::kDivide: case tok::kRatDiv:
      // Each break in this switch leads to the checks at the end, which tell a zero divisor from
      // an operand of the wrong kind.
      if (!lp || !IsNumberKind(r) || IsZero(r)) break;
      NumCoefOp(out, l, r, tok);
      return;
    case tok::kIntDiv: case tok::kMod:
      if (!lp) break;
      if (rp) {
        // For the modulo operator the quotient pointer is null, yet NumDivMod still raises if the
        // quotient would not fit an image.
        Word* rem = calc::RemainderCell();
        NumDivMod(tok == tok::kIntDiv ? out : nullptr, rem, l, r);
        if (tok == tok::kMod) CopyValue(out, rem);
        return;
      }
      // An integer divisor works on each coefficient separately through NumCoefOp, and this path
      // does not touch the remainder cell.
      if (KindOf(r) != kKindInt) break;
      NumCoefOp(out, l, r, tok);
      return;
    case tok::kPower:
      if (!lp) break;
      NumPowInt(out, l, ExponentArg(r));
      return;
  }
  if ((tok == tok::kDivide || tok == tok::kRatDiv || tok == tok::kIntDiv || tok == tok::kMod) &&
      IsZero(r))
    Raise(Msg::DivByZero);
  Raise(Msg::BadParameter);
}

}  // namespace

bool IsPoly(const Word* v) { return KindOf(v) == kKindPoly || KindOf(v) == kKindPolyMod; }

void Binary(uint8_t tok) {
  bi::CheckImage(calc::Top());
  // Has to be handled before At(1) is read, since negation has a single operand, which it replaces
  // in place.
  if (tok == tok::kUnaryMinus) {
    Word* t = calc::Top();
    if (KindOf(t) == kKindPolyMod) ModNeg(t, t, g.bi.modulus);
    else NumNeg(t, t);
    return;
  }
  Word* l = calc::At(1);
  const Word* r = calc::Top();
  bi::CheckImage(l);
  // The result is formed aside because l and r are read straight from their stack slots, and
  // coefficient arithmetic pushes further values above them.
  Buf out;
  if (KindOf(l) == kKindPolyMod || KindOf(r) == kKindPolyMod) BinaryMod(tok, l, r, out.data());
  else BinaryNum(tok, l, r, out.data());
  // Drops the right operand, so that the result lands in the slot of the left one: two values
  // become one.
  calc::Pop();
  CopyValue(calc::Top(), out.data());
}

std::string Text(const Word* v) {
  if (!IsPoly(v)) Raise(Msg::BadParameter);
  std::string t = print::PolyText(v);
  if (t.size() > size_t(kMaxStringBytes)) Raise(Msg::TooLarge);
  return t;
}

// A number beside a polynomial counts as a polynomial of degree 0.
void Gcd(Word* out, const Word* a, const Word* b) {
  Buf x, y;
  bool mod = KindOf(a) == kKindPolyMod || KindOf(b) == kKindPolyMod;
  // Zero is copied as it is, so that the gcd routines can recognise it; other numbers become
  // constants of the form that the pair calls for.
  auto lift = [mod](Word* dst, const Word* v) {
    if (IsPoly(v) || IsZero(v)) CopyValue(dst, v);
    else if (mod) ScalarToMod(dst, v, g.bi.modulus);
    else ScalarToNum(dst, v);
  };
  lift(x.data(), a);
  lift(y.data(), b);
  if (mod) ModGcd(out, x.data(), y.data(), g.bi.modulus);
  else NumGcd(out, x.data(), y.data());
}

void ModPow(Word* out, const Word* a, const Word* n, const Word* m) {
  // The kind of m picks the arithmetic, and a base of the other polynomial kind is refused instead
  // of converted.
  if (KindOf(m) == kKindPolyMod) {
    if (!IsZero(a) && KindOf(a) != kKindPolyMod) Raise(Msg::BadParameter);
    ModPowMod(out, a, n, m, g.bi.modulus);
  } else {
    if (KindOf(a) == kKindPolyMod) Raise(Msg::BadParameter);
    NumPowMod(out, a, n, m);
  }
}

void Val2(Word* out, const Word* a, const Word* x) {
  if (KindOf(a) == kKindPolyMod) {
    Word p = g.bi.modulus;
    if (a[1] != p) Raise(Msg::BadParameter);
    if (!IsZero(x) && KindOf(x) != kKindInt) Raise(Msg::BadParameter);
    Word r = ModEval(a, Residue(x, p), p);
    // The residue is stored as an integer: a zero has only the header 0, any other residue has
    // length 1.
    out[0] = r ? 1 : 0;
    out[1] = r;
    return;
  }
  NumEval(out, a, x);
}

// Hand-overs of gcd(, lcm( and modpow( with argc values on the CalcStack.
void GcdArgs(int argc) {
  Buf acc, t;
  // At(argc - 1) is the first argument, the deepest on the stack, and At(0) the last. A single
  // argument is returned unchanged.
  CopyValue(acc.data(), calc::At(argc - 1));
  for (int i = argc - 2; i >= 0; --i) {
    Gcd(t.data(), acc.data(), calc::At(i));
    CopyValue(acc.data(), t.data());
  }
  bi::Result(argc, acc.data());
}

void LcmArgs(int argc) {
  Buf acc, gc, t;
  CopyValue(acc.data(), calc::At(argc - 1));
  Word p = g.bi.modulus;
  for (int i = argc - 2; i >= 0 && !IsZero(acc.data()); --i) {
    const Word* b = calc::At(i);
    // A zero argument makes the whole result 0, and leaving here also keeps a zero out of the
    // division below.
    if (IsZero(b)) { acc[0] = 0; break; }
    // Each step forms acc * (b / gcd(acc, b)). Dividing before multiplying keeps the intermediate
    // small: for x^2 - 1 and x - 1 the quotient is 1 and acc stays x^2 - 1.
    Gcd(gc.data(), acc.data(), b);
    Buf q;
    // One residue polynomial among the three is enough to bring all of them to residue form.
    if (KindOf(gc.data()) == kKindPolyMod || KindOf(acc.data()) == kKindPolyMod || KindOf(b) == kKindPolyMod) {
      Buf bb, gg;
      if (KindOf(b) == kKindPolyMod) CopyValue(bb.data(), b); else ScalarToMod(bb.data(), b, p);
      if (KindOf(gc.data()) == kKindPolyMod) CopyValue(gg.data(), gc.data()); else ScalarToMod(gg.data(), gc.data(), p);
      ModDivMod(q.data(), nullptr, bb.data(), gg.data(), p);
      if (KindOf(acc.data()) != kKindPolyMod) ScalarToMod(acc.data(), acc.data(), p);
      ModMul(t.data(), acc.data(), q.data(), p);
    } else {
      Buf bb, gg;
      ScalarToNum(bb.data(), b);
      ScalarToNum(gg.data(), gc.data());
      NumDivMod(q.data(), nullptr, bb.data(), gg.data());
      // acc may still be a plain number here, which NumMul unpacks as degree 0.
      NumMul(t.data(), acc.data(), q.data());
    }
    CopyValue(acc.data(), t.data());
  }
  bi::Result(argc, acc.data());
}

void ModPowArgs(int argc) {
  Buf out;
  ModPow(out.data(), calc::At(2), calc::At(1), calc::Top());
  bi::Result(3, out.data());
}

}  // namespace kx::poly
