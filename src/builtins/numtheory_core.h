// Number-theory routines on ValueImages and host integers, independent of the
// evaluator. Output images need room for a whole slot (544 words). Argument
// faults raise "パラメータが不適当です", oversized results "数値が大き過ぎます".
#pragma once
#include <cstdint>

#include "builtins/nat.h"
#include "num/value.h"

namespace kx::nt {

// Magnitude of an integer image (or the whole magnitude of a real).
nat::Nat Mag(const Word* v);
// Integer part magnitude of an integer or real image at `point` words.
nat::Nat IntPartMag(const Word* v, int point);
// Writes an image of the given kind bits; zero becomes the header 0.
void Put(Word* out, const nat::Nat& m, bool neg = false, Word kind = kKindInt);
void PutU64(Word* out, uint64_t x, bool neg = false);

// floor(sqrt(x)) of an integer x >= 0; rem (if given) := x - result^2.
void ISqrt(Word* out, const Word* x, Word* rem);
// Kronecker symbol of two integer images by the binary algorithm.
int Kro(const Word* a, const Word* b);
// The n-th prime from the tables, 0 <= n <= 12251 (prm(0) = 1).
uint32_t Prm(int n);
// Least prime factor of |n| (see the table rules for 0..3 and long n).
void PrmDiv(Word* out, const Word* n);
// Least prime above |x| for an integer magnitude; 0 beyond 2^32 - 1.
void NxtPrm(Word* out, const Word* x);
uint64_t NextPrime32(uint64_t x);  // 0 when above 2^32 - 1
int Moeb(uint32_t n);               // n >= 1
uint32_t Eul(uint32_t n);           // n >= 1
// a^n mod m for integers, n >= 0, m > 0. A modulus above 270 words takes
// the checked binary method: a running value too long to square fails.
void ModPow(Word* out, const Word* a, const Word* n, const Word* m);

// Arithmetic modulo an odd m of one limb or more in Montgomery form: values
// are k-limb Nats below m standing for x R^-1 (R = 2^(64k)). Long loops in
// here poll the break request.
class MontRing {
 public:
  explicit MontRing(const nat::Nat& m);
  int Limbs() const { return k_; }
  const nat::Nat& One() const { return one_; }
  nat::Nat To(const nat::Nat& x) const;  // x R mod m for any x
  nat::Nat From(const nat::Nat& x);      // back to an ordinary residue, trimmed
  void Mul(nat::Nat& r, const nat::Nat& a, const nat::Nat& b);  // r may be a or b
  void Sqr(nat::Nat& r, const nat::Nat& a);
  nat::Nat Pow(const nat::Nat& b, const nat::Nat& e);  // b in Montgomery form

 private:
  nat::Nat Full(nat::Nat v) const;
  int k_;
  nat::Nat m_;
  nat::Limb minv_;  // -m^-1 mod 2^64
  nat::Nat one_;    // R mod m
  nat::Nat t_;      // a double-length product
  nat::Nat ws_;     // the kernel's scratch for k-limb products
};
// x in 0..m-1 with a x = 1 (mod m), 0 when none; m > 0.
void ModInv(Word* out, const Word* a, const Word* m);
// Decimal digits of an integer magnitude (1 for 0).
int ALen(const nat::Nat& x);
void Factorial(Word* out, int n);   // 0..1011 (longer results are too large)
void Combi(Word* out, int n, int k);

// The minimal standard generator.
uint32_t RngStep();                 // one step, returns the new state
void Randomize(uint32_t seed);      // s := seed (0 -> 1), one step
uint32_t& RngState();

}  // namespace kx::nt
