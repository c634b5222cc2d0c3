// Source text into items. The input is copied once with a run of 0x0D bytes
// behind its end, so every look-ahead of at most a few bytes stays inside it;
// the output only grows and is checked against its capacity on every byte.
#include "text/tokenizer.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/sjis.h"
#include "base/errors.h"
#include "base/interp.h"
#include "text/tokens.h"

namespace kx::text {

using namespace tok;
namespace {

constexpr int kNameMax = 16;
constexpr int kLabelMax = 23;
// No hexadecimal literal longer than this can fit in a line anyway.
constexpr int kHexWordsMax = memmap::kTokenBufferSize / 2;

// The double-byte pi of Shift-JIS, read as `#pi`.
constexpr uint8_t kSjisPi[2] = {0x83, 0xCE};

// A lead byte pairs only with a byte that can end a double-byte character;
// otherwise it stands alone (never swallowing a blank, a quote or the 0x0D).
constexpr bool IsTrail(uint8_t c) { return (c >= 0x40 && c <= 0x7E) || (c >= 0x80 && c <= 0xFC); }

class Tokenizer {
 public:
  Tokenizer(std::string_view src, size_t limit) : limit_(limit) {
    size_t n = std::find(src.begin(), src.end(), char(kEol)) - src.begin();
    in_.assign(src.begin(), src.begin() + n);
    in_.resize(n + 8, kEol);
    out_.reserve(std::min<size_t>(limit, 2048));
  }

  // Line start, then the main loop.
  bool Line() {
    Put16(0);
    SkipBlanks();
    if (!IsDigit(C())) {
      Body();
      return true;
    }
    Put16(ReadLineNumber());
    int indent = 0;
    // A NUL is a blank that counts nothing (it is never typed).
    for (; IsBlank(C()); ++i_) indent += C() == ' ' ? 1 : C() == '\t' ? 3 : 0;
    Put(uint8_t(std::clamp(indent, 3, 255)));
    if (C() == '*' && C(1) != '*') {
      ++i_;
      ReadLabel();
    }
    Body();
    return false;
  }

  void Body() {
    while (Step()) {
    }
  }

  std::string& Out() { return out_; }

 private:
  uint8_t C(size_t k = 0) const { return in_[i_ + k]; }
  void SkipBlanks() {
    while (IsBlank(C())) ++i_;
  }
  void Put(uint8_t b) {
    if (out_.size() >= limit_) Raise(Msg::LineTooLong);
    out_.push_back(char(b));
  }
  void Put16(uint16_t w) {
    Put(uint8_t(w));
    Put(uint8_t(w >> 8));
  }

  // One turn of the main loop; false when the line is finished.
  bool Step() {
    SkipBlanks();
    const uint8_t c = C();
    if (c == kEol) {
      Put(kEol);
      return false;
    }
    if (c >= 0x80) return NoKeyword();
    if (c == '&') {
      Put('&');
      ++i_;
      SkipBlanks();
      if (C() == '*') {
        ++i_;
        ReadLabel();
      }
      return true;
    }
    if (c == '.' && C(1) != '.') {
      if (IsDigit(C(1))) {
        Put(kNumZero);
        ReadFractions();
        return true;
      }
      ++i_;  // ".name" is "fn name"
      return TokenAB(kFn);
    }
    if (IsDigit(c)) {
      if (c == '0' && (C(1) == 'x' || C(1) == 'X')) {
        i_ += 2;
        return TokenAB(kHex);
      }
      ReadNumber(false);
      ReadFractions();
      SkipBlanks();
      if (C() == '#' && (C(1) == 'i' || C(1) == 'I')) {
        i_ += 2;
        Put(kImagUnit);
      }
      return true;
    }
    int code;
    if (c == '#' && (C(1) == 'i' || C(1) == 'I')) {
      i_ += 2;
      code = kImagUnit;
    } else if (c == '?') {
      ++i_;
      code = kPrint;
    } else if (c == '\'') {
      ++i_;
      code = kRem;
    } else if (IsLetter(c) || (c == '*' && C(1) == '*')) {
      code = SearchFolded(TableA(), true);
    } else {
      code = SearchExact(TableB());
    }
    if (code >= 0) return TokenAB(uint8_t(code));
    if ((code = SearchFolded(TableC(), false)) >= 0) {
      Put(kPrefixC);
      Put(uint8_t(code));
      if (code == kCList || code == kCLlist || code == kCEdit || code == kCXref ||
          code == kCLxref || code == kCVchg) {
        LineRef();
      } else if (code == kCAndBrace || code == kCOrBrace) {
        Put16(0);
      }
      return true;
    }
    if ((code = SearchFolded(TableD(), false)) >= 0) {
      Put(kPrefixD);
      Put(uint8_t(code));
      return true;
    }
    return NoKeyword();
  }

  // A token of table A or B has been matched (input already behind it).
  bool TokenAB(uint8_t code) {
    Put(code);
    switch (code) {
      case kGoto: case kGosub: case kRestore:
        LineRef();
        break;
      case kFn:
        SkipBlanks();
        if (C() == '*') {
          ++i_;
          ReadLabel();
        } else if (C() != '=') {
          ReadLabel();
        }
        break;
      case kRem:
        Put16(0);
        for (; C() != kEol; ++i_) Put(C() ? C() : ' ');
        Put(kEol);
        return false;
      case kHex:
        ReadHex();
        break;
      case kElseif:
        Put16(0);
        Put(kElseifCond);
        Put16(0);
        break;
      case kIf: case kWhile: case kWend: case kRepeat: case kUntil: case kJump:
      case kLoop: case kEndloop:
        Put16(0);
        break;
      case kElse:
        Put16(0);
        [[fallthrough]];
      case kThen:
        SkipBlanks();
        if (C() == '*' || IsDigit(C())) LineRef();
        break;
      default:
        break;
    }
    return true;
  }

  // Step 9: no keyword at this position.
  bool NoKeyword() {
    uint8_t c = C();
    if (c == kSjisPi[0] && C(1) == kSjisPi[1]) {
      i_ += 2;
      Put(kPrefixC);
      Put(kCPi);
      return true;
    }
    if (IsNameStart(c)) {
      ReadVariable();
      return true;
    }
    if (c == kQuote) {
      Put(kQuote);
      for (++i_; C() != kQuote; ++i_) {
        if (C() == kEol) {
          Put(kQuote);  // supplied closing quote; the 0x0D ends the line next
          return true;
        }
        Put(C() ? C() : ' ');
      }
      Put(kQuote);
      ++i_;
      return true;
    }
    if (c == '_') {  // the polynomial variable
      Put('_');
      Put('X');
      ++i_;
      if (C() == 'x' || C() == 'X') ++i_;
      return true;
    }
    Put(c);
    ++i_;
    return true;
  }

  // Table search with case folding and the delimiter check (tables A, C, D).
  int SearchFolded(std::span<const Keyword> table, bool is_a) {
    for (const Keyword& k : table) {
      size_t len = 0;
      for (; k.spelling[len]; ++len) {
        uint8_t b = C(len);
        if (b >= 'A' && b <= 'Z') b = uint8_t(b + 32);
        if (b != uint8_t(k.spelling[len])) break;
        if (b == kEol) break;
      }
      if (k.spelling[len]) continue;
      const char last = k.spelling[len - 1];
      const uint8_t next = C(len);
      if (!(is_a && k.code == kFn) && last != '(' && last != '{' &&
          (IsAlnum(next) || next == '$' || next == '{'))
        continue;
      i_ += len;
      return k.code;
    }
    return -1;
  }

  int SearchExact(std::span<const Keyword> table) {
    for (const Keyword& k : table) {
      size_t len = std::strlen(k.spelling);
      if (std::memcmp(&in_[i_], k.spelling, len) == 0) {
        i_ += len;
        return k.code;
      }
    }
    return -1;
  }

  // Decimal digits at the input (leading zeros allowed) as a line number.
  uint16_t ReadLineNumber() {
    uint32_t v = 0;
    for (; IsDigit(C()); ++i_) v = std::min<uint32_t>(v * 10 + (C() - '0'), 70000);
    if (v == 0 || v > 65535) Raise(Msg::BadLineNumber);
    return uint16_t(v);
  }

  void LineRef() {
    SkipBlanks();
    if (C() == '*') {
      ++i_;
      ReadLabel();
    } else if (IsDigit(C())) {
      uint16_t n = ReadLineNumber();
      Put(kNumShort);
      Put16(n);
    }
  }

  // Name characters at the input: a lead byte takes its second byte with it. Stores whole characters while they fit in `max` bytes,
  // skips the rest; returns the count stored.
  int ReadName(int max, bool fold_first) {
    int n = 0;
    bool full = false;
    while (IsNameByte(C())) {
      const int len = (sjis::IsLead(C()) && IsTrail(C(1))) ? 2 : 1;
      if (!full && n + len <= max) {
        uint8_t b = C();
        if (n == 0 && fold_first && b >= 'a' && b <= 'z') b = uint8_t(b - 32);
        Put(b);
        if (len == 2) Put(C(1));
        n += len;
      } else {
        full = true;  // a character cut by the limit is dropped
      }
      i_ += len;
    }
    return n;
  }

  void ReadLabel() {
    const size_t at = out_.size();
    Put(kLabel);
    Put(0);
    int n = ReadName(kLabelMax, true);
    if (C() == ':') ++i_;
    if (n == 0) {
      Put('_');
      n = 1;
    }
    out_[at + 1] = char(n);
    Put16(0);
  }

  void ReadVariable() {
    const size_t at = out_.size();
    Put(0);
    Put(0);
    int n = ReadName(kNameMax, true);
    int kind = 2;
    if (C() == '%') {
      kind = 0;
      ++i_;
    } else if (C() == '#') {
      kind = 4;
      ++i_;
    }
    if (C() == '(') {
      ++kind;
      ++i_;
      if (C() == ')') ++i_;
    }
    if (n == 1) {
      Put(0);
      n = 2;
    }
    out_[at] = char(kVarFirst + kind);
    out_[at + 1] = char(n);
  }

  // Decimal digits into words: multiply by 10 and add, least significant
  // word first; more than MaxValueWords words is TooLarge.
  void ReadNumber(bool fraction) {
    uint16_t w[memmap::kMaxValueWords];
    int n = 0;
    auto mul_add = [&](uint32_t d) {
      uint32_t carry = d;
      for (int k = 0; k < n; ++k) {
        uint32_t t = uint32_t(w[k]) * 10 + carry;
        w[k] = uint16_t(t);
        carry = t >> 16;
      }
      if (carry) {
        if (n == memmap::kMaxValueWords) Raise(Msg::TooLarge);
        w[n++] = uint16_t(carry);
      }
    };
    if (fraction) mul_add(1);
    for (; IsDigit(C()); ++i_) mul_add(uint32_t(C() - '0'));
    PutNumber(w, n);
  }

  void PutNumber(const uint16_t* w, int n) {
    if (n == 0) {
      Put(kNumZero);
    } else if (n == 1) {
      Put(kNumShort);
      Put16(w[0]);
    } else {
      Put(kNumLong);
      Put16(uint16_t(n));
      for (int k = 0; k < n; ++k) Put16(w[k]);
    }
  }

  // "." directly behind a number, not "..": the fraction item "1" + digits.
  void ReadFractions() {
    while (C() == '.' && C(1) != '.') {
      Put(kFracMark);
      ++i_;
      SkipBlanks();
      ReadNumber(true);
    }
  }

  void ReadHex() {
    while (C() == '0') ++i_;
    std::vector<uint16_t> w;
    for (;; ++i_) {
      uint32_t d;
      const uint8_t c = C();
      if (IsDigit(c)) d = c - '0';
      else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
      else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
      else break;
      for (uint16_t& x : w) {
        uint32_t t = (uint32_t(x) << 4) | d;
        x = uint16_t(t);
        d = t >> 16;
      }
      if (d) {
        if (int(w.size()) == kHexWordsMax) Raise(Msg::LineTooLong);
        w.push_back(uint16_t(d));
      }
    }
    Put(kNumLong);
    Put16(uint16_t(w.size()));
    for (uint16_t x : w) Put16(x);
  }

  std::vector<uint8_t> in_;
  size_t i_ = 0;
  std::string out_;
  size_t limit_;
};

}  // namespace

std::string TokenizeToBytes(std::string_view line, bool* direct, size_t capacity) {
  Tokenizer t(line, capacity);
  bool d = t.Line();
  if (direct) *direct = d;
  return std::move(t.Out());
}

Tokenized Tokenize(std::string_view line) {
  bool direct;
  std::string bytes = TokenizeToBytes(line, &direct);
  std::memcpy(DS(memmap::kTokenBuffer), bytes.data(), bytes.size());
  g.text.token_length = uint16_t(bytes.size());
  return {direct, uint16_t(bytes.size())};
}

uint16_t TokenizeBody(std::string_view text, uint16_t out, uint16_t capacity) {
  Tokenizer t(text, capacity);
  t.Body();
  const std::string& bytes = t.Out();
  std::memcpy(DS(out), bytes.data(), bytes.size());
  return uint16_t(bytes.size());
}

}  // namespace kx::text
