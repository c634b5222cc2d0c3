// Ordering and equality by kind pair.
#include "num/arith.h"
#include "num/arith_internal.h"

namespace kx::arith {

namespace {

using namespace detail;

int Code(int c) { return c < 0 ? 4 : c > 0 ? 2 : 1; }

bool Identical(const Word* a, const Word* b) {
  return std::memcmp(a, b, size_t(ImageWords(a)) * 2) == 0;
}

bool IsIR(const Word* v) { return IsInt(v) || IsReal(v); }
bool IsStringOrPackedKind(Word k) { return k == kKindString || k == kKindPacked; }

// Equality of two lists of images (packed elements, polynomial coefficients):
// the count word at v[1], the images from v + 2.
bool EqualLists(const Word* a, const Word* b) {
  if (a[1] != b[1]) return false;
  const Word* x = a + 2;
  const Word* y = b + 2;
  for (int i = 0; i < a[1]; ++i) {
    if (!Equal(x, y)) return false;
    x += ImageWords(x);
    y += ImageWords(y);
  }
  return true;
}

// A real against a rational: the rational made a real (truncated) first.
int CmpRealRational(const Word* r, const Word* q) {
  Frame f(1);
  CopyValue(f[1], q);
  RatToReal(f[1]);
  return CmpIR(r, f[1]);
}

}  // namespace

int Order(const Word* a, const Word* b) {
  Word ka = KindOf(a), kb = KindOf(b);
  if (ka == kKindString && kb == kKindString) {
    int la = StringBytes(a), lb = StringBytes(b);
    int c = std::memcmp(StringData(a), StringData(b), size_t(la < lb ? la : lb));
    if (c == 0) c = la - lb;
    return Code(c);
  }
  bool qa = ka == kKindRational, qb = kb == kKindRational;
  if ((!IsIR(a) && !qa) || (!IsIR(b) && !qb)) Raise(Msg::BadParameter);
  if (!qa && !qb) return Code(CmpIR(a, b));
  if (IsReal(a)) return Code(CmpRealRational(a, b));
  if (IsReal(b)) return Code(-CmpRealRational(b, a));
  return Code(CmpQ(a, b));
}

bool Equal(const Word* a, const Word* b) {
  Word ka = KindOf(a), kb = KindOf(b);
  if (ka == kb) {
    if (ka == kKindComplex)
      return Equal(CplxRe(a), CplxRe(b)) && Equal(CplxIm(a), CplxIm(b));
    if (ka == kKindPoly || ka == kKindPacked) return EqualLists(a, b);
    if (ka == kKindString)  // the bytes; a pad byte is not part of the value
      return StringBytes(a) == StringBytes(b) &&
             std::memcmp(StringData(a), StringData(b), size_t(StringBytes(a))) == 0;
    return Identical(a, b);
  }
  if (IsStringOrPackedKind(ka) || IsStringOrPackedKind(kb)) Raise(Msg::BadParameter);
  if (ka == kKindPoly) return a[1] == 1 && Equal(a + 2, b);
  if (kb == kKindPoly) return b[1] == 1 && Equal(b + 2, a);
  if (ka == kKindPolyMod || kb == kKindPolyMod) {
    if (IsZero(ka == kKindPolyMod ? b : a)) return false;
    Raise(Msg::BadParameter);
  }
  // Two numbers of different kinds.
  if (IsZero(a) || IsZero(b)) return false;
  if (ka == kKindComplex || kb == kKindComplex) return false;
  if (IsIR(a) && IsIR(b)) return CmpIR(a, b) == 0;
  if (IsInt(a) || IsInt(b)) return false;  // an integer never equals a rational
  return IsReal(a) ? CmpRealRational(a, b) == 0 : CmpRealRational(b, a) == 0;
}

}  // namespace kx::arith
