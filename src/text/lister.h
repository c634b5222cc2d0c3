// The lister: one stored line back into text that tokenizes to the same items.
#pragma once
#include <cstdint>
#include <string>

namespace kx::text {

// Text of the line whose LineHeader (link word) is at data-segment offset
// `header`: number right-aligned in 5 columns, the indent, the items. Bound
// variable references and 0xF4 line references are listed by their names and
// numbers. The result is Shift-JIS without a terminator.
std::string ListLine(uint16_t header);

// Decimal digits of a magnitude of n words, least significant first ("0" for 0).
std::string DecimalDigits(const uint16_t* words, int n);

}  // namespace kx::text
