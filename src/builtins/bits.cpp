// Bit functions on the magnitude words of nonnegative integers.
#include "builtins/bits.h"

#include <algorithm>
#include <array>
#include <bit>

#include "builtins/poly_args.h"

namespace kx::bits {
namespace {

// Length, kind and sign share the first word, so one mask test refuses any value with kind bits or
// a sign before its magnitude words are read.
void Need(const Word* v) {
  if (v[0] & (kKindMask | kSignBit)) Raise(Msg::BadParameter);
}

template <class F>
void Combine(Word* out, const Word* a, const Word* b, int n, F f) {
  std::array<Word, kSlotWords> t;
  int la = Len(a), lb = Len(b);
  for (int i = 1; i <= n; ++i) t[i] = f(i <= la ? a[i] : Word(0), i <= lb ? b[i] : Word(0));
  t[0] = Word(n);
  Normalize(t.data());
  CopyValue(out, t.data());
}

}  // namespace

void And(Word* out, const Word* a, const Word* b) {
  Need(a); Need(b);
  // The shorter length is enough here: above it one operand is zero, and so is the result.
  Combine(out, a, b, std::min(Len(a), Len(b)), [](Word x, Word y) { return Word(x & y); });
}
void Or(Word* out, const Word* a, const Word* b) {
  Need(a); Need(b);
  Combine(out, a, b, std::max(Len(a), Len(b)), [](Word x, Word y) { return Word(x | y); });
}
void Xor(Word* out, const Word* a, const Word* b) {
  Need(a); Need(b);
  Combine(out, a, b, std::max(Len(a), Len(b)), [](Word x, Word y) { return Word(x ^ y); });
}

int Count(const Word* x) {
  Need(x);
  int c = 0;
  for (int i = 1; i <= Len(x); ++i) c += std::popcount(unsigned(x[i]));
  return c;
}

void Change(Word* out, Op op, const Word* k, const Word* x) {
  Need(k); Need(x);
  if (Len(k) > 1) Raise(Msg::BadParameter);
  uint32_t bit = Len(k) ? k[1] : 0;
  // Magnitude words count from 1 and hold 16 bits each: bit 35 lies in word 35 / 16 + 1 = 3, under
  // the mask 1 << 3.
  int w = int(bit / 16) + 1;
  if (w > kMaxWords) Raise(Msg::BadParameter);
  std::array<Word, kSlotWords> t{};
  CopyValue(t.data(), x);
  int n = Len(x);
  if (w > n) {
    // A bit above the top word is already clear, so x is returned without growing.
    if (op == Op::Reset) { CopyValue(out, x); return; }
    n = w;  // the zero words between are already in place
  }
  Word m = Word(1u << (bit % 16));
  if (op == Op::Set) t[w] |= m;
  else if (op == Op::Reset) t[w] &= Word(~m);
  else t[w] ^= m;
  t[0] = Word(n);
  // Reset and Reverse can clear the only bit of the top word, which must not stay as a leading
  // zero.
  Normalize(t.data());
  CopyValue(out, t.data());
}

}  // namespace kx::bits

namespace kx::builtins {
namespace {

using bi::Arg;
using bi::Buf;

template <void (*F)(Word*, const Word*, const Word*)>
void Binary() {
  bi::Args(2);
  Buf out;
  F(out.data(), Arg(0, 2), Arg(1, 2));
  bi::Result(2, out.data());
}

template <bits::Op O>
void ChangeFn() {
  bi::Args(2);
  Buf out;
  bits::Change(out.data(), O, Arg(0, 2), Arg(1, 2));
  bi::Result(2, out.data());
}

void CountFn() {
  bi::One();
  bi::ResultInt(1, bits::Count(calc::Top()));
}

}  // namespace

void FnBitor() { Binary<bits::Or>(); }
void FnBitand() { Binary<bits::And>(); }
void FnBitxor() { Binary<bits::Xor>(); }
void FnBitset() { ChangeFn<bits::Op::Set>(); }
void FnBitreset() { ChangeFn<bits::Op::Reset>(); }
void FnBitreverse() { ChangeFn<bits::Op::Reverse>(); }
void FnBitcount() { CountFn(); }

}  // namespace kx::builtins
