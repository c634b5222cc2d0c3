// The token vocabulary and the stored-line format.
//
// A stored line in the TextArea: link (address of the next LineHeader, 0 only
// in the terminating header), line number, indent byte, items, 0x0D. The
// program ends with a terminating header of which only the zero link exists.
// All offsets here are data-segment offsets.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>

#include "base/interp.h"
#include "base/token_codes.h"

namespace kx::text {

struct Keyword {
  const char* spelling;  // lower case; may contain a blank, "(" or "{"
  uint8_t code;
};

// The four keyword tables, in search order. Several spellings of one code
// stand together; the first is the listing spelling.
std::span<const Keyword> TableA();
std::span<const Keyword> TableB();
std::span<const Keyword> TableC();
std::span<const Keyword> TableD();
// First spelling of `code` in `table`, or nullptr when the code has none.
const char* FirstSpelling(std::span<const Keyword> table, uint8_t code);

// Tokens of tables A/B stored with a 16-bit SkipLink behind them (not elseif).
bool HasSkipLink(uint8_t code);

// Position behind the item at `pos`: the one item stepper. `rem` with a link
// forward to a line end moves there, otherwise to the 0x0D of its line. A
// string without its closing quote (poked) runs to the segment end, never
// around it. 0xF3 and 0xF7..0xFF raise Syntax.
uint16_t StepItem(uint16_t pos);
// As StepItem, but `rem` always moves to the 0x0D of its own line (for scans
// that must not trust the SkipLinks).
uint16_t StepItemInLine(uint16_t pos);

// Line headers.
inline constexpr uint16_t kHeaderBytes = 5;
uint16_t LineLink(uint16_t header);
uint16_t LineNumber(uint16_t header);
// The next header, or 0 for the terminating one (and for a broken chain).
uint16_t NextLine(uint16_t header);

struct FoundLine {
  uint16_t header;  // first line numbered >= n, or the terminating header
  bool exact;
};
FoundLine FindLine(uint16_t n);
// Number of the last line whose header lies at or before `pos`; 0 if none.
// The one line lookup: Break, the error path and the trace use it. A line
// whose link is damaged counts, the lines behind it are not reached.
uint16_t LineOfPosition(uint16_t pos);
// Header of the last line of the program, or 0 for an empty program.
uint16_t LastLine();

// Calls fn(pos) for the first byte of every item of every program line, in
// order (the text behind `rem` is not items). fn may rewrite an item in place
// as long as its length stays the same.
template <class Fn>
void ForEachItem(Fn fn) {
  for (uint16_t h = memmap::kTextArea, next; (next = NextLine(h)); h = next) {
    uint16_t p = uint16_t(h + kHeaderBytes);
    while (p < next && *DS(p) != tok::kEol) {
      fn(p);
      p = StepItemInLine(p);
    }
  }
}

// The three run-time rewrites, each undone only when its flag is set.
void ClearSkipLinks();       // LinksCached
void UnresolveReferences();  // JumpsResolved: 0xF4 -> 0xF1 n, 0xF6 -> 0xF5
void UnbindVariables();      // VariablesBound: names back from the VariableTable
// All three; the text is in canonical form afterwards.
void MakeCanonical();

// Name bytes of a variable reference at `pos` (kind byte), read from the
// VariableTable when the reference is bound. Writes n bytes to `out`.
void VariableName(uint16_t pos, uint8_t* out);

}  // namespace kx::text
