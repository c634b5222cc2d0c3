// Shared pieces of the arithmetic files: scratch frames and the routines of
// each kind family. Operands follow arith.h: the destination is a slot, the
// source any image that does not overlap it, neither below the CalcStack top.
#pragma once
#include <cstdint>

#include "num/integer.h"
#include "num/value.h"

namespace kx::arith::detail {

using calc::Frame;

inline Word* Rem() { return calc::RemainderCell(); }
inline int Point() { return Num().point; }
inline bool IsOne(const Word* v) { return v[0] == 1 && v[1] == 1; }
// -1, 0, 1 by sign (zero has none).
inline int SignOf(const Word* v) { return IsZero(v) ? 0 : IsNeg(v) ? -1 : 1; }

// Integers and reals (kind 0 or 16, mixed: the integer becomes a real).
void AddIR(Word* a, const Word* b);
void SubIR(Word* a, const Word* b);
void MulIR(Word* a, const Word* b);
void SqrIR(Word* a);
void DivIR(Word* a, const Word* b);  // real division; RemainderCell := 0
// Rational to real by the real division (truncated); other kinds unchanged.
void RatToReal(Word* v);
// Signed comparison of two integers or reals of any mix: -1, 0, 1.
int CmpIR(const Word* a, const Word* b);

// Integers and rationals (at least one rational for Add/Mul; RatDivQ also
// takes two integers).
void AddQ(Word* a, const Word* b, bool subtract);
void MulQ(Word* a, const Word* b);
void RatDivQ(Word* a, const Word* b);
// Signed comparison where at least one side is rational (no reals): -1 or 1
// (a rational never equals an integer), 0 only for two equal rationals.
int CmpQ(const Word* a, const Word* b);

// Complex with anything numeric (rationals become reals first).
void AddC(Word* a, const Word* b, bool subtract);
void MulC(Word* a, const Word* b);  // b may be a itself (squaring)
void DivC(Word* a, const Word* b);
// Gaussian integer a (complex, integer parts) by integer b: a := quotient
// (or the remainder when want_rem), RemainderCell := remainder.
void IntDivC(Word* a, const Word* b, bool want_rem);

}  // namespace kx::arith::detail
