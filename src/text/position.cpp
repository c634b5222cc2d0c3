/*
 * Traces a position in text held in a value slot back to the program, through the position stored
 * behind each slot's end mark.
 */
#include "text/position.h"

#include "base/errors.h"
#include "base/interp.h"
#include "num/value.h"
#include "text/tokens.h"

namespace kx::text {

using memmap::kTextArea;

uint16_t EvalTextEnd(uint16_t slot) {
  // The bound leaves room for the six bytes of the end mark, whose last word ProgramPosition
  // reads.
  for (uint16_t p = slot; p < uint16_t(slot + memmap::kValueSlotBytes - 6);) {
    uint8_t t = *DS(p);
    if (t == tok::kEvalEnd) return DSRd16(uint16_t(p + 2)) == 0 ? p : 0;
    if (t == tok::kEol || tok::kOneByte[t].len == tok::ItemClass::kBad) return 0;
    uint16_t q = StepItem(p);
    // A step that wraps past 65535 ends the walk.
    if (q <= p) return 0;
    p = q;
  }
  return 0;
}

uint16_t ProgramPosition(uint16_t pos) {
  // The limit stops chains of slots that lead back to each other.
  for (int hops = 0; hops < 64; ++hops) {
    if (pos <= g.text.text_end || pos >= memmap::kRemainderCell) return pos;
    // The distance below kRemainderCell rounds up to whole slots: 1 and kValueSlotBytes both give
    // the topmost slot.
    uint16_t slot = uint16_t(memmap::kRemainderCell -
                             (memmap::kRemainderCell - pos + memmap::kValueSlotBytes - 1) /
                                 memmap::kValueSlotBytes * memmap::kValueSlotBytes);
    uint16_t end = EvalTextEnd(slot);
    if (!end) return memmap::kTokenBuffer;
    pos = DSRd16(uint16_t(end + 4));
  }
  return memmap::kTokenBuffer;
}

bool InTextArea(uint16_t pos) {
  if (pos >= kTextArea && pos <= g.text.text_end) return true;
  if (pos < kTextArea || pos >= memmap::kRemainderCell) return false;
  pos = ProgramPosition(pos);
  return pos >= kTextArea && pos <= g.text.text_end;
}

}  // namespace kx::text
