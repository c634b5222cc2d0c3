/*
 * Finds a character's bitmap by computing its offset in the included font tables, with no search.
 */
#include "graphics/font.h"

namespace kx::gfx {
namespace {
#include "graphics_font.inc"
}  // namespace

const uint8_t* Glyph8(uint8_t c) { return &kFont8[c * 16]; }

const uint8_t* Glyph16(uint8_t lead, uint8_t trail) {
  int li;
  if (lead >= 0x81 && lead <= 0x9F) li = lead - 0x81;
  else if (lead >= 0xE0 && lead <= 0xFC) li = 31 + lead - 0xE0;
  else return nullptr;
  if (trail < 0x40 || trail > 0xFC) return nullptr;
  // 189 trail codes per lead: 0x88 0x9F gives (7 * 189 + 95) * 32 = 45376.
  return &kFont16[(li * 189 + (trail - 0x40)) * 32];
}

}  // namespace kx::gfx
