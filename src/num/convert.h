// Conversion between numbers and decimal text.
#pragma once
#include <cstdint>
#include <string>

#include "num/value.h"

namespace kx::convert {

// The text `print` writes for a numeric value (integer, real, rational,
// complex), including the sign position: a blank before a nonnegative value.
std::string FormatNumber(const Word* v);
// Decimal digits of an integer magnitude, no sign, no blanks ("0" for zero).
std::string IntegerDigits(const Word* v);
// Decimal fraction literal: int_part + fraction item (digits "1" + fraction
// digits) as a real at the current `point`; writes the result over int_part.
void ApplyFraction(Word* int_part, const Word* fraction_item);

}  // namespace kx::convert
