// Bit functions on the magnitude words of nonnegative integers.
#pragma once
#include "num/value.h"

namespace kx::bits {

// Each raises BadParameter unless its operands are nonnegative integers; out
// may alias an operand and needs room for 541 words.
void And(Word* out, const Word* a, const Word* b);
void Or(Word* out, const Word* a, const Word* b);
void Xor(Word* out, const Word* a, const Word* b);
int Count(const Word* x);
enum class Op { Set, Reset, Reverse };
void Change(Word* out, Op op, const Word* k, const Word* x);

}  // namespace kx::bits

namespace kx::builtins {
void FnBitor();
void FnBitand();
void FnBitxor();
void FnBitset();
void FnBitreset();
void FnBitreverse();
void FnBitcount();
}  // namespace kx::builtins
