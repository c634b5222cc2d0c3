// Signed integer (and same-scale real) operations on ValueImages. Results are
// written over the left operand; every failure raises its message.
// Operands are images in slots of 544 words: a destination may be written up
// to 543 payload words (the spare words absorb padding). Unless stated, the
// destination and the source must not overlap.
#pragma once
#include <cstdint>

#include "num/value.h"

namespace kx::ki {

// Magnitude comparison (length, then words from the top): -1, 0, 1.
int CmpMag(const Word* a, const Word* b);
// Signed comparison of two integers or two reals of the same scale.
int Cmp(const Word* a, const Word* b);

void Add(Word* a, const Word* b);  // a := a + b, a's kind bits kept
void Sub(Word* a, const Word* b);  // a := a - b
// a := a * b. Integer x real keeps the scale; real x real drops `point` words.
void Mul(Word* a, const Word* b, int point);
void Sqr(Word* a, int point);  // a := a * a, a real square rescaled
// Whether Mul(a, b) of two integers succeeds: the lengths sum to at most 541
// words and the product takes at most 540.
bool ProductFits(const Word* a, const Word* b);
// Euclidean division of integers: a := quotient, rem := remainder (>= 0).
// rem may be the RemainderCell; it must not overlap a or b.
void IntDiv(Word* a, const Word* b, Word* rem);
// a := a / b as a real with `point` fraction words (truncated); rem := 0.
void RealDiv(Word* a, const Word* b, int point, Word* rem);
// r := |r| mod |m| (sign and kind ignored, result nonnegative integer);
// m = 0: DivByZero.
void RemOnly(Word* r, const Word* m);
// Magnitude of a := floor(|a| / d) in place (d >= 1); returns |a| mod d.
// d = 0 raises DivByZero.
Word DivWord(Word* a, Word d);
// a mod m in 0..m-1 (Euclidean for negative a); non-integer: BadParameter;
// m = 0: DivByZero.
Word ResWord(const Word* a, Word m);
void AddWord(Word* a, Word w);  // sign-aware a := a + w
void SubWord(Word* a, Word w);  // sign-aware a := a - w
// x * 2^n for n >= 0, truncated x / 2^-n for n < 0 (sign and real bit kept).
// A left count above 65535 raises TooLarge even for x = 0; a right count
// above 65535 gives 0.
void Shift(Word* x, int32_t n);
// out := gcd(|a|, |b|) (out must not overlap a or b); gcd(0, 0) = 0. The
// RemainderCell is not touched.
void Gcd(Word* out, const Word* a, const Word* b);

}  // namespace kx::ki
