#include "num/operands.h"

#include "num/arith.h"
#include "num/kernel.h"
#include "platform/assert.h"

namespace kx::operands {

namespace {

bool IntOrReal(const Word* v) { return (KindOf(v) & ~kKindReal) == 0; }

// dw := xw + yw over the magnitudes (lx >= ly >= 1 words); returns the
// result's length. dw may be xw or yw.
int AddMag(Word* dw, const Word* xw, int lx, const Word* yw, int ly) {
  const int full = ly / 4;
  uint32_t c = full ? uint32_t(kern::AddNWords(dw, xw, yw, full)) : 0;
  int k = 4 * full;
  for (; k < ly; ++k) {
    c += uint32_t(xw[k]) + yw[k];
    dw[k] = Word(c);
    c >>= 16;
  }
  for (; c && k < lx; ++k) {
    c += xw[k];
    dw[k] = Word(c);
    c >>= 16;
  }
  if (dw != xw && k < lx) std::memcpy(dw + k, xw + k, size_t(lx - k) * 2);
  if (!c) return lx;
  dw[lx] = 1;
  return lx + 1;
}

// dw := xw - yw over magnitudes |x| > |y| whose highest differing word is
// k, written over words 0..k only: the words above are equal and cancel. The
// caller has made sure that word k of the result is nonzero, so the result
// is k + 1 words long and nothing past it is written. dw may be xw or yw.
void SubMag(Word* dw, const Word* xw, const Word* yw, int ly, int k) {
  const int lx = k + 1;
  if (ly > lx) ly = lx;
  const int full = ly / 4;
  uint32_t b = full ? uint32_t(kern::SubNWords(dw, xw, yw, full)) : 0;
  int i = 4 * full;
  for (; i < ly; ++i) {
    uint32_t d = uint32_t(xw[i]) - yw[i] - b;
    dw[i] = Word(d);
    b = d >> 31;
  }
  for (; b && i < lx; ++i) {
    uint32_t d = uint32_t(xw[i]) - b;
    dw[i] = Word(d);
    b = d >> 31;
  }
  if (dw != xw && i < lx) std::memcpy(dw + i, xw + i, size_t(lx - i) * 2);
  KX_ASSERT(!b && dw[k] != 0);
}

// The highest word index where the magnitudes of a and b differ, with the
// ordering in cmp (-1, 0, 1); -1 for equal magnitudes.
int TopDifference(const Word* a, const Word* b, int& cmp) {
  const int la = Len(a), lb = Len(b);
  if (la != lb) {
    cmp = la < lb ? -1 : 1;
    return (la > lb ? la : lb) - 1;
  }
  for (int i = la; i >= 1; --i) {
    if (a[i] != b[i]) {
      cmp = a[i] < b[i] ? -1 : 1;
      return i - 1;
    }
  }
  cmp = 0;
  return -1;
}

}  // namespace

bool AddSub(Word* dst, const Word* a, const Word* b, bool subtract) {
  if (!IntOrReal(a) || !IntOrReal(b)) return false;
  const int la = Len(a), lb = Len(b);
  if (la >= kMaxWords || lb >= kMaxWords) return false;
  KX_ASSERT((dst == a || dst + la + 2 <= a || a + la + 1 <= dst) &&
            (dst == b || dst + lb + 2 <= b || b + lb + 1 <= dst));
  if (lb == 0) {
    if (dst != a) CopyValue(dst, a);
    return true;
  }
  if (la == 0) {
    if (dst != b) CopyValue(dst, b);
    if (subtract) dst[0] ^= kSignBit;
    return true;
  }
  const Word kind = KindOf(a);
  if (KindOf(b) != kind) return false;  // an integer with a real: the general path scales it
  const bool an = IsNeg(a), bn = IsNeg(b) != subtract;
  Word* dw = dst + 1;
  if (an == bn) {
    const int len = la >= lb ? AddMag(dw, a + 1, la, b + 1, lb) : AddMag(dw, b + 1, lb, a + 1, la);
    dst[0] = Word(kind | (an ? kSignBit : 0) | len);
    return true;
  }
  int cmp;
  const int k = TopDifference(a, b, cmp);
  if (cmp == 0) {
    dst[0] = 0;
    return true;
  }
  const Word* x = cmp > 0 ? a : b;
  const Word* y = cmp > 0 ? b : a;
  // A top word that may cancel (they differ by 1) leaves the result's length
  // open: the general path finds it.
  if (k > 0 && Word(x[k + 1] - (k < Len(y) ? y[k + 1] : 0)) == 1) return false;
  SubMag(dw, x + 1, y + 1, Len(y), k);
  dst[0] = Word(kind | ((cmp > 0 ? an : bn) ? kSignBit : 0) | (k + 1));
  return true;
}

bool Arith(uint8_t tok, Word* a, const Word* b) {
  void (*op)(Word*, const Word*);
  switch (tok) {
    case tok::kPlus: op = arith::Add; break;
    case tok::kMinus: op = arith::Sub; break;
    case tok::kTimes: op = arith::Mul; break;
    case tok::kDivide: op = arith::Div; break;
    case tok::kRatDiv: op = arith::RatDiv; break;
    case tok::kIntDiv: op = arith::IntDiv; break;
    case tok::kMod: op = arith::Mod; break;
    case tok::kPower: op = arith::Pow; break;
    default: return false;
  }
  if (!IsNumeric(a) || !IsNumeric(b)) return false;
  op(a, b);
  return true;
}

int Truth(uint8_t tok, const Word* a, const Word* b) {
  switch (tok) {
    case tok::kOr: return !IsZero(a) || !IsZero(b);
    case tok::kAnd: return !IsZero(a) && !IsZero(b);
    case tok::kEqual: return arith::Equal(a, b);
    case tok::kNe: return !arith::Equal(a, b);
    case tok::kGt: return arith::Order(a, b) == 2;
    case tok::kGe: return arith::Order(a, b) != 4;
    case tok::kLt: return arith::Order(a, b) == 4;
    case tok::kLe: return arith::Order(a, b) != 2;
    default: return -1;
  }
}

}  // namespace kx::operands
