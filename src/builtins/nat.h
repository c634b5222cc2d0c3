// Natural numbers of any length on 64-bit host limbs for the series, the
// reductions and the exact number-theory routines: a container over the limb
// kernel (num/kernel.h), which does all the arithmetic. A Nat is
// little-endian with no leading zero limb (zero is empty). The kernel's
// scratch comes from one block per thread that grows to the largest request
// and is kept. The fixed-point helpers work on magnitudes X = x * 65536^P and
// give exactly the truncations that the 16-bit word form would give:
// floor(a*b / 65536^P), floor(X / k). The limb size is invisible.
#pragma once
#include <cstdint>
#include <vector>

namespace kx::nat {

using Limb = uint64_t;
using Nat = std::vector<Limb>;

// The shared kernel scratch, at least `limbs` long; valid until the next call.
// The fixed-point products and quotients keep their intermediates there, so
// that each allocates only its result.
Limb* Scratch(int limbs);

inline void Trim(Nat& a) {
  while (!a.empty() && a.back() == 0) a.pop_back();
}
inline bool IsZero(const Nat& a) { return a.empty(); }
Nat FromU64(uint64_t x);
// n little-endian 16-bit words.
Nat FromWords(const uint16_t* w, int n);
// Writes the 16-bit words of a (least significant first); returns their count.
int ToWords(const Nat& a, uint16_t* out);
int WordLen(const Nat& a);   // number of 16-bit words without leading zeros
int BitLen(const Nat& a);
uint16_t WordAt(const Nat& a, int i);  // 16-bit word i (0 past the top)

int Cmp(const Nat& a, const Nat& b);
void AddTo(Nat& a, const Nat& b);         // a += b
void SubFrom(Nat& a, const Nat& b);       // a -= b, requires a >= b
Nat Sub(const Nat& a, const Nat& b);      // a - b, requires a >= b
void AddSmall(Nat& a, uint64_t w);
void SubSmall(Nat& a, uint64_t w);        // requires a >= w
Nat Mul(const Nat& a, const Nat& b);
Nat Sqr(const Nat& a);
void MulSmall(Nat& a, uint64_t m);        // m < 2^64
// a := floor(a / d) for 1 <= d < 2^32; returns the remainder.
uint32_t DivSmall(Nat& a, uint32_t d);
uint32_t ModSmall(const Nat& a, uint32_t d);  // d >= 1
// q := floor(a / b), r := a mod b (b nonzero). q or r may be null.
void DivMod(const Nat& a, const Nat& b, Nat* q, Nat* r);
Nat Mod(const Nat& a, const Nat& b);
void ShiftLeft(Nat& a, int bits);
void ShiftRight(Nat& a, int bits);
// floor(sqrt(a)); with rem, *rem := a - result^2.
Nat SqrtRem(const Nat& a, Nat* rem);
Nat ISqrt(const Nat& a);

// Fixed point at p 16-bit fraction words.
inline Nat One(int p) { Nat a{1}; ShiftLeft(a, 16 * p); return a; }
// floor(a * b / 65536^p), exact. When one factor is short, the low limbs of
// the other reach the result only through a carry: they are left out unless
// the partial product lies within that carry of a boundary.
Nat FMul(const Nat& a, const Nat& b, int p);
Nat FSqr(const Nat& a, int p);  // floor(a * a / 65536^p)
// floor(a * 65536^p / b) for b nonzero.
Nat FDiv(const Nat& a, const Nat& b, int p);

}  // namespace kx::nat
