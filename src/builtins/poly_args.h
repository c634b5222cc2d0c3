// Argument parsing and result placement shared by the builtins of this
// directory: arguments are pushed on the CalcStack, the result replaces them.
#pragma once
#include <array>

#include "base/token_codes.h"
#include "eval/eval.h"

namespace kx::bi {

using Buf = std::array<Word, kSlotWords>;

// Poked headers stop here (num/value.h).
using kx::CheckImage;
// The last argument: bracketed, then checked.
inline void One() {
  eval::Bracketed();
  CheckImage(calc::Top());
}
// A full expression, checked.
inline void Expr() {
  eval::Expr();
  CheckImage(calc::Top());
}

// Pushes "e1, ..., en )" and returns n (0 for an empty list).
inline int ArgList() {
  if (Accept(')')) return 0;
  int n = 0;
  for (;;) {
    Expr();
    ++n;
    if (Accept(tok::kComma)) continue;
    Expect(')');
    return n;
  }
}
// k arguments: all but the last with Expr and ",", the last bracketed.
inline void Args(int k) {
  for (int i = 1; i < k; ++i) {
    Expr();
    Expect(tok::kComma);
  }
  One();
}
// Argument i of k (0 = first) while all k are on the CalcStack.
inline Word* Arg(int i, int k) { return calc::At(k - 1 - i); }
// Drops k arguments and pushes the image r.
inline void Result(int k, const Word* r) {
  for (int i = 0; i < k; ++i) calc::Pop();
  CopyValue(calc::Push(), r);
}
inline void ResultInt(int k, int64_t x) {
  Word t[5];
  uint64_t m = x < 0 ? uint64_t(-x) : uint64_t(x);
  int n = 0;
  while (m) { t[++n] = Word(m); m >>= 16; }
  t[0] = Word(n | (x < 0 ? kSignBit : 0));
  Result(k, t);
}
// Unsigned 16-bit value of an integer image (0..65535), else BadParameter.
inline Word WordArg(const Word* v) {
  if (IsZero(v)) return 0;
  if (v[0] != 1) Raise(Msg::BadParameter);
  return v[1];
}

}  // namespace kx::bi
