// The number-theory built-in functions on the CalcStack.
#pragma once
#include "num/value.h"

namespace kx::builtins {

// Seeds the generator and installs its seeding at the clearing of all
// variables.
void RegisterNumberTheory();

// Function handlers.
void FnAbs();
void FnSgn();
void FnLen();
void FnBit();
void FnGcd();
void FnIsqrt();
void FnKro();
void FnPrm();
void FnMoeb();
void FnEul();
void FnPrmdiv();
void FnModpow();
void FnModinv();
void FnAlen();
void FnNxtprm();
void FnMax();
void FnMin();
void FnSft();
void FnOdd();
void FnEven();
void FnAnd();  // and{
void FnOr();   // or{
void FnFactorial();
void FnRnd();
void FnIrnd();
void FnCombi();
void FnAbsmax();
void FnAbsadd();
void FnLcm();
void CmdRandomize();

// Polynomial arguments of gcd(, lcm( and modpow( (modulus a polynomial) are
// handed to the polynomial functions: called with the argc argument values on
// the CalcStack (the first deepest); they leave one result in their place.
using PolyArgs = void (*)(int argc);
inline PolyArgs poly_gcd = nullptr;
inline PolyArgs poly_lcm = nullptr;
inline PolyArgs poly_modpow = nullptr;

// The state after clearing all variables (`run`, `new`, loading): as
// `randomize 4660` (registered as a clear hook).
void SeedGenerator();

}  // namespace kx::builtins
