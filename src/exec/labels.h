// Jump targets in the text: line references and labels, resolved in place
// on first use (0xF1 -> 0xF4, 0xF5 -> 0xF6).
#pragma once
#include <cstdint>

#include "base/errors.h"
#include "base/token_codes.h"

namespace kx::exec {

enum class TargetKind { kLine, kLabel };

struct Target {
  TargetKind kind;
  uint16_t pos;  // first item of the line, or the position behind the label
  int label;     // LabelTable index for calls, -1 otherwise
};

// True when a jump target item (0xF1, 0xF4, 0xF5, 0xF6) is at pos.
inline bool IsTargetItem(uint8_t t) {
  return t == tok::kNumShort || t == tok::kLineRef || t == tok::kLabel || t == tok::kLabelRef;
}

// How a target is used: a jump caches the address in the item; a call
// resolves labels through the LabelTable entry on every use, so that label
// parameters redirect it; a place (`on error goto`, `restore`) is only
// looked up and leaves the text as it is.
enum class TargetUse { kJump, kCall, kPlace };
// Reads the line number or label at PP and leaves PP behind it; Syntax for
// any other item. A line number that names no line raises no_line, a label
// that names none NoSuchLine.
Target ReadTarget(TargetUse use, Msg no_line = Msg::NoSuchLine);
// Transfers control: a line through the line start step, a label directly.
void JumpTo(const Target& t);
// `goto`-like continuation used by `then` and a false `if` landing behind
// `else`: jumps when a target item follows, else does nothing.
void JumpIfTarget();

// LabelTable entry access (label parameters).
uint16_t LabelEntryTarget(int index);
void SetLabelEntryTarget(int index, uint16_t target);
// Entry for the name of the label item at `item`, appended when missing.
int LabelEntryFor(uint16_t item);

}  // namespace kx::exec
