/*
 * Runs the numeric built-ins: a handler parses its arguments from the program text onto the
 * CalcStack, checks their kinds, and leaves one result in their place. Arguments are pushed left
 * to right, so the last is calc::Top() and the first of n is calc::At(n - 1). The long arithmetic
 * is left to nt, nat, ki and arith. The random functions share one generator state, which the
 * randomize command and the clearing of variables reseed. The short-circuit lists are parsed item
 * by item, because they may jump over the rest of their text.
 */
#include "builtins/numtheory.h"

#include <ctime>

#include "builtins/numtheory_core.h"
#include "builtins/transcend.h"
#include "eval/eval.h"
#include "exec/dispatch.h"
#include "num/arith.h"
#include "num/integer.h"
#include "text/cache.h"
#include "text/position.h"
#include "text/tokens.h"
#include "vars/vars.h"

namespace kx::builtins {

namespace {

using nat::Nat;

// n arguments: all but the last with Expr and ",", the last bracketed.
void Args(int n) {
  for (int i = 1; i < n; ++i) {
    eval::Expr();
    Expect(tok::kComma);
  }
  eval::Bracketed();
}

// Two or more arguments up to ")"; returns their count.
int ArgList() {
  int n = 1;
  eval::Expr();
  while (Accept(tok::kComma)) {
    eval::Expr();
    ++n;
  }
  Expect(')');
  if (n < 2) Raise(Msg::Syntax);
  return n;
}

// Replaces the n argument entries by the image r.
void Result(int n, const Word* r) {
  // After n - 1 pops the first argument's slot is the top and takes the result. Callers build r in
  // a local buffer, so the arguments stay readable until this point.
  for (int i = 1; i < n; ++i) calc::Pop();
  CopyValue(calc::Top(), r);
}
void ResultInt(int n, int64_t x) {
  // Room for the header and three 16-bit words, so |x| must stay below 2^48; the callers here pass
  // at most 32 bits.
  Word r[4];
  nt::PutU64(r, uint64_t(x < 0 ? -x : x), x < 0);
  Result(n, r);
}

bool IsPolyKind(const Word* v) { return KindOf(v) == kKindPoly || KindOf(v) == kKindPolyMod; }

void NeedInt(const Word* v) {
  if (!IsInt(v)) Raise(Msg::BadParameter);
}

// Integer argument in [lo, hi].
int64_t IntIn(const Word* v, int64_t lo, int64_t hi) {
  int64_t x;
  if (!IsInt(v) || !eval::IntValue(v, x) || x < lo || x > hi) Raise(Msg::BadParameter);
  return x;
}

// Integer part of an integer, real or (after conversion) rational, in place.
void ToIntPart(Word* v) {
  if (IsRational(v)) arith::ToReal(v);
  if (IsReal(v)) RealToInt(v);
  if (!IsInt(v)) Raise(Msg::BadParameter);
}

// Magnitude of a number's image in place: |x| for integers and reals, the
// numerator's sign for rationals.
void ClearSign(Word* v) {
  if (IsRational(v)) v[1] &= Word(~kSignBit);
  else v[0] &= Word(~kSignBit);
}

// ---- functions -------------------------------------------------------------

}  // namespace

void FnAbs() {
  eval::Bracketed();
  Word* v = calc::Top();
  if (IsComplex(v)) {
    Word r[kSlotWords];
    ComplexAbs(r, v);
    CopyValue(v, r);
    return;
  }
  if (!IsInt(v) && !IsReal(v) && !IsRational(v)) Raise(Msg::BadParameter);
  ClearSign(v);
}

void FnSgn() {
  eval::Bracketed();
  Word* v = calc::Top();
  if (!IsInt(v) && !IsReal(v) && !IsRational(v)) Raise(Msg::BadParameter);
  // A rational carries its sign on the numerator.
  bool neg = IsRational(v) ? IsNeg(RatNum(v)) : IsNeg(v);
  ResultInt(1, IsZero(v) ? 0 : neg ? -1 : 1);
}

void FnLen() {
  eval::Bracketed();
  Word* v = calc::Top();
  switch (KindOf(v)) {
    case kKindInt: ResultInt(1, nat::BitLen(nt::Mag(v))); return;
    case kKindString: ResultInt(1, StringBytes(v)); return;
    case kKindPacked:
    case kKindPoly: ResultInt(1, Len(v) ? v[1] : 0); return;
    case kKindPolyMod: ResultInt(1, Len(v) - 1); return;
    default: Raise(Msg::BadParameter);
  }
}

void FnBit() {
  Args(2);
  const Word* i = calc::At(1);
  const Word* x = calc::Top();
  NeedInt(i);
  NeedInt(x);
  int bit = 0;
  // The index is limited to one word; a negative or longer index yields 0, as does one past the
  // top word. Index 17 reads bit 1 of x[2], because the magnitude starts behind the header at
  // x[1]. The sign of x plays no part.
  if (!IsNeg(i) && Len(i) <= 1) {
    int k = Len(i) ? i[1] : 0;
    if (k / 16 < Len(x)) bit = (x[1 + k / 16] >> (k % 16)) & 1;
  }
  ResultInt(2, bit);
}

void FnGcd() {
  int n = ArgList();
  for (int i = 0; i < n; ++i)
    if (IsPolyKind(calc::At(i))) {
      if (!poly_gcd) Raise(Msg::BadParameter);
      poly_gcd(n);
      return;
    }
  for (int i = 0; i < n; ++i) NeedInt(calc::At(i));
  Word acc[kSlotWords], t[kSlotWords];
  // Starts from the first argument without its sign and folds in the others from left to right.
  CopyValue(acc, calc::At(n - 1));
  acc[0] &= Word(~kSignBit);
  for (int i = n - 2; i >= 0; --i) {
    ki::Gcd(t, acc, calc::At(i));
    CopyValue(acc, t);
  }
  Result(n, acc);
}

void FnLcm() {
  int n = ArgList();
  for (int i = 0; i < n; ++i)
    if (IsPolyKind(calc::At(i))) {
      if (!poly_lcm) Raise(Msg::BadParameter);
      poly_lcm(n);
      return;
    }
  for (int i = 0; i < n; ++i) NeedInt(calc::At(i));
  calc::Scratch(4);
  Nat acc = nt::Mag(calc::At(n - 1));
  bool neg = IsNeg(calc::At(n - 1));
  // Each step uses lcm(a, b) = a * (b / gcd(a, b)); dividing first is exact and keeps the product
  // short. The signs multiply: 4 and -6 have gcd 2, giving 4 * 3 = 12 and the result -12. A zero
  // argument empties acc and ends the loop, and nt::Put then ignores neg.
  for (int i = n - 2; i >= 0 && !acc.empty(); --i) {
    const Word* b = calc::At(i);
    Nat bm = nt::Mag(b);
    if (bm.empty()) { acc.clear(); break; }
    neg ^= IsNeg(b);
    Word aw[kSlotWords], gw[kSlotWords];
    nt::Put(aw, acc);
    ki::Gcd(gw, aw, b);
    Nat q;
    nat::DivMod(bm, nt::Mag(gw), &q, nullptr);
    acc = nat::Mul(acc, q);
    if (nat::WordLen(acc) > kMaxWords) Raise(Msg::TooLarge);
  }
  Word r[kSlotWords];
  nt::Put(r, acc, neg);
  Result(n, r);
}

void FnIsqrt() {
  eval::Bracketed();
  Word* v = calc::Top();
  if (IsZero(v)) {
    // The remainder cell is a second output, so it must be written on this early exit too; the
    // zero argument itself stays as the result.
    calc::RemainderCell()[0] = 0;
    return;
  }
  if (IsComplex(v) || !IsNumeric(v)) Raise(Msg::BadParameter);
  if (IsRational(v) ? IsNeg(RatNum(v)) : IsNeg(v)) Raise(Msg::BadParameter);
  // Dropping the fraction first does not change the floor of the root, but the remainder then
  // refers to the integer part: 38/5 becomes 7, with root 2 and remainder 3.
  if (IsRational(v)) {
    Nat q;
    nat::DivMod(nt::Mag(RatNum(v)), nt::Mag(RatDen(v)), &q, nullptr);
    nt::Put(v, q);
  }
  RealToInt(v);
  Word r[kSlotWords];
  nt::ISqrt(r, v, calc::RemainderCell());
  Result(1, r);
}

void FnKro() {
  Args(2);
  ResultInt(2, nt::Kro(calc::At(1), calc::Top()));
}

void FnPrm() {
  eval::Bracketed();
  ResultInt(1, nt::Prm(int(IntIn(calc::Top(), 0, 65535))));
}

void FnMoeb() {
  eval::Bracketed();
  ResultInt(1, nt::Moeb(uint32_t(IntIn(calc::Top(), 1, 0xFFFFFFFFll))));
}

void FnEul() {
  eval::Bracketed();
  ResultInt(1, nt::Eul(uint32_t(IntIn(calc::Top(), 1, 0xFFFFFFFFll))));
}

void FnPrmdiv() {
  eval::Bracketed();
  NeedInt(calc::Top());
  Word r[kSlotWords];
  nt::PrmDiv(r, calc::Top());
  Result(1, r);
}

void FnModpow() {
  Args(3);
  // The modulus is on top, the exponent at depth 1 and the base at depth 2. A polynomial modulus
  // or base sends all three, untouched, to the hook.
  if (IsPolyKind(calc::Top()) || IsPolyKind(calc::At(2))) {
    if (!poly_modpow) Raise(Msg::BadParameter);
    poly_modpow(3);
    return;
  }
  Word r[kSlotWords];
  nt::ModPow(r, calc::At(2), calc::At(1), calc::Top());
  Result(3, r);
}

void FnModinv() {
  Args(2);
  Word r[kSlotWords];
  nt::ModInv(r, calc::At(1), calc::Top());
  Result(2, r);
}

void FnAlen() {
  eval::Bracketed();
  Word* v = calc::Top();
  if (!IsInt(v) && !IsReal(v)) Raise(Msg::BadParameter);
  // Counts the decimal digits of the integer part; a real below 1 has an empty magnitude and still
  // counts as one digit.
  ResultInt(1, nt::ALen(nt::IntPartMag(v, g.num.point)));
}

void FnNxtprm() {
  eval::Bracketed();
  Word* v = calc::Top();
  ToIntPart(v);
  Word r[kSlotWords];
  nt::NxtPrm(r, v);
  Result(1, r);
}

namespace {

void MaxMin(bool want_max) {
  int n = ArgList();
  int best = n - 1;  // depth of the running result
  for (int i = n - 2; i >= 0; --i) {
    // As used here, Order gives 2 when its first operand is the larger and 4 when it is the
    // smaller. Any other answer keeps the current best, so the leftmost of equal values wins.
    int o = arith::Order(calc::At(i), calc::At(best));
    if (o == (want_max ? 2 : 4)) best = i;
  }
  // The winner must reach the deepest slot before the pops discard the others.
  if (best != n - 1) CopyValue(calc::At(n - 1), calc::At(best));
  for (int i = 1; i < n; ++i) calc::Pop();
}
}  // namespace

void FnMax() { MaxMin(true); }

void FnMin() { MaxMin(false); }

void FnSft() {
  Args(2);
  Word* x = calc::At(1);
  if (!IsInt(x) && !IsReal(x)) Raise(Msg::BadParameter);
  const Word* nw = calc::Top();
  NeedInt(nw);
  // The count is one word: a longer left count is too large, a longer right
  // count shifts everything out.
  if (Len(nw) > 1) {
    if (!IsNeg(nw)) Raise(Msg::TooLarge);
    calc::Pop();
    calc::Top()[0] = 0;
    return;
  }
  int64_t n = Len(nw) ? nw[1] : 0;
  if (IsNeg(nw)) n = -n;
  if (n > 20000) {
    // Zero stays zero under any shift, so a large one-word count becomes a shift by 0 instead of
    // an error.
    if (!IsZero(x)) Raise(Msg::TooLarge);
    n = 0;
  }
  // A value of 540 words has 8640 bits, so 20000 places already shift everything out.
  if (n < -20000) n = -20000;
  calc::Pop();
  ki::Shift(calc::Top(), int32_t(n));
}

namespace {

void OddEven(bool odd) {
  eval::Bracketed();
  Word* v = calc::Top();
  NeedInt(v);
  int low = Len(v) ? v[1] & 1 : 0;
  ResultInt(1, odd ? low : 1 - low);
}
}  // namespace

void FnOdd() { OddEven(true); }

void FnEven() { OddEven(false); }

void FnFactorial() {
  eval::Bracketed();
  Word r[kSlotWords];
  // 1012 to 1014 pass this range check and fail later in nt::Put with TooLarge, not BadParameter.
  nt::Factorial(r, int(IntIn(calc::Top(), 0, 1014)));
  Result(1, r);
}

void FnCombi() {
  Args(2);
  int n = int(IntIn(calc::At(1), 0, 65535)), k = int(IntIn(calc::Top(), 0, 65535));
  Word r[kSlotWords];
  nt::Combi(r, n, k);
  Result(2, r);
}

void FnRnd() {
  uint32_t s = nt::RngStep();
  // Scales s from the range below 2^31 - 1 to 32 fraction bits: t = floor(s * 2^32 / (2^31 - 1)),
  // which is 2s, plus 1 once 2s reaches 2^31 - 1. For s = 1073741824, 2s = 2147483648 and t =
  // 2147483649.
  uint64_t t = uint64_t(s) * 2;
  if (t >= 2147483647u) ++t;
  int p = g.num.point;
  Word* v = calc::Push();
  std::fill(v + 1, v + 1 + p, Word(0));
  v[p - 1] = Word(t);
  v[p] = Word(t >> 16);
  v[0] = Word(kKindReal | p);
  // The top word is zero when t < 65536, so the length in the header may need shortening.
  Normalize(v);
}

void FnIrnd() {
  Word* v = calc::Push();
  nt::PutU64(v, nt::RngStep() & 0x7FFF);
}

void CmdRandomize() {
  uint8_t t = PeekTok();
  if (t == tok::kColon || t == tok::kEol || t == tok::kElse || t == tok::kRem) {
    std::time_t now = std::time(nullptr);
    std::tm lt{};
    localtime_r(&now, &lt);
    // Halving the hour keeps the seed within 16 bits: 15:30:20 gives (7 * 60 + 30) * 60 + 20 =
    // 27020, the same as 14:30:20.
    uint32_t s = uint32_t(((lt.tm_hour / 2) * 60 + lt.tm_min) * 60 + lt.tm_sec) & 0xFFFF;
    nt::Randomize(s);
    return;
  }
  nt::Randomize(uint32_t(eval::ExprInt(0, 65535)));
}

namespace {

void AbsMaxAdd(bool add) {
  eval::Bracketed();
  Word* v = calc::Top();
  if (!IsComplex(v)) {
    if (!IsInt(v) && !IsReal(v) && !IsRational(v)) Raise(Msg::BadParameter);
    ClearSign(v);
    return;
  }
  // The two pushes move the complex argument to depth 2. The parts are worked on in these slots,
  // then a replaces the argument: for 3-4i the sum is 7 and the maximum 4.
  Word* a = calc::Push();
  Word* b = calc::Push();
  CopyValue(a, CplxRe(calc::At(2)));
  CopyValue(b, CplxIm(calc::At(2)));
  a[0] &= Word(~kSignBit);
  b[0] &= Word(~kSignBit);
  if (add) arith::Add(a, b);
  else if (arith::Order(b, a) == 2) CopyValue(a, b);
  calc::Pop();
  CopyValue(calc::At(1), a);
  calc::Pop();
}
}  // namespace

void FnAbsmax() { AbsMaxAdd(false); }

void FnAbsadd() { AbsMaxAdd(true); }

namespace {

// ---- and{ / or{ ----------------------------------------------------------------

// Position behind the `}` matching the list whose items start at pos; lists
// continue over line ends.
uint16_t ListEnd(uint16_t pos) {
  // Counts the nested and{ / or{ lists still open; only a brace met at depth 0 closes the list
  // being scanned.
  int depth = 0;
  for (;;) {
    uint8_t b = *DS(pos);
    if (b == tok::kEol) {
      uint16_t next = uint16_t(pos + 1);
      // A zero word behind the line end, or a position outside the text area, means the list was
      // never closed.
      if (DSRd16(next) == 0 || !text::InTextArea(next)) Raise(Msg::Syntax);
      pos = uint16_t(next + text::kHeaderBytes);
      continue;
    }
    if (b == '}') {
      if (depth == 0) return uint16_t(pos + 1);
      --depth;
    } else if (b == tok::kPrefixC &&
               (*DS(uint16_t(pos + 1)) == tok::kCAndBrace || *DS(uint16_t(pos + 1)) == tok::kCOrBrace)) {
      ++depth;
    }
    pos = text::StepItemInLine(pos);
  }
}

void ShortCircuit(bool is_and) {
  // The two bytes at the program pointer hold the cached end position of the list, 0 while
  // unknown. The first run scans for it and stores it in the program text, so later runs can jump
  // at once. The scan must start at the first item, hence the Advance before it.
  uint16_t link = PP();
  Advance(2);
  uint16_t end = DSRd16(link);
  if (end == 0) {
    end = ListEnd(PP());
    DSWr16(link, end);
    text::NoteLinksCached();
  }
  int result;
  for (;;) {
    eval::Expr();
    bool nz = !IsZero(calc::Top());
    calc::Pop();
    // With and{1,0,5} the 1 lets the loop go on, the 0 settles the result as 0, and execution
    // resumes behind the brace without evaluating 5.
    if (nz != is_and) {  // and{ met a zero, or{ a nonzero
      result = is_and ? 0 : 1;
      PP() = end;
      break;
    }
    if (Accept(tok::kComma)) {
      if (PeekTok() == tok::kEol) {  // continuation line beginning with ":"
        uint16_t next = uint16_t(PP() + 1);
        if (DSRd16(next) == 0 || !text::InTextArea(next)) Raise(Msg::Syntax);
        PP() = uint16_t(next + text::kHeaderBytes);
        Expect(tok::kColon);
      }
      continue;
    }
    if (Accept('}')) {
      result = is_and ? 1 : 0;
      break;
    }
    Raise(Msg::Syntax);
  }
  nt::PutU64(calc::Push(), uint64_t(result));
}
}  // namespace

void FnAnd() { ShortCircuit(true); }

void FnOr() { ShortCircuit(false); }

// Leaves the state at 4660 * 16807 = 78320620, since nt::Randomize takes one generator step after
// storing the seed.
void SeedGenerator() { nt::Randomize(0x1234); }

void RegisterNumberTheory() {
  // Start-up and every clearing of all variables seed the generator.
  vars::clear_random = SeedGenerator;
  SeedGenerator();
}

}  // namespace kx::builtins
