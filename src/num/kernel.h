// Natural-number routines on arrays of 64-bit limbs, least significant first.
// Nothing here knows the interpreter's value images or their limits: any
// length works, and nothing allocates. A routine that needs temporaries takes
// a scratch block `ws` of at least the limbs its ...Scratch function gives
// (0 means ws may be null); recursion carves its own scratch from that block.
//
// Contracts follow one pattern: lengths are limb counts >= 1 unless stated,
// operands need not be normalised, and a destination may equal a source only
// where stated. KX_ASSERT checks them in the sanitizer build.
#pragma once
#include <cstdint>

namespace kx::kern {

using Limb = uint64_t;
using DLimb = unsigned __int128;

// The smallest Karatsuba thresholds the scratch sizes allow for.
inline constexpr int kMinKaratsuba = 8;

namespace detail {
constexpr int Max(int a, int b) { return a > b ? a : b; }
// Karatsuba's product of two n-limb operands: |differences|, the middle
// product, then the halves' recursion or the middle sum.
constexpr int MulEqScratch(int n) {
  if (n < kMinKaratsuba) return 0;
  const int h = (n + 1) / 2;
  return 4 * h + Max(MulEqScratch(h), 2 * h + 1);
}
constexpr int SqrEqScratch(int n) {
  if (n < kMinKaratsuba) return 0;
  const int h = (n + 1) / 2;
  return 3 * h + Max(SqrEqScratch(h), 2 * h + 1);
}
}  // namespace detail

// Scratch limbs of Mul(an x bn) for an >= bn: each bn-limb chunk's product,
// and the shorter tail's product with the roles exchanged (a chain of
// Euclid's remainders, whose sum stays below 4 bn).
constexpr int MulScratch(int an, int bn) {
  return bn < kMinKaratsuba ? 0 : 10 * bn + detail::MulEqScratch(bn);
}
constexpr int SqrScratch(int n) { return detail::SqrEqScratch(n); }
// The smallest divisor (limbs) that DivRem divides by halves.
inline constexpr int kMinDivDC = 48;
namespace detail {
// The schoolbook division's normalised copies of both operands.
constexpr int DivSchoolScratch(int an, int dn) { return an + dn + 1; }
// Dividing 2n limbs by n by halves: a quotient, then the halves' recursion
// or a product of the halves; below kMinDivDC the schoolbook's quotient and
// copies.
constexpr int DivDCScratch(int n) {
  if (n < kMinDivDC) return n + 1 + DivSchoolScratch(2 * n, n);
  const int lo = n / 2, hi = n - lo;
  return Max(DivDCScratch(hi), n + MulScratch(hi, lo));
}
}  // namespace detail
// Scratch of DivRem: normalised copies of both operands and, for a long
// divisor, a quotient and the division by halves.
constexpr int DivRemScratch(int an, int dn) {
  return detail::DivSchoolScratch(an, dn) +
         (dn < kMinDivDC ? 0 : an - dn + 2 + detail::DivDCScratch(dn));
}
// Scratch of Gcd: a second pair of operands and a schoolbook division's.
constexpr int GcdScratch(int an, int bn) {
  return 2 * (detail::Max(an, bn) + 1) +
         detail::DivSchoolScratch(detail::Max(an, bn), detail::Max(an, bn));
}
// Scratch of SqrtRem for an an-limb radicand.
int SqrtRemScratch(int an);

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

// r := a * b (n >= 0 limbs), returns the high limb; r may equal a.
Limb Mul1(Limb* r, const Limb* a, int n, Limb b);
// r += a * b (n >= 0 limbs), returns the high limb; r must not overlap a.
Limb AddMul1(Limb* r, const Limb* a, int n, Limb b);
// r -= a * b (n >= 0 limbs), returns the borrow limb; r must not overlap a.
Limb SubMul1(Limb* r, const Limb* a, int n, Limb b);

// r[0 .. an+bn) := a * b with an >= bn >= 1; r must not overlap a, b or ws.
void Mul(Limb* r, const Limb* a, int an, const Limb* b, int bn, Limb* ws);
// r[0 .. 2n) := a * a for n >= 1; r must not overlap a or ws.
void Sqr(Limb* r, const Limb* a, int n, Limb* ws);
// Karatsuba from these sizes (limbs) up; variables for the tuning benchmark.
namespace tune {
extern int mul_karatsuba, sqr_karatsuba;
// DivRem divides by halves from this many divisor limbs up (>= kMinDivDC).
extern int div_dc;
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
// d[dn-1] != 0. q may be null (remainder only); r may equal a; q must not
// overlap a, d or r.
void DivRem(Limb* q, Limb* r, const Limb* a, int an, const Limb* d, int dn, Limb* ws);

// r := a + b and r := a - b over n >= 0 limbs that are 16-bit words of any
// alignment (4 words a limb, as in a value image's magnitude); return the
// carry or borrow. r may equal a or b.
Limb AddNWords(uint16_t* r, const uint16_t* a, const uint16_t* b, int n);
Limb SubNWords(uint16_t* r, const uint16_t* a, const uint16_t* b, int n);

// r := a * b over n >= 0 limbs of 16-bit words of any alignment; returns the
// high limb. r may equal a.
Limb Mul1Words(uint16_t* r, const uint16_t* a, int n, Limb b);
// w[0 .. n) := w / d in place on 16-bit words of any alignment, d >= 1 (the
// quotient keeps n words); returns w mod d.
Limb DivRem1Words(uint16_t* w, int n, Limb d);

// r := a << s, returns the bits shifted out; 0 < s < 64, r may equal a.
Limb LShift(Limb* r, const Limb* a, int n, int s);
// r := a >> s, returns the bits shifted out (at the top of the limb);
// 0 < s < 64, r may equal a.
Limb RShift(Limb* r, const Limb* a, int n, int s);

// g := gcd(a, b) for a, b not both zero; returns the limb count of g.
// a and b are destroyed and each needs room for max(an, bn) limbs; g may
// equal a. Lengths may be 0 for zero.
int Gcd(Limb* g, Limb* a, int an, Limb* b, int bn, Limb* ws);

// s[0 .. ceil(an/2)) := floor(sqrt(a)) for an >= 1 and a[an-1] != 0; with
// r non-null, r[0 .. ceil(an/2)+1) := a - s^2. s and r must not overlap a,
// each other or ws.
void SqrtRem(Limb* s, Limb* r, const Limb* a, int an, Limb* ws);

// t := t R^-1 mod m (R = B^n) for the 2n limbs of t, which must be below
// m R; the result goes to r[0 .. n) and t is destroyed. m is odd, minv is
// -m^-1 mod B; r may equal t + n.
void Redc(Limb* r, Limb* t, const Limb* m, int n, Limb minv);

}  // namespace kx::kern
