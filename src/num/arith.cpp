// Operator dispatch by kind pair. Kinds are classified as integer, real,
// complex, rational; strings, packed values and polynomials are settled
// before the numeric table.
#include "num/arith.h"

#include "num/arith_internal.h"

namespace kx::arith {

namespace {

using namespace detail;

enum Class { kI, kR, kC, kQ, kOther };

Class ClassOf(const Word* v) {
  switch (KindOf(v)) {
    case kKindInt: return kI;
    case kKindReal: return kR;
    case kKindComplex: return kC;
    case kKindRational: return kQ;
    default: return kOther;
  }
}

bool IsPolyKind(const Word* v) { return KindOf(v) == kKindPoly || KindOf(v) == kKindPolyMod; }
bool IsStringOrPacked(const Word* v) { return KindOf(v) == kKindString || KindOf(v) == kKindPacked; }

// The kind pair of a numeric operation; anything non-numeric is BadParameter.
struct Pair {
  Class a, b;
  bool Has(Class c) const { return a == c || b == c; }
};
Pair NumericPair(const Word* a, const Word* b) {
  Pair p{ClassOf(a), ClassOf(b)};
  if (p.a == kOther || p.b == kOther) Raise(Msg::BadParameter);
  return p;
}

// Calls op(a, b') with rationals among a and b made reals (b through a copy).
template <class Op>
void WithReals(Word* a, const Word* b, Op op) {
  // The IR routines mix integers and reals themselves, so only rationals need converting; b is
  // const and is therefore converted in a scratch slot.
  RatToReal(a);
  if (!IsRational(b)) {
    op(a, b);
    return;
  }
  Frame f(1);
  CopyValue(f[1], b);
  RatToReal(f[1]);
  op(a, f[1]);
}

void Concatenate(Word* a, const Word* b) {
  int la = StringBytes(a), lb = StringBytes(b);
  if (la + lb > kMaxStringBytes) Raise(Msg::TooLarge);
  uint8_t* bytes = reinterpret_cast<uint8_t*>(a + 1);
  std::memmove(bytes + la, StringData(b), size_t(lb));
  int l = la + lb, n = (l + 1) / 2;
  if (l & 1) bytes[l] = 0;
  // An odd byte count is marked by the sign bit: 3 + 2 bytes give l = 5, n = 3 words, a zero pad
  // byte and the bit set.
  a[0] = Word(kKindString | n | ((l & 1) ? kSignBit : 0));
}

// A packed value plus a packed value joins the lists; plus anything else
// appends it as one more element.
void Append(Word* a, const Word* b) {
  int na = Len(a);
  if (KindOf(b) == kKindPacked) {
    int nb = Len(b);
    if (na + nb - 1 > kMaxWords) Raise(Msg::TooLarge);
    // Each length includes a count word and only one survives: lengths 3 and 4 join to 6, with the
    // 3 words from b + 2 moved behind a.
    std::memmove(a + 1 + na, b + 2, size_t(nb - 1) * 2);
    a[1] = Word(a[1] + b[1]);
    a[0] = Word(kKindPacked | (na + nb - 1));
  } else {
    int nb = ImageWords(b);
    if (na + nb > kMaxWords) Raise(Msg::TooLarge);
    std::memmove(a + 1 + na, b, size_t(nb) * 2);
    a[1] = Word(a[1] + 1);
    a[0] = Word(kKindPacked | (na + nb));
  }
}

// The widest kind present picks the routine, complex before real before rational: 1/2 plus a real
// takes the real branch, because AddQ takes no reals.
void AddNumeric(Word* a, const Word* b, bool subtract) {
  Pair p = NumericPair(a, b);
  if (p.Has(kC)) {
    AddC(a, b, subtract);
  } else if (p.Has(kR)) {
    WithReals(a, b, [subtract](Word* x, const Word* y) {
      if (subtract)
        SubIR(x, y);
      else
        AddIR(x, y);
    });
  } else if (p.Has(kQ)) {
    AddQ(a, b, subtract);
  } else if (subtract) {
    SubIR(a, b);
  } else {
    AddIR(a, b);
  }
}

// A relation's result into the left slot, then the pop.
void Truth(Word* l, bool t) {
  // False is header 0, the integer zero; true is header 1 with word 1, the integer one.
  l[0] = t;
  l[1] = 1;
  calc::Pop();
}

// Hands a polynomial operand to the polynomial subsystem.
void PolyHandOver(uint8_t tok) {
  // The hook does the pop itself, so callers must return without another Pop.
  if (!poly_binary) Raise(Msg::BadParameter);
  poly_binary(tok);
}

}  // namespace

// ---- Images -------------------------------------------------------------------

void Add(Word* a, const Word* b) {
  // Tested first, as a packed left side takes strings and polynomials as elements too; a packed
  // value to the right of another kind raises.
  if (KindOf(a) == kKindPacked) {
    Append(a, b);
    return;
  }
  if (IsStringOrPacked(a) || IsStringOrPacked(b)) {
    if (KindOf(a) != kKindString || KindOf(b) != kKindString) Raise(Msg::BadParameter);
    Concatenate(a, b);
    return;
  }
  AddNumeric(a, b, false);
}

void Sub(Word* a, const Word* b) {
  if (IsNumeric(a) && IsNumeric(b)) {
    AddNumeric(a, b, true);
    return;
  }
  // The right operand negated, then added (a packed value appends -b).
  Frame f(1);
  CopyValue(f[1], b);
  // Neg raises for strings and packed values, so neither can be subtracted, not even from a packed
  // value.
  Neg(f[1]);
  Add(a, f[1]);
}

void Mul(Word* a, const Word* b) {
  Pair p = NumericPair(a, b);
  if (p.Has(kC))
    MulC(a, b);
  else if (p.Has(kR))
    WithReals(a, b, MulIR);
  else if (p.Has(kQ))
    MulQ(a, b);
  else
    MulIR(a, b);
}

// Rationals become reals here even when both sides are exact; RatDiv is the form that keeps them
// exact.
void Div(Word* a, const Word* b) {
  Pair p = NumericPair(a, b);
  if (p.Has(kC))
    DivC(a, b);
  else
    WithReals(a, b, DivIR);
}

void RatDiv(Word* a, const Word* b) {
  Pair p = NumericPair(a, b);
  if (p.Has(kC))
    DivC(a, b);
  else if (p.Has(kR))
    WithReals(a, b, DivIR);
  else
    RatDivQ(a, b);
}

namespace {
void IntegerDivision(Word* a, const Word* b, bool want_rem) {
  Pair p = NumericPair(a, b);
  if (p.a == kI && p.b == kI) {
    // The kernel leaves the quotient in a and the remainder in the shared cell, which is filled
    // whichever of the two is asked for.
    ki::IntDiv(a, b, Rem());
    if (want_rem) CopyValue(a, Rem());
  } else if (p.a == kC && p.b == kI) {
    IntDivC(a, b, want_rem);
  } else {
    Raise(Msg::BadParameter);
  }
}
}  // namespace

void IntDiv(Word* a, const Word* b) { IntegerDivision(a, b, false); }
void Mod(Word* a, const Word* b) { IntegerDivision(a, b, true); }

void Neg(Word* v) {
  switch (KindOf(v)) {
    case kKindInt:
    case kKindReal:
      FlipSign(v);
      break;
    case kKindRational:
      // Flipping the numerator alone negates the fraction; flipping both parts would cancel out.
      FlipSign(RatNum(v));
      break;
    case kKindComplex:
      FlipSign(CplxRe(v));
      FlipSign(CplxIm(v));
      break;
    case kKindPoly:
    case kKindPolyMod:
      if (!poly_neg) Raise(Msg::BadParameter);
      poly_neg(v);
      break;
    default:
      Raise(Msg::BadParameter);
  }
}

// ---- CalcStack ------------------------------------------------------------------

void Binary(uint8_t tok) {
  Word* l = calc::At(1);
  Word* r = calc::At(0);
  // Integers have kind bits 0, so one test on the OR covers both operands. Tokens not listed here,
  // such as relations and the power, leave the switch for the general path.
  if (((l[0] | r[0]) & kKindMask) == 0) {
    // Two integers: straight to the kernel.
    switch (tok) {
      case tok::kPlus: ki::Add(l, r); return calc::Pop();
      case tok::kMinus: ki::Sub(l, r); return calc::Pop();
      case tok::kTimes: ki::Mul(l, r, Point()); return calc::Pop();
      case tok::kIntDiv: ki::IntDiv(l, r, Rem()); return calc::Pop();
      case tok::kMod:
        ki::IntDiv(l, r, Rem());
        CopyValue(l, Rem());
        return calc::Pop();
      default: break;
    }
  }
  // The pointer type selects the two-argument overloads; the forms without arguments would call
  // Binary again.
  void (*op)(Word*, const Word*);
  switch (tok) {
    // Relations and logic finish before the polynomial test below, so they are not handed to
    // poly_binary.
    case tok::kOr: return Truth(l, !IsZero(l) || !IsZero(r));
    case tok::kAnd: return Truth(l, !IsZero(l) && !IsZero(r));
    case tok::kEqual: return Truth(l, Equal(l, r));
    case tok::kNe: return Truth(l, !Equal(l, r));
    case tok::kGt: return Truth(l, Order(l, r) == 2);
    // Order gives 4 for less, 2 for greater and 1 for equal, so >= is anything but 4: 3 >= 3 gives
    // 1 and holds.
    case tok::kGe: return Truth(l, Order(l, r) != 4);
    case tok::kLt: return Truth(l, Order(l, r) == 4);
    case tok::kLe: return Truth(l, Order(l, r) != 2);
    case tok::kPlus: op = Add; break;
    case tok::kMinus: op = Sub; break;
    case tok::kTimes: op = Mul; break;
    case tok::kDivide: op = Div; break;
    case tok::kMod: op = Mod; break;
    case tok::kIntDiv: op = IntDiv; break;
    case tok::kRatDiv: op = RatDiv; break;
    case tok::kPower: op = Pow; break;
    default: Raise(Msg::Syntax);
  }
  if (tok == tok::kPower) {
    // For a power only the left side is tested; a polynomial exponent goes on to Pow.
    if (IsPolyKind(l)) return PolyHandOver(tok);
  } else if (!IsStringOrPacked(l) && !IsStringOrPacked(r) && (IsPolyKind(l) || IsPolyKind(r))) {
    // Reached only without a string or packed operand: a packed value plus a polynomial must go to
    // Add, which appends it.
    return PolyHandOver(tok);
  }
  // The result lands in the left slot, which becomes the top after the pop.
  op(l, r);
  calc::Pop();
}

void Add() { Binary(tok::kPlus); }
void Sub() { Binary(tok::kMinus); }
void Mul() { Binary(tok::kTimes); }
void Div() { Binary(tok::kDivide); }
void RatDiv() { Binary(tok::kRatDiv); }
void IntDiv() { Binary(tok::kIntDiv); }
void Mod() { Binary(tok::kMod); }
void Pow() { Binary(tok::kPower); }

}  // namespace kx::arith
