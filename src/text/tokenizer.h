// The tokenizer: one line of source text (Shift-JIS, ending at the first 0x0D
// or at the end of the view) into the stored form.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "base/memmap.h"

namespace kx::text {

// Character classes shared with the screen editor and the help lookup.
inline constexpr bool IsBlank(uint8_t c) { return c == ' ' || c == '\t' || c == 0; }
inline constexpr bool IsLetter(uint8_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
inline constexpr bool IsDigit(uint8_t c) { return c >= '0' && c <= '9'; }
inline constexpr bool IsAlnum(uint8_t c) { return IsLetter(c) || IsDigit(c); }
inline constexpr bool IsNameByte(uint8_t c) {
  return IsAlnum(c) || c == '_' || c == '$' || c == '?' || c == '&' || c >= 0x80;
}
inline constexpr bool IsNameStart(uint8_t c) { return IsLetter(c) || c >= 0x80; }

struct Tokenized {
  bool direct;      // the line does not begin with a line number
  uint16_t length;  // bytes from the link word through the 0x0D
};

// Fills the TokenBuffer: link word 0, for a numbered line the number and the
// indent byte, the items, 0x0D. Also records the result in g.text.token_*.
// Raises BadLineNumber, TooLarge, and LineTooLong when the result would not
// fit the TokenBuffer.
Tokenized Tokenize(std::string_view line);

// The main loop alone (no line number, indent or label definition): the items
// and the closing 0x0D written at data-segment offset `out`, at most
// `capacity` bytes (LineTooLong otherwise). Returns the bytes written.
uint16_t TokenizeBody(std::string_view text, uint16_t out, uint16_t capacity);

// Host-side form of Tokenize: the stored bytes (link word included), no
// TokenBuffer involved. Same errors; `capacity` replaces the TokenBuffer's
// size as the limit (a text program file holds every line the lister writes).
std::string TokenizeToBytes(std::string_view line, bool* direct = nullptr,
                            size_t capacity = memmap::kTokenBufferSize);

}  // namespace kx::text
