// The lister: one stored line back into text that tokenizes to the same items.
#pragma once
#include <cstdint>
#include <string>

namespace kx::text {

// Text of the line whose LineHeader (link word) is at data-segment offset
// `header`: number right-aligned in 5 columns, the indent, the items. While
// g.text.variables_bound is set, variable references are read as bound (names
// from the VariableTable); 0xF4 line references list as their line numbers.
// Where two items would read back as one (nonsense such as "A #pi" or
// "end  if"), a blank keeps them apart, so the text always tokenizes back to
// the same items. The result is Shift-JIS without a terminator.
std::string ListLine(uint16_t header);

// Decimal digits of a magnitude of n words, least significant first ("0" for 0).
std::string DecimalDigits(const uint16_t* words, int n);

}  // namespace kx::text
