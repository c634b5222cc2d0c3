#include "text/position.h"

#include <cstring>

#include "base/errors.h"
#include "base/interp.h"
#include "num/value.h"

namespace kx::text {

using memmap::kTextArea;

uint16_t ProgramPosition(uint16_t pos) {
  for (int hops = 0; hops < 64; ++hops) {
    if (pos <= g.text.text_end || pos >= memmap::kRemainderCell) return pos;
    uint16_t slot = uint16_t(memmap::kRemainderCell -
                             (memmap::kRemainderCell - pos + memmap::kValueSlotBytes - 1) /
                                 memmap::kValueSlotBytes * memmap::kValueSlotBytes);
    uint16_t end = 0;
    for (uint16_t p = slot; p < uint16_t(slot + memmap::kValueSlotBytes - 6);) {
      uint8_t t = *DS(p);
      if (t == 0xBD) { end = p; break; }
      if (t == 0x0D || t == 0xF3 || t >= 0xF7) break;
      uint16_t q = StepToken(p);
      if (q <= p) break;
      p = q;
    }
    if (!end || DSRd16(uint16_t(end + 2)) != 0) return memmap::kTokenBuffer;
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

uint16_t LineOf(uint16_t pos) {
  pos = ProgramPosition(pos);
  uint16_t line = 0;
  uint16_t h = kTextArea;
  while (h <= pos) {
    uint16_t link = DSRd16(h);
    if (link == 0) break;
    line = DSRd16(uint16_t(h + 2));
    if (link <= h) break;  // a damaged chain must not loop
    h = link;
  }
  return line;
}

uint16_t StepToken(uint16_t pos) {
  uint8_t t = *DS(pos);
  switch (t) {
    case 0x22: {
      const void* q = std::memchr(DS(uint16_t(pos + 1)), 0x22, 0x10000 - pos - 1);
      return q ? uint16_t(static_cast<const uint8_t*>(q) - DS(0) + 1) : uint16_t(pos + 1);
    }
    case 0x80: {
      uint8_t c = *DS(uint16_t(pos + 1));
      return uint16_t(pos + ((c == 0xE7 || c == 0xE8) ? 4 : 2));
    }
    case 0xB2: return uint16_t(pos + 2);
    case 0x81: case 0x82: case 0x83: case 0x84: case 0x85: case 0x86:
      return uint16_t(pos + 2 + *DS(uint16_t(pos + 1)));
    case 0xF1: case 0xF4: return uint16_t(pos + 3);
    case 0xF2: return uint16_t(pos + 3 + 2 * (DSRd16(uint16_t(pos + 1)) & kLenMask));
    case 0xF5: case 0xF6: return uint16_t(pos + 4 + *DS(uint16_t(pos + 1)));
    case 0xF3: case 0xF7: case 0xF8: case 0xF9: case 0xFA: case 0xFB: case 0xFC:
    case 0xFD: case 0xFE: case 0xFF:
      Raise(Msg::Syntax);
    case 0x8D: case 0x8F: case 0x90: case 0x91: case 0x92: case 0x93: case 0xB0:
    case 0xB6: case 0xB8: case 0xB9:
      return uint16_t(pos + 3);
    case 0xAF: return uint16_t(pos + 6);
    case 0x98: {
      uint16_t link = DSRd16(uint16_t(pos + 1));
      if (link > pos && (*DS(link) == 0x0D || *DS(link) == 0xBD)) return link;
      const void* e = std::memchr(DS(uint16_t(pos + 3)), 0x0D, 0x10000 - pos - 3);
      return e ? uint16_t(static_cast<const uint8_t*>(e) - DS(0)) : uint16_t(pos + 3);
    }
    default: return uint16_t(pos + 1);
  }
}

}  // namespace kx::text
