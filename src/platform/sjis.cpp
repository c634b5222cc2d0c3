/*
 * Converts between Shift-JIS and Unicode with one table: DecodePair searches it by code, and
 * EncodeCodePoint uses a reverse map built on first use. FromUtf8 decodes each sequence and
 * encodes it through EncodeInput, while FromSjis only filters bytes that are already Shift-JIS.
 * The string conversions do not fail: what they cannot convert becomes U+FFFD in UTF-8 output and
 * kGeta in Shift-JIS output.
 */
#include "platform/sjis.h"

#include <algorithm>
#include <unordered_map>

namespace kx::sjis {
namespace {

struct Pair {
  uint16_t code;
  uint16_t ucs;
};
// Entries must ascend by code: DecodePair's binary search and the lowest-code rule in Reverse both
// depend on it.
constexpr Pair kTable[] = {
#include "platform/sjis_table.inc"
};

const std::unordered_map<uint32_t, uint16_t>& Reverse() {
  static const auto* map = [] {
    auto* m = new std::unordered_map<uint32_t, uint16_t>();
    for (const Pair& p : kTable) m->emplace(p.ucs, p.code);  // first (lowest) code wins
    return m;
  }();
  return *map;
}

void PutUtf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out += char(cp);
  } else if (cp < 0x800) {
    out += char(0xC0 | (cp >> 6));
    out += char(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    // U+3042 becomes E3 81 82: the top 4 bits, then two groups of 6.
    out += char(0xE0 | (cp >> 12));
    out += char(0x80 | ((cp >> 6) & 0x3F));
    out += char(0x80 | (cp & 0x3F));
  } else {
    out += char(0xF0 | (cp >> 18));
    out += char(0x80 | ((cp >> 12) & 0x3F));
    out += char(0x80 | ((cp >> 6) & 0x3F));
    out += char(0x80 | (cp & 0x3F));
  }
}

// Decodes one UTF-8 sequence at s[i]; returns its length, 0 when invalid.
size_t NextUtf8(std::string_view s, size_t i, uint32_t& cp) {
  uint8_t c = uint8_t(s[i]);
  size_t n;
  if (c < 0x80) { cp = c; return 1; }
  // C0 and C1 are left out because they could only start overlong forms of ASCII.
  if (c >= 0xC2 && c <= 0xDF) { n = 2; cp = c & 0x1F; }
  else if (c >= 0xE0 && c <= 0xEF) { n = 3; cp = c & 0x0F; }
  else if (c >= 0xF0 && c <= 0xF4) { n = 4; cp = c & 0x07; }
  else return 0;
  if (i + n > s.size()) return 0;
  for (size_t k = 1; k < n; ++k) {
    uint8_t t = uint8_t(s[i + k]);
    if ((t & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (t & 0x3F);
  }
  // Rejects overlong forms, surrogates and values past U+10FFFF. cp may already be changed when 0
  // is returned, so callers test the length first.
  if ((n == 3 && cp < 0x800) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
      (cp >= 0xD800 && cp <= 0xDFFF))
    return 0;
  return n;
}

}  // namespace

uint32_t DecodePair(uint8_t lead, uint8_t trail) {
  uint16_t code = uint16_t(lead << 8 | trail);
  auto it = std::lower_bound(std::begin(kTable), std::end(kTable), code,
                             [](const Pair& p, uint16_t c) { return p.code < c; });
  return (it != std::end(kTable) && it->code == code) ? it->ucs : 0;
}

std::string EncodeCodePoint(uint32_t cp) {
  if (cp < 0x80) return std::string(1, char(cp));
  // Half-width katakana are single bytes in the same order: U+FF71 gives 0xB1.
  if (cp >= 0xFF61 && cp <= 0xFF9F) return std::string(1, char(cp - 0xFF61 + 0xA1));
  if (cp == 0xA5) return "\\";   // yen sign: the backslash position of the DOS font
  if (cp == 0x203E) return "~";
  auto& rev = Reverse();
  auto it = rev.find(cp);
  if (it == rev.end()) return {};
  return std::string{char(it->second >> 8), char(it->second & 0xFF)};
}

std::string ToUtf8(std::string_view s) {
  std::string out;
  // Exact for pure two-byte text, where 2 bytes become 3; half-width katakana grow from 1 to 3 and
  // may reallocate.
  out.reserve(s.size() * 3 / 2);
  for (size_t i = 0; i < s.size(); ++i) {
    uint8_t c = uint8_t(s[i]);
    if (c < 0x80) {
      out += char(c);
    } else if (c >= 0xA1 && c <= 0xDF) {
      PutUtf8(out, 0xFF61 + (c - 0xA1));
    } else if (IsLead(c) && i + 1 < s.size()) {
      uint32_t cp = DecodePair(c, uint8_t(s[i + 1]));
      PutUtf8(out, cp ? cp : 0xFFFD);
      // The trail byte is consumed even when the pair is unknown, giving one U+FFFD per pair.
      ++i;
    } else {
      PutUtf8(out, 0xFFFD);
    }
  }
  return out;
}

std::string EncodeInput(uint32_t cp) {
  std::string b = cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF) ? EncodeCodePoint(cp) : std::string();
  return b.empty() ? std::string(kGeta) : b;
}

std::string FromUtf8(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    uint32_t cp;
    size_t n = NextUtf8(s, i, cp);
    if (n == 0) {
      out += kGeta;
      // Only one byte is skipped, so decoding picks up again at the next valid sequence.
      ++i;
      continue;
    }
    out += EncodeInput(cp);
    i += n;
  }
  return out;
}

std::string FromSjis(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    uint8_t c = uint8_t(s[i]);
    if (c < 0x80 || (c >= 0xA1 && c <= 0xDF)) {
      out += char(c);
    } else if (IsLead(c) && i + 1 < s.size() && uint8_t(s[i + 1]) >= 0x40 && uint8_t(s[i + 1]) <= 0xFC &&
               uint8_t(s[i + 1]) != 0x7F) {
      // The trail is checked by range only; a pair missing from the table still passes.
      out += char(c);
      out += s[++i];
    } else {
      // Only this byte is replaced. A lead followed by a space gives kGeta and keeps the space.
      out += kGeta;
    }
  }
  return out;
}

bool LooksLikeUtf8(std::string_view s) {
  bool multi = false;
  for (size_t i = 0; i < s.size();) {
    uint32_t cp;
    size_t n = NextUtf8(s, i, cp);
    if (n == 0) return false;
    if (n > 1) multi = true;
    i += n;
  }
  // Pure ASCII gives false, since it reads the same in both encodings.
  return multi;
}

}  // namespace kx::sjis
