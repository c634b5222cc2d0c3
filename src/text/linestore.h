// The line store: the chain of stored lines in the TextArea, kept in strictly
// ascending order, and the program-wide editing operations.
#pragma once
#include <cstdint>

namespace kx::text {

// Free bytes of the TextArea (39,655 for an empty program).
uint16_t FreeBytes();

// Inserts, replaces or deletes (empty line: 6 bytes) a stored line given from
// its link word through its 0x0D. Brings the text to canonical form first;
// TextAreaFull leaves the text unchanged. Sets CurrentLine and the auto base.
void StoreLine(const uint8_t* line, uint16_t size);
// StoreLine of the numbered line last tokenized into the TokenBuffer.
void StoreTokenBuffer();

// Makes the program empty (the rest of the old text stays for `revive`).
void ClearProgram();
// Restores the text left by ClearProgram when nothing has overwritten it;
// false when there is nothing to revive.
bool ReviveProgram();

// Removes the lines numbered start..end; Syntax when there is none.
void DeleteLines(uint16_t start, uint16_t end);
// Lines from the first numbered f or above get s, s + 10, ...; references
// behind goto, gosub, restore, then, else follow. NoSuchLine / CannotDo.
void Renumber(uint16_t s, uint16_t f);

// Number of the line defining the label `name` (n bytes); NoSuchLine if none.
uint16_t LabelLine(const uint8_t* name, int n);

struct LineRange {
  uint16_t start = 0;
  uint16_t end = 65535;
  bool given = false;     // anything was written
  bool open_end = false;  // "n-" (or a lone "-")
};
// Reads a line range at the ProgramPointer: n, n-m, -m, n-, or nothing. A
// line number is a number literal (low word of at most 2) or a label.
LineRange ReadLineRange();

// The number `auto` proposes first: n unless 0, else the last line + 10 (the
// last line's number when that would pass 65535), 10 for an empty program.
uint16_t AutoFirstProposal(uint16_t n);
// One turn of auto numbering at the prompt: shows the proposed line for
// editing, or its number and the indent.
void AutoPrompt();

}  // namespace kx::text
