// Graphics text: `gprint` output drawn on the graphics screen with script
// marks, the cell settings of `gsize`, the text cursor of `glocate`.
#pragma once
#include <cstdint>
#include <string_view>

namespace kx::gfx {

// The defaults of every graphics text setting (entering a mode, `gsize`).
void ResetText();
// One byte drawn as it comes (numbers, line ends): no marks, no escape.
void TextByte(uint8_t b);
// A string value: the escape "\" and the script marks "^" and "_" apply.
void TextString(std::string_view s);

// Sets the cell; any argument < 0 keeps its value. BadParameter when the
// cell does not fit the view port twice across and once down.
void SetSize(int64_t w, int64_t h, int64_t adv, int64_t pitch, int64_t marks);
// Checks the current cell against a view of the given size.
bool CellFits(int view_w, int view_h);

}  // namespace kx::gfx
