// Shape check of values that reach the builtins: a program can poke any
// header into a variable, and an image whose lengths disagree with its
// nesting must be refused before it is copied or walked.
#include "builtins/poly_args.h"

namespace kx::bi {
namespace {

// True when the image at v lies within [v, end) and its parts nest exactly.
bool Fits(const Word* v, const Word* end, int depth) {
  if (v >= end || depth > 64) return false;
  int n = Len(v);
  const Word* stop = v + 1 + n;
  if (stop > end) return false;
  switch (KindOf(v)) {
    case kKindPacked:
    case kKindPoly: {
      if (n == 0) return KindOf(v) == kKindPacked ? false : true;
      const Word* p = v + 2;
      for (int i = 0; i < v[1]; ++i) {
        if (!Fits(p, stop, depth + 1)) return false;
        p += ImageWords(p);
      }
      return p == stop;
    }
    case kKindRational:
    case kKindComplex: {
      const Word* p = v + 1;
      if (!Fits(p, stop, depth + 1)) return false;
      p += ImageWords(p);
      if (!Fits(p, stop, depth + 1)) return false;
      return p + ImageWords(p) == stop;
    }
    case kKindPolyMod: return n >= 2 || n == 0;
    default: return true;
  }
}

}  // namespace

void CheckImage(const Word* v) {
  if (Len(v) > kMaxWords) Raise(Msg::TooLarge);
  if (v[0] == 0) return;
  if (!Fits(v, v + 1 + Len(v), 0)) Raise(Msg::BadParameter);
}

}  // namespace kx::bi
