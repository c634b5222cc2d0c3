// Arithmetic on the CalcStack by kind pair: integers, rationals, reals at
// `point`, complex numbers, and the hand-over of polynomials, strings and
// packed values. Binary operations take the right operand on the top and the
// left one slot above, pop once, and leave the result in the left's slot.
#pragma once
#include <cstdint>

#include "num/value.h"

namespace kx::arith {

void Add();     // +   (also string concatenation and packed appending)
void Sub();     // -
void Mul();     // *
void Div();     // /   real quotient
void RatDiv();  // //  exact quotient
void IntDiv();  // \   quotient; RemainderCell := remainder
void Mod();     // @   remainder; RemainderCell := remainder
void Pow();     // ^
void Neg(Word* v);  // unary minus in place

// Relations of Part-independent meaning: ordering code 4 (a < b), 2 (a > b),
// 1 (equal); raises BadParameter for kinds without an order.
int Order(const Word* a, const Word* b);
bool Equal(const Word* a, const Word* b);

// Conversions other subsystems need.
void ToReal(Word* v);  // integer/rational/real -> real at `point` in place

// Polynomial operands are handed to the polynomial subsystem through this hook
// (token of the operator); without it they are "パラメータが不適当です".
using PolyBinary = void (*)(uint8_t tok);
inline PolyBinary poly_binary = nullptr;

}  // namespace kx::arith
