// Polynomials in one variable: with number coefficients (kind 3: count word,
// then coefficient images, constant first) and modulo a prime p (kind 6:
// the modulus word, then one residue word per coefficient). Zero of either
// form is the single word 0. Every routine writes its result into an image
// buffer of at least 544 words; inputs and outputs may alias (results are
// built aside and copied last).
#pragma once
#include <cstdint>
#include <string>

#include "num/value.h"

namespace kx::poly {

// ---- polynomials modulo p (pure word arithmetic) -----------------------------
// `p` is the current `modulus`; an operand whose modulus word differs raises
// "modulus が違います" (ModulusMismatch).
Word InvMod(Word a, Word p);                  // 1 <= a < p, p prime
Word PowWord(Word a, uint32_t e, Word p);      // a^e mod p
bool IsPrimeWord(uint32_t n);
// Residue 0..m-1 of an integer image (negative values wrap as `@` does);
// a non-integer raises BadParameter.
Word Residue(const Word* v, Word m);
// A scalar partner made a polynomial modulo p (0 stays 0). p = 0 raises
// ModulusMismatch, a non-integer BadParameter.
void ScalarToMod(Word* out, const Word* v, Word p);
// out := the polynomial with residues r[0..n-1] (trimmed; TooLarge past 540).
void StoreMod(Word* out, Word p, const Word* r, int n);

void ModNeg(Word* out, const Word* a, Word p);
void ModAdd(Word* out, const Word* a, const Word* b, Word p);
void ModSub(Word* out, const Word* a, const Word* b, Word p);
void ModMul(Word* out, const Word* a, const Word* b, Word p);
void ModSqr(Word* out, const Word* a, Word p);
// Every residue times the residue s (s != 0).
void ModScale(Word* out, const Word* a, Word s, Word p);
// q := a \ b, r := a @ b (q or r may be null). Zero b: DivByZero.
void ModDivMod(Word* q, Word* r, const Word* a, const Word* b, Word p);
void ModPowInt(Word* out, const Word* a, uint32_t n, Word p);  // a^n, n <= 65535
// a^n mod m, n a nonnegative integer image of any length.
void ModPowMod(Word* out, const Word* a, const Word* n, const Word* m, Word p);
void ModGcd(Word* out, const Word* a, const Word* b, Word p);
void ModMonic(Word* out, const Word* a, Word p);
void ModDiff(Word* out, const Word* a, Word p);
Word ModEval(const Word* a, Word x, Word p);
// kind 6 -> kind 3 (integer coefficients) and kind 3 (integers) -> kind 6.
void ModToNum(Word* out, const Word* a);
void NumToMod(Word* out, const Word* a, Word p);
// Square root of r modulo the odd n > 1 (word form); false when none is found.
bool SqrtModWord(uint32_t r, uint32_t n, uint32_t& x);
// Multiprecision form on integer images: out := x with x^2 = a (mod n).
// BadParameter when a is not a square or n is not odd > 1.
void ModSqrt(Word* out, const Word* a, const Word* n);

// ---- polynomials with number coefficients (coefficient arithmetic by arith) --
// Index of coefficient i in the image (pointer to its header), or null.
const Word* Coef(const Word* a, int i);
int Degree(const Word* a);  // -1 for 0, 0 for other numbers
// out := the polynomial with the given coefficient images (trimmed).
void StoreNum(Word* out, const Word* const* coefs, int n);
void ScalarToNum(Word* out, const Word* v);  // a number made degree 0
void NumNeg(Word* out, const Word* a);
void NumAdd(Word* out, const Word* a, const Word* b);
void NumSub(Word* out, const Word* a, const Word* b);
void NumMul(Word* out, const Word* a, const Word* b);
// Operator tok (0xE6 / 0xE9 / 0xE8 / 0xE7) applied to every coefficient.
void NumCoefOp(Word* out, const Word* a, const Word* s, uint8_t tok);
void NumDivMod(Word* q, Word* r, const Word* a, const Word* b);
void NumPowInt(Word* out, const Word* a, uint32_t n);
void NumPowMod(Word* out, const Word* a, const Word* n, const Word* m);
void NumGcd(Word* out, const Word* a, const Word* b);
void NumMonic(Word* out, const Word* a);
void NumDiff(Word* out, const Word* a);
void NumModMul(Word* out, const Word* a, const Word* b, const Word* m);
void NumEval(Word* out, const Word* a, const Word* x);  // x a number or polynomial

// ---- forms used by other subsystems ---------------------------------------------
// Text form without the closing blank (print ends it as it ends a number).
std::string Text(const Word* v);
// Operator hand-over installed in arith::poly_binary: binary tokens act on
// the two top CalcStack entries; 0xDC negates the top entry in place.
void Binary(uint8_t tok);
// Shared codes: the number-theory handlers call these when an operand is a
// polynomial (they have already evaluated the arguments).
void Gcd(Word* out, const Word* a, const Word* b);
void ModPow(Word* out, const Word* a, const Word* n, const Word* m);
void Val2(Word* out, const Word* a, const Word* x);
bool IsPoly(const Word* v);  // kind 3 or 6
// The same for the number-theory hand-overs (PolyArgs): argc values on the
// CalcStack, the first deepest; one result replaces them.
void GcdArgs(int argc);
void LcmArgs(int argc);
void ModPowArgs(int argc);  // argc = 3: P, n, M
// coeff(V, k) = c on the image in a variable's storage of `capacity` payload
// words (`word` or 540); p is the current modulus.
void SetCoeff(Word* img, uint32_t k, const Word* c, int capacity, Word p);

}  // namespace kx::poly

namespace kx::builtins {
// The operator hand-over and the `_` operand's modulus (start-up).
void RegisterPoly();
// `modulus` as a statement and a value, and the polynomial functions.
void ModulusStatement();
void ModulusValue();
void PolyFn();
void CoeffFn();
void DegFn();
void DiffFn();
void MonicFn();
void LcoeffFn();
void CcoeffFn();
void ModmulFn();
void ModsqrtFn();
void PolyconvFn();
}  // namespace kx::builtins
