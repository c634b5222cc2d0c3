/*
 * Checks word images for structure and rescales the reals inside them. ImageWellFormed decides by
 * kind and, for packed values and polynomials, goes through Sequence, which calls it again for
 * each element, so nesting is checked to any depth. RescaleReals walks the same layouts without
 * bounds checks of its own, so it relies on an image that has already passed.
 */
#include "files/image_check.h"

#include <cstring>

namespace kx::files {
namespace {

// Magnitude words run from lowest to highest, so v[Len(v)] is the top one. Zero has a single form,
// a header word of 0; a length of 0 with a kind or sign bit set fails.
bool Magnitude(const Word* v) { return Len(v) == 0 ? v[0] == 0 : v[Len(v)] != 0; }

bool IntOrReal(const Word* v, int avail) {
  // The length is compared with avail before Magnitude reads the top word, which could otherwise
  // lie past the buffer.
  if (avail < 1 || ImageWords(v) > avail) return false;
  if (v[0] == 0) return true;
  const Word k = KindOf(v);
  return (k == kKindInt || k == kKindReal) && Len(v) > 0 && Magnitude(v);
}

bool Numeric(const Word* v, int avail) {
  if (!ImageWellFormed(v, avail)) return false;
  return IsNumeric(v);
}

// Walks `count` images from p, each well formed (and numeric when asked);
// true when they end exactly at end.
bool Sequence(const Word* p, const Word* end, int count, bool numeric) {
  for (int i = 0; i < count; ++i) {
    const int avail = int(end - p);
    if (avail < 1) return false;
    if (numeric ? !Numeric(p, avail) : !ImageWellFormed(p, avail)) return false;
    p += ImageWords(p);
  }
  // Leftover words fail as well as missing ones; a count of 0 passes only when p is already at
  // end.
  return p == end;
}

}  // namespace

bool ImageWellFormed(const Word* v, int avail) {
  if (avail < 1) return false;
  const int n = Len(v);
  if (n > kMaxWords || n + 1 > avail) return false;
  const Word* end = v + 1 + n;
  const bool sign = IsNeg(v);
  switch (KindOf(v)) {
    case kKindInt:
    case kKindReal:
      return n == 0 ? v[0] == 0 : Magnitude(v);
    case kKindString:
      if (n == 0) return !sign;
      // With the sign bit set on a string, the high byte of its last word must be zero.
      return !sign || (v[n] >> 8) == 0;
    case kKindRational: {
      if (sign || n < 4) return false;
      const Word* num = v + 1;
      if (!IntOrReal(num, n) || KindOf(num) != kKindInt || num[0] == 0) return false;
      const Word* den = num + ImageWords(num);
      const int left = int(end - den);
      if (!IntOrReal(den, left) || KindOf(den) != kKindInt || IsNeg(den) || den[0] == 0) return false;
      if (den + ImageWords(den) != end) return false;
      // A denominator of 1 is refused, so 3/1 is valid only as the integer 3.
      return !(Len(den) == 1 && den[1] < 2);
    }
    case kKindComplex: {
      if (sign || n < 3) return false;
      const Word* re = v + 1;
      if (!IntOrReal(re, n)) return false;
      const Word* im = re + ImageWords(re);
      // The real part may be zero, the imaginary part may not.
      if (!IntOrReal(im, int(end - im)) || im[0] == 0) return false;
      return im + ImageWords(im) == end;
    }
    case kKindPacked:
      if (sign || n < 1) return false;
      return Sequence(v + 2, end, v[1], false);
    case kKindPoly: {
      if (sign || n < 2 || v[1] < 1) return false;
      if (!Sequence(v + 2, end, v[1], true)) return false;
      // The leading coefficient is the last image.
      const Word* p = v + 2;
      // Sequence has already proved these lengths, so the walk stays inside the image; with v[1] =
      // 3 it skips two coefficients.
      for (int i = 1; i < v[1]; ++i) p += ImageWords(p);
      return p[0] != 0;
    }
    case kKindPolyMod: {
      if (sign || n < 2) return false;
      const Word p = v[1];
      if (p < 2) return false;
      // v[1] is the modulus, so residues start at v[2] and n >= 2 keeps v[n] a residue.
      for (int i = 2; i <= n; ++i)
        if (v[i] >= p) return false;
      return v[n] != 0;
    }
    default:
      return false;
  }
}

namespace {

// One integer or real image rescaled into out; returns the words written.
int RescaleScalar(const Word* v, int from, int to, Word* out) {
  if (KindOf(v) != kKindReal || v[0] == 0) {
    CopyValue(out, v);
    return ImageWords(v);
  }
  const int n = Len(v);
  if (to >= from) {
    const int grow = to - from;
    if (n + grow > kMaxWords) Raise(Msg::TooLarge);
    // Growing adds zero words at the low end: from 4 to 6 puts two zeros below the old words,
    // leaving the value unchanged.
    std::memset(out + 1, 0, size_t(grow) * 2);
    std::memcpy(out + 1 + grow, v + 1, size_t(n) * 2);
    out[0] = Word((v[0] & ~kLenMask) | (n + grow));
    return n + grow + 1;
  }
  const int drop = from - to;
  // Shrinking cuts low words without rounding: from 4 to 2, five words become three, and a real of
  // one or two words becomes plain 0.
  if (n <= drop) {
    out[0] = 0;
    return 1;
  }
  std::memcpy(out + 1, v + 1 + drop, size_t(n - drop) * 2);
  out[0] = Word((v[0] & ~kLenMask) | (n - drop));
  Normalize(out);  // the top word stays nonzero; kept for clarity of contract
  return ImageWords(out);
}

int Rescale(const Word* v, int from, int to, Word* out, int room) {
  switch (KindOf(v)) {
    case kKindReal:
      return RescaleScalar(v, from, to, out);
    case kKindComplex: {
      Word re[kSlotWords], im[kSlotWords];
      RescaleScalar(CplxRe(v), from, to, re);
      RescaleScalar(CplxIm(v), from, to, im);
      // Dropped words can leave the imaginary part zero, a form ImageWellFormed rejects, so the
      // result collapses to its real part.
      if (im[0] == 0) {
        CopyValue(out, re);
        return ImageWords(out);
      }
      const int words = ImageWords(re) + ImageWords(im);
      if (words > kMaxWords) Raise(Msg::TooLarge);
      out[0] = Word(kKindComplex | words);
      std::memcpy(out + 1, re, size_t(ImageWords(re)) * 2);
      std::memcpy(out + 1 + ImageWords(re), im, size_t(ImageWords(im)) * 2);
      return words + 1;
    }
    case kKindPacked: {
      int at = 2;
      const Word* p = v + 2;
      Word tmp[kSlotWords];
      for (int i = 0; i < v[1]; ++i) {
        const int w = Rescale(p, from, to, tmp, kSlotWords);
        // `at` is the next free index in out, so at + w - 1 is the length the header would need
        // with this element included.
        if (at + w - 1 > kMaxWords) Raise(Msg::TooLarge);
        std::memcpy(out + at, tmp, size_t(w) * 2);
        at += w;
        p += ImageWords(p);
      }
      out[1] = v[1];
      out[0] = Word(kKindPacked | (at - 1));
      return at;
    }
    default:
      (void)room;
      CopyValue(out, v);
      return ImageWords(v);
  }
}

}  // namespace

void RescaleReals(const Word* v, int from, int to, Word* out) {
  if (from == to) {
    CopyValue(out, v);
    return;
  }
  Rescale(v, from, to, out, kSlotWords);
}

}  // namespace kx::files
