// Binary operations on operands read where they lie (a variable's storage, a
// CalcStack slot), with the result written to a separate destination, so that
// neither operand is copied first. Each function gives exactly what the
// CalcStack operator gives for the same values, or declines (returns false,
// nothing written) and leaves the case to it.
#pragma once
#include <cstdint>

#include "num/value.h"

namespace kx::operands {

// dst := a + b (or a - b) for integers or reals of one kind (either may be
// zero) of fewer than 540 words each, so that the result surely fits; other
// kinds and longer operands decline, and so does a difference whose top
// words may cancel. dst may be a or b itself, or lie apart from both; it
// must have room for one word more than the longer operand. Only the
// result's own words are written, as a copy of the result would write them.
bool AddSub(Word* dst, const Word* a, const Word* b, bool subtract);

// a := a op b for an arithmetic operator token (+ - * / // \ @ ^) and two
// numeric images, by the image operations of arith.h (a is a slot; b lies
// apart from it and not below the CalcStack top). Other tokens and kinds
// decline.
bool Arith(uint8_t tok, Word* a, const Word* b);

// A relation, `and` or `or` (by token) of two images of any kind: 1 or 0, as
// the CalcStack operator's truth image has it; the same messages. The images
// must not lie below the CalcStack top (a rational is converted in scratch).
// Returns -1 for any other token.
int Truth(uint8_t tok, const Word* a, const Word* b);

}  // namespace kx::operands
