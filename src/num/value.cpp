// ValueImage constructors and the kind conversions every subsystem relies on.
#include "num/value.h"

namespace kx {

namespace {

// Kind sets for WellFormed, one bit per ValueKind (the header's kind field).
constexpr uint32_t Bit(Word kind) { return uint32_t(1) << (kind >> 10); }
constexpr uint32_t kIntOnly = Bit(kKindInt);
constexpr uint32_t kIntReal = Bit(kKindInt) | Bit(kKindReal);
constexpr uint32_t kNumeric = kIntReal | Bit(kKindRational) | Bit(kKindComplex);
constexpr uint32_t kAnyKind = kNumeric | Bit(kKindString) | Bit(kKindPacked) | Bit(kKindPoly) | Bit(kKindPolyMod);

// True when the image at v lies within [v, end), is one of the kinds in
// `kinds` (zero counts as every numeric kind unless nonzero is asked for)
// and its parts fill its length exactly. Nesting costs a word per level, so
// the recursion is at most 540 deep.
bool WellFormed(const Word* v, const Word* end, uint32_t kinds, bool nonzero) {
  if (v >= end) return false;
  const Word h = v[0];
  const int n = h & kLenMask;
  const Word* stop = v + 1 + n;
  if (stop > end) return false;
  if (h == 0) return !nonzero;
  const Word kind = h & kKindMask;
  if (!(kinds & Bit(kind))) return false;
  const bool sign = h & kSignBit;
  switch (kind) {
    case kKindInt:
    case kKindReal: return n > 0 && v[n] != 0;
    case kKindString: return n > 0 || !sign;
    case kKindRational: {
      const Word* num = v + 1;
      if (sign || !WellFormed(num, stop, kIntOnly, true)) return false;
      const Word* den = num + ImageWords(num);
      return WellFormed(den, stop, kIntOnly, true) && !IsNeg(den) && den + ImageWords(den) == stop;
    }
    case kKindComplex: {
      const Word* re = v + 1;
      if (sign || !WellFormed(re, stop, kIntReal, false)) return false;
      const Word* im = re + ImageWords(re);
      return WellFormed(im, stop, kIntReal, true) && im + ImageWords(im) == stop;
    }
    case kKindPacked:
    case kKindPoly: {
      if (sign || n == 0) return false;
      const int count = v[1];
      if (kind == kKindPoly && count == 0) return false;
      const uint32_t inner = kind == kKindPoly ? kNumeric : kAnyKind;
      const Word* p = v + 2;
      for (int i = 0; i < count; ++i) {
        if (!WellFormed(p, stop, inner, false)) return false;
        p += ImageWords(p);
      }
      return p == stop;
    }
    case kKindPolyMod: {
      if (sign || n < 2 || v[1] < 2) return false;
      for (int i = 2; i <= n; ++i)
        if (v[i] >= v[1]) return false;
      return true;
    }
    default: return false;
  }
}

}  // namespace

void CheckImageSlow(const Word* v) {
  if (Len(v) > kMaxWords) Raise(Msg::TooLarge);
  if (!WellFormed(v, v + ImageWords(v), kAnyKind, false)) Raise(Msg::BadParameter);
}

void SetUInt(Word* v, uint64_t x) {
  int n = 0;
  while (x) {
    v[++n] = Word(x);
    x >>= 16;
  }
  v[0] = Word(n);
}

void SetInt(Word* v, int64_t x) {
  uint64_t m = x < 0 ? 0 - uint64_t(x) : uint64_t(x);
  SetUInt(v, m);
  if (x < 0) v[0] |= kSignBit;
}

void SetString(Word* v, std::string_view bytes) {
  if (bytes.size() > size_t(kMaxStringBytes)) Raise(Msg::TooLarge);
  int n = int((bytes.size() + 1) / 2);
  if (n) v[n] = 0;  // the pad byte of an odd length is 0
  std::memcpy(v + 1, bytes.data(), bytes.size());
  v[0] = Word(kKindString | n | ((bytes.size() & 1) ? kSignBit : 0));
}

bool GetInt64(const Word* v, int64_t& out) {
  if (!IsInt(v) || Len(v) > 4) return false;
  uint64_t m = 0;
  for (int i = Len(v); i >= 1; --i) m = (m << 16) | v[i];
  if (IsNeg(v)) {
    if (m > (uint64_t(1) << 63)) return false;
    out = int64_t(0 - m);
  } else {
    if (m >> 63) return false;
    out = int64_t(m);
  }
  return true;
}

void IntToReal(Word* v) {
  if (!IsInt(v) || IsZero(v)) return;
  int p = Num().point, n = Len(v);
  if (n + p > kMaxWords) Raise(Msg::TooLarge);
  std::memmove(v + 1 + p, v + 1, size_t(n) * 2);
  std::memset(v + 1, 0, size_t(p) * 2);
  v[0] = Word((v[0] & kSignBit) | kKindReal | (n + p));
}

void RealToInt(Word* v) {
  if (!IsReal(v)) return;
  int p = Num().point, n = Len(v);
  if (n <= p) {
    v[0] = 0;
    return;
  }
  std::memmove(v + 1, v + 1 + p, size_t(n - p) * 2);
  v[0] = Word((v[0] & kSignBit) | (n - p));  // top word stays nonzero
}

void MakeRational(Word* dst, const Word* num, const Word* den) {
  if (IsZero(num)) {
    dst[0] = 0;
    return;
  }
  int nn = ImageWords(num), nd = ImageWords(den);
  if (nd == 2 && den[1] == 1) {
    if (num != dst) CopyValue(dst, num);
    return;
  }
  if (nn + nd > kMaxWords) Raise(Msg::TooLarge);
  // The denominator goes behind the numerator's final place first, so that a
  // numerator already at dst can then slide up by one word.
  std::memmove(dst + 1 + nn, den, size_t(nd) * 2);
  std::memmove(dst + 1, num, size_t(nn) * 2);
  dst[0] = Word(kKindRational | (nn + nd));
}

void MakeComplex(Word* dst, const Word* re, const Word* im) {
  if (IsZero(im)) {
    if (re != dst) CopyValue(dst, re);
    return;
  }
  int nr = ImageWords(re), ni = ImageWords(im);
  if (nr + ni > kMaxWords) Raise(Msg::TooLarge);
  std::memmove(dst + 1 + nr, im, size_t(ni) * 2);
  std::memmove(dst + 1, re, size_t(nr) * 2);
  dst[0] = Word(kKindComplex | (nr + ni));
}

void MakeImaginary(Word* v) {
  if (IsZero(v)) return;
  if (!IsInt(v) && !IsReal(v)) Raise(Msg::BadParameter);
  int n = ImageWords(v);
  if (n + 1 > kMaxWords) Raise(Msg::TooLarge);
  std::memmove(v + 2, v, size_t(n) * 2);
  v[1] = 0;
  v[0] = Word(kKindComplex | (n + 1));
}

}  // namespace kx
