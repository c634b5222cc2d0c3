// The binary reader trusts nothing in the file: every link and length is
// checked against the bytes read before a byte reaches the TextArea, so that
// the chain placed there satisfies the line store's invariant (ascending
// lines, each link the next header, each line's items ending at its 0x0D).
#include "files/program_format.h"

#include <algorithm>
#include <cstring>

#include "platform/sjis.h"
#include "base/errors.h"
#include "base/interp.h"
#include "text/cache.h"
#include "text/lister.h"
#include "text/tokenizer.h"
#include "text/tokens.h"

namespace kx::files {

using memmap::kTextArea;
using memmap::kTextAreaEnd;

namespace {

constexpr size_t kMaxNameBytes = 16;   // variable names
constexpr size_t kMaxLabelBytes = 23;

uint16_t Rd16(std::string_view b, size_t k) { return uint16_t(uint8_t(b[k]) | uint8_t(b[k + 1]) << 8); }
void Wr16(std::string& b, size_t k, uint16_t v) {
  b[k] = char(v);
  b[k + 1] = char(v >> 8);
}
void Zero16(std::string& b, size_t k) { Wr16(b, k, 0); }

bool NoEolIn(std::string_view b, size_t from, size_t to) {
  return std::memchr(b.data() + from, tok::kEol, to - from) == nullptr;
}

// Steps over the item at b[p] of a line whose 0x0D is at b[eol]; returns the
// position behind it, or 0 when the item is not one the tokenizer can make or
// does not end inside the line. Clears the item's cache slots. The lengths
// are the item stepper's (the table's item classes); the refusals are the
// file's own.
size_t CheckItem(std::string& b, size_t p, size_t eol) {
  using namespace tok;
  const uint8_t c = uint8_t(b[p]);
  auto fits = [&](size_t n) { return p + n <= eol; };
  if (c == 0 || c == kEol) return 0;
  const ItemClass len = kOneByte[c].len;
  switch (len) {
    case ItemClass::kOne:
      return p + FixedBytes(len);
    case ItemClass::kString:
      for (size_t q = p + 1; q < eol; ++q) {
        if (uint8_t(b[q]) == kQuote) return q + 1;
        if (uint8_t(b[q]) == kEol) return 0;
      }
      return 0;
    case ItemClass::kPrefixC: {
      if (!fits(2) || uint8_t(b[p + 1]) < kCList) return 0;
      const ItemClass code_len = kTableC[uint8_t(b[p + 1])].len;
      const size_t n = FixedBytes(code_len);
      if (!fits(n)) return 0;
      if (code_len == ItemClass::kBrace) Zero16(b, p + 2);
      return p + n;
    }
    case ItemClass::kVar: {
      if (!fits(2)) return 0;
      const size_t n = uint8_t(b[p + 1]);
      if (n < 2 || n > kMaxNameBytes || !fits(VarBytes(n)) || !NoEolIn(b, p + 2, p + 2 + n)) return 0;
      return p + VarBytes(n);
    }
    case ItemClass::kPair:  // kPrefixD and a code of table D
      return fits(FixedBytes(len)) && uint8_t(b[p + 1]) >= kDKey ? p + FixedBytes(len) : 0;
    case ItemClass::kElseif:
      if (!fits(FixedBytes(len)) || uint8_t(b[p + 3]) != kElseifCond) return 0;
      Zero16(b, p + 1);
      Zero16(b, p + 4);
      return p + FixedBytes(len);
    case ItemClass::kLinked:
    case ItemClass::kRem:
      if (c == kElseifCond) return 0;  // only ever inside elseif
      if (!fits(FixedBytes(len))) return 0;
      Zero16(b, p + 1);
      // A comment runs raw to the end of its line.
      if (len == ItemClass::kRem) return NoEolIn(b, p + 3, eol) ? eol : 0;
      return p + FixedBytes(len);
    case ItemClass::kShort:  // a resolved line reference is never stored
      return c != kLineRef && fits(FixedBytes(len)) ? p + FixedBytes(len) : 0;
    case ItemClass::kLong: {
      if (!fits(3)) return 0;
      const size_t n = Rd16(b, p + 1);  // N alone: every other header bit is zero
      if (n > size_t(memmap::kMaxValueWords) || !fits(LongBytes(n))) return 0;
      if (n && Rd16(b, p + 1 + 2 * n) == 0) return 0;  // no leading zero word
      return p + LongBytes(n);
    }
    case ItemClass::kLabel: {
      if (!fits(2)) return 0;
      const size_t n = uint8_t(b[p + 1]);
      if (n < 1 || n > kMaxLabelBytes || !fits(LabelBytes(n)) || !NoEolIn(b, p + 2, p + 2 + n)) return 0;
      b[p] = char(kLabel);
      Zero16(b, p + 2 + n);
      return p + LabelBytes(n);
    }
    case ItemClass::kBrace:
    case ItemClass::kBad:
      break;
  }
  return 0;  // 0xF3, 0xF7..0xFF
}

// Checks the chain of a binary file from offset 0 and clears its cache slots.
// Returns the bytes through the terminating zero word, 0 when malformed.
size_t CheckBinary(std::string& b) {
  size_t h = 0;
  uint32_t previous = 0;
  for (;;) {
    if (h + 2 > b.size()) return 0;
    const size_t link = Rd16(b, h);
    if (link == 0) return h + 2;
    // A line holds its header, at least one item and the 0x0D, and a zero
    // word must still fit behind it.
    if (link < h + text::kHeaderBytes + 2 || link + 2 > b.size()) return 0;
    const uint16_t number = Rd16(b, h + 2);
    if (number <= previous) return 0;
    const size_t eol = link - 1;
    if (uint8_t(b[eol]) != tok::kEol) return 0;
    size_t p = h + text::kHeaderBytes;
    while (p < eol) {
      p = CheckItem(b, p, eol);
      if (p == 0) return 0;
    }
    if (p != eol) return 0;
    previous = number;
    h = link;
  }
}

PlaceResult PlaceBinary(std::string_view file, uint16_t target) {
  PlaceResult r;
  std::string b(file);
  const size_t size = CheckBinary(b);
  if (size == 0) {
    r.status = ReadStatus::kBadProgram;
    return r;
  }
  if (size_t(target) + size > kTextAreaEnd) {
    r.status = ReadStatus::kNoRoom;
    r.msg = Msg::TextAreaFull;
    return r;
  }
  for (size_t h = 0, link; (link = Rd16(b, h)) != 0; h = link) Wr16(b, h, uint16_t(target + link));
  std::memcpy(DS(target), b.data(), size);
  r.placed = true;
  r.end = uint16_t(target + size - 2);
  text::SetTextEnd(uint16_t(r.end + 1));
  return r;
}

bool AllControl(std::string_view line) {
  for (char c : line)
    if (uint8_t(c) > 0x20) return false;
  return true;
}

PlaceResult PlaceText(std::string_view file, uint16_t target) {
  PlaceResult r;
  std::string t(file);
  while (!t.empty() && uint8_t(t.back()) < 0x20) t.pop_back();
  if (sjis::LooksLikeUtf8(t)) {
    if (t.compare(0, 3, "\xEF\xBB\xBF") == 0) t.erase(0, 3);
    t = sjis::FromUtf8(t);
  }
  t += "\r\n\x1A";

  uint16_t cur = target;
  uint32_t previous = 0;
  auto finish = [&](ReadStatus status, Msg msg) {
    r.status = status;
    r.msg = msg;
    // A failure before the first line leaves the TextArea untouched.
    if (status != ReadStatus::kOk && cur == target) return r;
    DSWr16(cur, 0);
    text::SetTextEnd(uint16_t(cur + 1));
    r.placed = true;
    r.end = cur;
    return r;
  };
  for (size_t i = 0; t[i] != '\x1A';) {
    size_t j = i;
    while (t[j] != '\n' && t[j] != '\r') ++j;
    const std::string_view line(t.data() + i, j - i);
    // CR LF, LF alone and CR alone all end a line.
    i = (t[j] == '\r' && t[j + 1] == '\n') ? j + 2 : j + 1;
    if (AllControl(line)) continue;
    bool direct = true;
    std::string bytes;
    // A stored line may be as long as the TextArea allows (a binary file
    // brings such lines, and `asave` lists them); the text form must load
    // back whatever the lister wrote.
    const size_t room = kTextAreaEnd - size_t(cur);
    try {
      bytes = text::TokenizeToBytes(line, &direct, std::max<size_t>(room, memmap::kTokenBufferSize));
    } catch (const KxError& e) {
      if (e.msg == Msg::LineTooLong) return finish(ReadStatus::kNoRoom, Msg::TextAreaFull);
      return finish(ReadStatus::kTokenError, e.msg);
    }
    if (direct) return finish(ReadStatus::kBadProgram, Msg::BadProgram);
    if (bytes.size() <= text::kHeaderBytes + 1) continue;  // a line number alone
    const uint16_t number = Rd16(bytes, 2);
    if (number <= previous) return finish(ReadStatus::kBadProgram, Msg::BadProgram);
    if (size_t(cur) + bytes.size() + 2 > kTextAreaEnd) return finish(ReadStatus::kNoRoom, Msg::TextAreaFull);
    std::memcpy(DS(cur), bytes.data(), bytes.size());
    DSWr16(cur, uint16_t(cur + bytes.size()));
    cur = uint16_t(cur + bytes.size());
    previous = number;
  }
  return finish(ReadStatus::kOk, Msg::BadProgram);
}

}  // namespace

std::string BinaryImage() {
  std::string b;
  for (uint16_t h = kTextArea, next; (next = text::NextLine(h)); h = next) {
    const size_t at = b.size();
    b.append(reinterpret_cast<const char*>(DS(h)), size_t(next - h));
    Wr16(b, at, uint16_t(b.size()));
    // Cache slots go out as 0 whatever the flags say (a poke can set them).
    const size_t eol = b.size() - 1;
    for (size_t p = at + text::kHeaderBytes; p && p < eol;) p = CheckItem(b, p, eol);
  }
  b.append(2, '\0');
  return b;
}

std::string TextImage() {
  std::string t;
  for (uint16_t h = kTextArea, next; (next = text::NextLine(h)); h = next) {
    t += text::ListLine(h);
    t += "\r\n";
  }
  return t;
}

PlaceResult PlaceProgram(std::string_view file, uint16_t target) {
  PlaceResult r = !file.empty() && file.back() == '\0' ? PlaceBinary(file, target) : PlaceText(file, target);
  if (r.placed) text::InvalidateLabels();
  return r;
}

std::vector<std::string> PreviewLines(std::string_view head) {
  std::vector<std::string> lines;
  std::string b(head);
  const text::NamesAsWritten names;  // the file's names are in its lines
  for (size_t h = 0;;) {
    if (h + 2 > b.size()) break;
    const size_t link = Rd16(b, h);
    if (link == 0 || link < h + text::kHeaderBytes + 2 || link > b.size()) break;
    const size_t eol = link - 1;
    if (uint8_t(b[eol]) != tok::kEol || link - h > memmap::kTokenBufferSize) break;
    size_t p = h + text::kHeaderBytes;
    while (p && p < eol) p = CheckItem(b, p, eol);
    if (p != eol) break;
    std::memcpy(DS(memmap::kTokenBuffer), b.data() + h, link - h);
    lines.push_back(text::ListLine(memmap::kTokenBuffer));
    h = link;
  }
  return lines;
}

}  // namespace kx::files
