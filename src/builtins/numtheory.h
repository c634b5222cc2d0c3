// The number-theory built-in functions on the CalcStack.
#pragma once
#include "num/value.h"

namespace kx::builtins {

// Registers every function of this group with the evaluator, `randomize`
// with the dispatcher, and the generator's seeding with the clearing of all
// variables.
void RegisterNumberTheory();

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
