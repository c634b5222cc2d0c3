// Natural-number routines on arrays of 64-bit limbs, least significant first.
// The ValueImage layer (integer.cpp) copies 16-bit magnitudes into limb arrays
// of its own, so nothing here touches the emulated memory.
//
// Contracts follow one pattern: lengths are limb counts >= 1 unless stated,
// operands need not be normalised, and a destination may equal a source only
// where stated.
#pragma once
#include <cstdint>

namespace kx::kern {

using Limb = uint64_t;
using DLimb = unsigned __int128;

// 544 words of a slot = 136 limbs; products of two such operands need twice.
inline constexpr int kMaxLimbs = 136;

int CmpN(const Limb* a, const Limb* b, int n);  // -1, 0, 1
// Limb count without leading zero limbs (0 for zero).
inline int Norm(const Limb* a, int n) {
  while (n > 0 && a[n - 1] == 0) --n;
  return n;
}

// r := a + b (n limbs), returns the carry; r may equal a or b.
Limb AddN(Limb* r, const Limb* a, const Limb* b, int n);
// r := a - b (n limbs), returns the borrow; r may equal a or b.
Limb SubN(Limb* r, const Limb* a, const Limb* b, int n);
// r := a + b with an >= bn >= 0, returns the carry; r may equal a.
Limb Add(Limb* r, const Limb* a, int an, const Limb* b, int bn);
// r := a - b with an >= bn >= 0, returns the borrow; r may equal a.
Limb Sub(Limb* r, const Limb* a, int an, const Limb* b, int bn);
// a += w from limb 0 up to limb n-1, returns the carry out.
Limb Add1(Limb* a, int n, Limb w);
// a -= w, returns the borrow out.
Limb Sub1(Limb* a, int n, Limb w);

// r := a * b (n limbs), returns the high limb; r may equal a.
Limb Mul1(Limb* r, const Limb* a, int n, Limb b);
// r += a * b (n limbs), returns the high limb.
Limb AddMul1(Limb* r, const Limb* a, int n, Limb b);
// r -= a * b (n limbs), returns the borrow limb.
Limb SubMul1(Limb* r, const Limb* a, int n, Limb b);

// r[0 .. an+bn) := a * b with kMaxLimbs >= an >= bn >= 1; r must not overlap
// a or b.
void Mul(Limb* r, const Limb* a, int an, const Limb* b, int bn);
// r[0 .. 2n) := a * a for 1 <= n <= kMaxLimbs; r must not overlap a.
void Sqr(Limb* r, const Limb* a, int n);
// Karatsuba from these sizes (limbs) up; variables for the tuning benchmark.
namespace tune {
extern int mul_karatsuba, sqr_karatsuba;
// The x86-64 assembly loops, on when the CPU has MULX and ADX (tests switch
// them off to cover the portable loops).
extern bool use_asm;
}
// Schoolbook forms, exposed for threshold tuning.
void MulBasecase(Limb* r, const Limb* a, int an, const Limb* b, int bn);
void SqrBasecase(Limb* r, const Limb* a, int n);

// q := a / d (n limbs, d >= 1), returns a mod d; q may equal a.
Limb DivRem1(Limb* q, const Limb* a, int n, Limb d);
// Remainder of a / d for d >= 1 without a quotient.
Limb Mod1(const Limb* a, int n, Limb d);
// w[0 .. n) := w / d in place on 16-bit words of any alignment, d >= 1 (the
// quotient keeps n words); returns w mod d. For images, without copies.
uint16_t DivRemWords(uint16_t* w, int n, uint16_t d);
// w mod d of 16-bit words, d >= 1.
uint16_t ModWords(const uint16_t* w, int n, uint16_t d);
// q[0 .. an-dn+1) := a / d, r[0 .. dn) := a mod d, for an >= dn >= 2 and
// d[dn-1] != 0. q may be null (remainder only); r may equal a.
void DivRem(Limb* q, Limb* r, const Limb* a, int an, const Limb* d, int dn);

// g := gcd(a, b) for a, b not both zero; returns the limb count of g.
// a and b are destroyed and each needs room for max(an, bn) limbs; g may
// equal a. Lengths may be 0 for zero.
int Gcd(Limb* g, Limb* a, int an, Limb* b, int bn);

}  // namespace kx::kern
