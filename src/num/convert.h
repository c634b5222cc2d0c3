// Conversion between numbers and decimal or hexadecimal text, and the numeric
// literals stored in program lines.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "num/value.h"

namespace kx::convert {

// ---- Decimal output -----------------------------------------------------------
// The number form that `print` writes for an integer, real, rational or
// complex value, without the blank that follows every printed number: the
// sign position (a blank for zero and positive values, "-" for negative ones)
// and the digits. Rational: " 1//3", "-1//3"; complex: " 0+#i", " 1-2#i",
// " 0+0.5#i". Other kinds raise BadParameter. `str(` uses the same text.
std::string FormatNumber(const Word* v);
// Decimal digits of an integer magnitude, no sign, no blanks ("0" for zero).
std::string IntegerDigits(const Word* v);
// Digits of a real magnitude: integer digits, ".", fraction digits (trailing
// zeros removed, at least one kept; a trailing run of nines carried), no sign.
std::string RealDigits(const Word* v);
// floor(point * 8 * 39456 / 65536): the decimal digits `point` words stand for.
int FractionDigits();
// Fraction digits a real is printed with: FractionDigits, or 2 * `point` in
// school mode.
int PrintedFractionDigits();
// School mode (`school`): a setting of the whole system, kept here as the
// lowest layer that reads it.
inline void SetSchool(bool on) { Num().school = on; }

// ---- Literals -------------------------------------------------------------------
// dst := the integer written by the decimal digits (only '0'..'9'; leading
// zeros allowed, empty gives 0). More than 540 words raises TooLarge.
void ParseDecimal(std::string_view digits, Word* dst);
// The same for hexadecimal digits (0-9, a-f, A-F).
void ParseHex(std::string_view digits, Word* dst);
// Stores a nonnegative integer as a literal item: 0xF0, 0xF1 w, or 0xF2 and the
// image; always 0xF2 when long_form (the item behind 0xBB). Returns the byte
// count (at most 3 + 2 * 540); out may be unaligned.
int WriteLiteral(const Word* v, uint8_t* out, bool long_form = false);
// Reads the literal item at p (0xF0, 0xF1, 0xF2) into dst; returns its byte
// count, or 0 when p holds no literal item.
int ReadLiteral(const uint8_t* p, Word* dst);
// A literal with its decimal fraction when one follows (item, 0x2E, item):
// dst := the value at the current `point`; returns the bytes consumed, or 0
// when p holds no literal item. dst must be a slot at or above the CalcStack
// top (one scratch slot is taken below it).
int ReadNumber(const uint8_t* p, Word* dst);
// Decimal fraction literal: int_part (an integer in a slot at or above the
// CalcStack top) + fraction item (the integer "1" followed by the fraction
// digits) as a real at the current `point`, truncated; written over int_part.
// Both parts zero give the integer 0.
void ApplyFraction(Word* int_part, const Word* fraction_item);

}  // namespace kx::convert
