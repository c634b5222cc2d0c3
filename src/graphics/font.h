// Bitmap glyphs of graphics text: 8 x 16 one-byte characters and 16 x 16
// double-byte Shift-JIS characters, converted from GNU Unifont at build time.
#pragma once
#include <cstdint>

namespace kx::gfx {

// 16 rows of one byte, leftmost pixel in the highest bit.
const uint8_t* Glyph8(uint8_t c);
// 16 rows of two bytes; nullptr when the code is no double-byte character.
const uint8_t* Glyph16(uint8_t lead, uint8_t trail);

}  // namespace kx::gfx
