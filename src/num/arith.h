// Arithmetic on the CalcStack by kind pair: integers, rationals, reals at
// `point`, complex numbers, and the hand-over of polynomials, strings and
// packed values. Binary operations take the right operand on the top and the
// left one slot above, pop once, and leave the result in the left's slot.
#pragma once
#include <cstdint>

#include "num/value.h"
#include "base/token_codes.h"

namespace kx::arith {

// ---- CalcStack operators (binary operator frame) ----------------------------
void Add();     // +   (also string concatenation and packed appending)
void Sub();     // -
void Mul();     // *
void Div();     // /   real quotient
void RatDiv();  // //  exact quotient
void IntDiv();  // \   quotient; RemainderCell := remainder
void Mod();     // @   remainder; RemainderCell := remainder
void Pow();     // ^
// One of the arithmetic tokens above (0xDD..0xEF); a token without an
// operation raises Syntax.
void Binary(uint8_t tok);
// A relation token (0xD1..0xD6): the left slot gets the integer 1 or 0.
void Relation(uint8_t tok);

// ---- The same on images -----------------------------------------------------
// a is a slot-sized image (544 words) that receives the result; b is any
// image that does not overlap a. Neither may lie below the CalcStack top: the
// scratch values are taken from there. Polynomials are not handled here
// (they raise BadParameter); the CalcStack forms hand them to poly_binary.
void Add(Word* a, const Word* b);
void Sub(Word* a, const Word* b);  // a + (-b)
void Mul(Word* a, const Word* b);
void Div(Word* a, const Word* b);
void RatDiv(Word* a, const Word* b);
void IntDiv(Word* a, const Word* b);  // RemainderCell := remainder
void Mod(Word* a, const Word* b);     // RemainderCell := remainder
void Pow(Word* a, const Word* b);
void Neg(Word* v);  // unary minus in place (polynomials through poly_neg)

// Relations: ordering code 4 (a < b), 2 (a > b), 1 (equal); raises
// BadParameter for kinds without an order.
int Order(const Word* a, const Word* b);
// Equality by kind pair; raises BadParameter for a string or packed value
// against another kind and for a polynomial modulo p against a nonzero number.
bool Equal(const Word* a, const Word* b);

// Conversions other subsystems need.
void ToReal(Word* v);  // integer/rational/real -> real at `point` in place

// ---- Hooks filled by other subsystems ---------------------------------------
// Polynomial operands: called with the binary operator frame in place (right
// operand on top, at least one operand a polynomial or polynomial modulo p);
// performs the whole operation including the pop. Without it the operation
// raises "パラメータが不適当です".
using PolyBinary = void (*)(uint8_t tok);
inline PolyBinary poly_binary = nullptr;
// Negation of a polynomial or polynomial modulo p in place (a slot).
using PolyNeg = void (*)(Word* v);
inline PolyNeg poly_neg = nullptr;
// x := exp(y * log(x)) for a nonzero numeric x (a slot) and a real or complex
// y; used by `^` with a complex exponent and with the fraction of a real one.
// Without it those powers raise "パラメータが不適当です".
using PowTranscendental = void (*)(Word* x, const Word* y);
inline PowTranscendental pow_transcendental = nullptr;

}  // namespace kx::arith
