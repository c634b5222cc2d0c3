// Shift-JIS (code page 932) <-> UTF-8, used only at the terminal and file boundary.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace kx::sjis {

inline constexpr bool IsLead(uint8_t c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }

// Unicode code point of a double-byte code, or 0 when it has none.
uint32_t DecodePair(uint8_t lead, uint8_t trail);
// Shift-JIS bytes of a code point (1 or 2 bytes), or empty when unmappable.
std::string EncodeCodePoint(uint32_t cp);

// Bytes without a mapping come out as U+FFFD (display only).
std::string ToUtf8(std::string_view sjis);
// The character that stands in for input with no Shift-JIS form: 〓 (0x81AC).
inline constexpr char kGeta[] = "\x81\xAC";

// Each byte that is not valid UTF-8 and each character without a Shift-JIS
// form becomes 〓. The decoding of every input boundary (stream and terminal).
std::string FromUtf8(std::string_view utf8);
// Input that is already Shift-JIS (--sjis): each byte that does not belong to
// a valid one- or two-byte character becomes 〓.
std::string FromSjis(std::string_view sjis);
// Shift-JIS bytes of one typed character: 〓 when it has no Shift-JIS form.
std::string EncodeInput(uint32_t cp);
// True when the text is valid UTF-8 and contains at least one multi-byte character.
bool LooksLikeUtf8(std::string_view text);

}  // namespace kx::sjis
