// Listing rules: first spellings, blanks by fixed rules so that the text reads
// back to the same items, labels, hex and fraction forms.
#include "text/lister.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/sjis.h"
#include "base/errors.h"
#include "base/interp.h"
#include "text/tokens.h"

namespace kx::text {

using namespace tok;
namespace {
constexpr bool IsTrail(uint8_t c) { return (c >= 0x40 && c <= 0x7E) || (c >= 0x80 && c <= 0xFC); }
}  // namespace

std::string DecimalDigits(const uint16_t* words, int n) {
  std::vector<uint16_t> w(words, words + n);
  while (!w.empty() && w.back() == 0) w.pop_back();
  if (w.empty()) return "0";
  // Repeated division by 10,000 yields four digits per step, lowest first.
  std::vector<uint16_t> groups;
  while (!w.empty()) {
    uint32_t rem = 0;
    for (size_t k = w.size(); k-- > 0;) {
      uint32_t cur = (rem << 16) | w[k];
      w[k] = uint16_t(cur / 10000);
      rem = cur % 10000;
    }
    groups.push_back(uint16_t(rem));
    while (!w.empty() && w.back() == 0) w.pop_back();
  }
  std::string s = std::to_string(groups.back());
  char buf[8];
  for (size_t k = groups.size() - 1; k-- > 0;) {
    std::snprintf(buf, sizeof buf, "%04u", unsigned(groups[k]));
    s += buf;
  }
  return s;
}

namespace {

class Lister {
 public:
  explicit Lister(uint16_t header) : p_(uint16_t(header + kHeaderBytes)) {
    char num[8];
    std::snprintf(num, sizeof num, "%5u", unsigned(LineNumber(header)));
    t_ = num;
    // A leading separator takes one blank away again; it gets one more (the
    // rule for ":" applies to every separator so the indent survives).
    const bool separator = kOneByte[*DS(p_)].blanks & spacing::kSep;
    t_.append(*DS(uint16_t(header + 4)) + (separator ? 1 : 0), ' ');
  }

  std::string Run() {
    if (*DS(p_) == kLabel || *DS(p_) == kLabelRef) Label();
    // The walk ends at the 0x0D; the wrap test only guards poked text.
    while (*DS(p_) != kEol && p_ >= last_) {
      last_ = p_;
      const uint8_t c = B();
      const Joint before = joint_;
      const uint8_t before_item = item_;
      const size_t at = t_.size();
      const bool spaced = at == 0 || t_[at - 1] == ' ';  // separators may drop that blank
      Item();
      joint_ = JointAfter(c);
      // A literal "*" is the first half of "**" that was followed by a name
      // or number; that must stay directly behind the second "*".
      if (item2_ == '*' && before_item == kTimes && t_.size() > at && t_[at] == ' ') t_.erase(at, 1);
      item2_ = before_item;
      item_ = c;
      // Two items whose texts would read back as one get a blank between.
      if (!spaced && t_.size() > at &&
          Merges(before, before_item, uint8_t(t_[at - 1]), uint8_t(t_[at]), c))
        t_.insert(at, 1, ' ');
      SplitTwoWordSpelling(at);
    }
    DropBlank();
    return std::move(t_);
  }

 private:
  uint8_t B(int k = 0) const { return *DS(uint16_t(p_ + k)); }
  void LeadingBlank() {
    if (t_.empty()) return;
    const char c = t_.back();
    if (c != ' ' && c != ':' && c != ',' && c != '=') t_ += ' ';
  }
  void DropBlank() {
    if (!t_.empty() && t_.back() == ' ') t_.pop_back();
  }

  // A number item at p_ (0xF0, 0xF1, 0xF2) in decimal; p_ moves behind it.
  bool Number() {
    const uint8_t c = B();
    if (c == kNumZero) {
      t_ += '0';
      p_ += 1;
    } else if (c == kNumShort) {
      t_ += std::to_string(DSRd16(uint16_t(p_ + 1)));
      p_ += 3;
    } else if (c == kNumLong) {
      const int n = DSRd16(uint16_t(p_ + 1)) & 0x3FF;
      std::vector<uint16_t> w(n);
      for (int k = 0; k < n; ++k) w[k] = DSRd16(uint16_t(p_ + 3 + 2 * k));
      t_ += DecimalDigits(w.data(), n);
      p_ = uint16_t(p_ + 3 + 2 * n);
    } else {
      return false;
    }
    return true;
  }

  // The 0xF2 item behind `0x`: two digits per byte from the most significant
  // byte down, without a zero most significant byte; "0" for the value 0.
  void Hex() {
    const int n = DSRd16(uint16_t(p_ + 1)) & 0x3FF;
    std::vector<uint8_t> bytes;
    for (int k = n; k-- > 0;) {
      const uint16_t w = DSRd16(uint16_t(p_ + 3 + 2 * k));
      bytes.push_back(uint8_t(w >> 8));
      bytes.push_back(uint8_t(w));
    }
    p_ = uint16_t(p_ + 3 + 2 * n);
    bool zero = true;
    for (uint8_t b : bytes) zero = zero && b == 0;
    if (zero) {
      t_ += '0';
      return;
    }
    static const char kDigits[] = "0123456789abcdef";
    for (size_t k = bytes[0] == 0 ? 1 : 0; k < bytes.size(); ++k) {
      t_ += kDigits[bytes[k] >> 4];
      t_ += kDigits[bytes[k] & 15];
    }
  }

  void Label() {
    if (prev_ == 0xFFFF || *DS(prev_) != kFn) t_ += '*';
    const uint8_t n = B(1);
    t_.append(reinterpret_cast<const char*>(DS(uint16_t(p_ + 2))), n);
    prev_ = p_;
    p_ = uint16_t(p_ + 4 + n);
    const uint8_t next = B();
    if (next != kEol && next != '(' && next != ')' && next != kComma) t_ += ':';
  }

  void Variable() {
    const uint8_t kind = B();
    uint8_t n = B(1);
    uint8_t name[256];
    VariableName(p_, name);
    if (n == 2 && name[1] == 0) n = 1;
    t_.append(reinterpret_cast<const char*>(name), n);
    // A name may end with a lead byte that stood alone; the next text must not
    // supply its second byte.
    lone_lead_ = false;
    for (int k = 0; k < n; ++k) {
      if (sjis::IsLead(name[k]) && k + 1 < n && IsTrail(name[k + 1])) ++k;
      else lone_lead_ = sjis::IsLead(name[k]) && k == n - 1;
    }
    p_ = uint16_t(p_ + 2 + B(1));
    if (kind == kVarShort || kind == kArrayShort) t_ += '%';
    if (kind == kVarFull || kind == kArrayFull) t_ += '#';
    if ((kind - kVarFirst) & 1) {
      t_ += '(';
      const uint8_t next = B();
      if (next == kEol || next == kColon || next == kComma || next == ')') t_ += ')';
    } else if (B() == '(') {
      t_ += ' ';
    }
  }

  void Item() {
    const uint8_t c = B();
    const uint16_t start = p_;
    if (c < kPrefixC) {
      if (c == kQuote) {
        const uint16_t end = StepItemInLine(p_);
        t_.append(reinterpret_cast<const char*>(DS(p_)), uint16_t(end - p_));
        p_ = end;
      } else if (c == kFracMark) {
        ++p_;
        const size_t at = t_.size();
        if (Number()) t_[at] = '.';
        else t_ += '.';
      } else {
        t_ += char(c);
        ++p_;
      }
    } else if (c == kPrefixC) {
      const uint8_t code = B(1);
      const uint8_t blanks = kTableC[code].blanks;
      if (blanks & spacing::kLead) LeadingBlank();
      if (const char* s = FirstSpelling(TableC(), code)) t_ += s;
      p_ = uint16_t(p_ + (kTableC[code].len == ItemClass::kBrace ? 4 : 2));
      if (blanks & spacing::kTrail) {
        t_ += ' ';
        if ((blanks & spacing::kCommaBlank) && B() == kComma) t_ += ' ';
      }
    } else if (c <= kVarLast) {
      Variable();
    } else if (c == kPrefixD) {
      const uint8_t code = B(1);
      const uint8_t blanks = kTableD[code].blanks;
      if (blanks & spacing::kLead) LeadingBlank();
      if (const char* s = FirstSpelling(TableD(), code)) t_ += s;
      p_ = uint16_t(p_ + 2);
      if (blanks & spacing::kTrail) {
        t_ += ' ';
        if ((blanks & spacing::kCommaBlank) && B() == kComma) t_ += ' ';
      }
    } else if (c < kNumZero) {
      Token(c);
    } else if (c == kLabel || c == kLabelRef) {
      Label();
      return;
    } else if (c == kLineRef) {
      t_ += std::to_string(DSRd16(uint16_t(DSRd16(uint16_t(p_ + 1)) - 3)));
      p_ += 3;
    } else if (c == kNumZero && B(1) == kFracMark && ReadsLineNumber()) {
      ++p_;  // ".5" behind `then`: a written "0" would be read as a line number
    } else if (!Number()) {
      Raise(Msg::Syntax);
    }
    prev_ = start;
  }

  // Whether the previous item reads a line number from a digit behind it.
  bool ReadsLineNumber() const {
    if (prev_ == 0xFFFF) return false;
    const uint8_t c = *DS(prev_);
    if (c == kGoto || c == kGosub || c == kRestore || c == kThen || c == kElse) return true;
    if (c != kPrefixC) return false;
    const uint8_t code = *DS(uint16_t(prev_ + 1));
    return code == kCList || code == kCLlist || code == kCEdit || code == kCXref || code == kCLxref ||
           code == kCVchg;
  }

  // Tokens of tables A and B.
  void Token(uint8_t c) {
    const uint8_t blanks = kOneByte[c].blanks;
    if (blanks & spacing::kSep) {
      DropBlank();
      t_ += FirstSpelling(TableB(), c);
      ++p_;
      return;
    }
    switch (c) {
      case kMod:
        if (g.num.school) {
          LeadingBlank();
          t_ += "mod ";
        } else {
          t_ += '@';
        }
        ++p_;
        return;
      case kRem:
        LeadingBlank();
        // Behind a literal "*" and "*" the comment must begin with a letter.
        t_ += (item2_ == '*' && item_ == kTimes) ? "rem" : "'";
        p_ = uint16_t(p_ + 3);
        while (B() != kEol && p_ != 0xFFFF) t_ += char(*DS(p_++));
        return;
      default:
        break;
    }
    if (blanks & spacing::kLead) LeadingBlank();
    const char* s = FirstSpelling(TableA(), c);
    if (!s) s = FirstSpelling(TableB(), c);
    // `fn` without a name was followed by "=": ">=" and "<=" came as "=>", "=<".
    if (item_ == kFn && (c == kGe || c == kLe)) s = c == kGe ? "=>" : "=<";
    if (s) t_ += s;
    const uint16_t token = p_;
    const ItemClass len = kOneByte[c].len;
    p_ = uint16_t(p_ + (len == ItemClass::kElseif ? 6 : len == ItemClass::kLinked || len == ItemClass::kRem ? 3 : 1));
    // `print +"` keeps the sign at the keyword, as it was typed.
    const bool plus_quote = (c == kPrint || c == kLprint) && *DS(uint16_t(token + 1)) == kPlus &&
                            *DS(uint16_t(token + 2)) == kQuote;
    if ((blanks & spacing::kTrail) && !plus_quote) {
      t_ += ' ';
      if ((blanks & spacing::kCommaBlank) && B() == kComma) t_ += ' ';
    }
    if (c == kHex && B() == kNumLong) Hex();
  }

  // "go to", "go sub", "end if" and "end loop" are keywords when written with
  // one blank: two separate items that would list so get a second blank.
  void SplitTwoWordSpelling(size_t at) {
    size_t q = at;
    while (q < t_.size() && t_[q] == ' ') ++q;
    if (q < 2 || q == t_.size() || t_[q - 1] != ' ' || t_[q - 2] == ' ') return;
    auto lower = [](char c) { return char(c >= 'A' && c <= 'Z' ? c + 32 : c); };
    auto word_before = [&](const char* w) {
      const size_t n = std::strlen(w);
      if (q - 1 < n) return false;
      const size_t from = q - 1 - n;
      for (size_t k = 0; k < n; ++k)
        if (lower(t_[from + k]) != w[k]) return false;
      // A letter before would make it part of a longer name or keyword; a
      // digit may end a number right before.
      const char b = from ? t_[from - 1] : ' ';
      return !((b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z'));
    };
    auto word_after = [&](const char* w) {
      const size_t n = std::strlen(w);
      if (t_.size() - q < n) return false;
      for (size_t k = 0; k < n; ++k)
        if (lower(t_[q + k]) != w[k]) return false;
      return true;
    };
    if ((word_before("go") && (word_after("to") || word_after("sub"))) ||
        (word_before("end") && (word_after("if") || word_after("loop"))))
      t_.insert(q, 1, ' ');
  }


  // What the text written for the previous item would absorb.
  enum class Joint { kNone, kName, kNumber, kZero, kHex, kWord };

  Joint JointAfter(uint8_t c) const {
    if (c == kVarLong) return Joint::kName;  // a name without suffix or "("
    if (c == kNumZero) return Joint::kZero;
    if (c == kNumShort || c == kNumLong || c == kLineRef || c == kFracMark) return Joint::kNumber;
    if (c == kHex) return Joint::kHex;
    if ((c == kPrefixC || c == kPrefixD || (c > kVarLast && c < kNumZero)) && c != kFn && c != kImagUnit &&
        !t_.empty() && IsAlnum(uint8_t(t_.back())))
      return Joint::kWord;
    return Joint::kNone;
  }

  static bool IsAlnum(uint8_t c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
  }

  // Whether text starting with `first` (of the item `item`) would continue the
  // previous item (ending with `last`) when read back. Never true for text the
  // listing rules produce from well-formed statements.
  bool Merges(Joint j, uint8_t prev_item, uint8_t last, uint8_t first, uint8_t item) const {
    const bool lone_lead = lone_lead_;
    const bool digit = first >= '0' && first <= '9';
    if (last == '.' && first == '.') return true;  // "3." then ".5" or ".."
    if (prev_item == kTimes && first == '*') return true;
    // Literal characters that begin spellings: "#pi", "#e", "#i" ..., "!(".
    if (prev_item == '#' && ((first >= 'A' && first <= 'Z') || (first >= 'a' && first <= 'z'))) return true;
    if (prev_item == '!' && first == '(') return true;
    static const char kPairs[][3] = {">=", "=>", "<=", "=<", "<>", "><", "//"};
    for (const char* p : kPairs)
      if (last == uint8_t(p[0]) && first == uint8_t(p[1])) return true;
    switch (j) {
      case Joint::kName:
        if (lone_lead && IsTrail(first)) return true;
        return IsAlnum(first) || first == '_' || first == '$' || first == '?' || first == '&' ||
               first >= 0x80 || first == '#' || first == '%';
      case Joint::kZero:
        if (first == 'x' || first == 'X') return true;
        [[fallthrough]];
      case Joint::kNumber:
        return digit && item != kFracMark;
      case Joint::kHex:
        return digit || (first >= 'a' && first <= 'f') || (first >= 'A' && first <= 'F');
      case Joint::kWord:
        return IsAlnum(first) || first == '$' || first == '{';
      default:
        return false;
    }
  }

  std::string t_;
  Joint joint_ = Joint::kNone;
  uint8_t item_ = 0;   // first byte of the previous item
  uint8_t item2_ = 0;  // and of the one before it
  bool lone_lead_ = false;  // the last name written ends with a lone lead byte
  uint16_t p_;
  uint16_t last_ = 0;
  uint16_t prev_ = 0xFFFF;  // first byte of the previous item
};

}  // namespace

std::string ListLine(uint16_t header) { return Lister(header).Run(); }

}  // namespace kx::text
