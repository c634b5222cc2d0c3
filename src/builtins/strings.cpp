// String and packed-value routines that need nothing beyond the image layout.
#include "builtins/strings.h"

#include <cstring>

#include "platform/sjis.h"

namespace kx::str {
namespace {

// Full-width katakana (row 0x83) of the half-width kana 0xA6..0xDD; the slot
// of 0xB0 (the long-vowel mark, row 0x81) is 0.
constexpr Word kKana[0xDE - 0xA6] = {
    0x8392, 0x8340, 0x8342, 0x8344, 0x8346, 0x8348, 0x8383, 0x8385, 0x8387, 0x8362,
    0,      0x8341, 0x8343, 0x8345, 0x8347, 0x8349, 0x834A, 0x834C, 0x834E, 0x8350,
    0x8352, 0x8354, 0x8356, 0x8358, 0x835A, 0x835C, 0x835E, 0x8360, 0x8363, 0x8365,
    0x8367, 0x8369, 0x836A, 0x836B, 0x836C, 0x836D, 0x836E, 0x8371, 0x8374, 0x8377,
    0x837A, 0x837D, 0x837E, 0x8380, 0x8381, 0x8382, 0x8384, 0x8386, 0x8388, 0x8389,
    0x838A, 0x838B, 0x838C, 0x838D, 0x838F, 0x8393};

// Row 0x81 correspondences: half-width byte, full-width code.
struct Pair { uint8_t half; Word full; };
// Zenkaku searches this by half and Hankaku by full. Each half-width byte and each full-width code
// is listed once, so one table serves both directions.
constexpr Pair kRow81[] = {
    {0x20, 0x8140}, {0xA4, 0x8141}, {0xA1, 0x8142}, {0x2C, 0x8143}, {0x2E, 0x8144},
    {0xA5, 0x8145}, {0x3A, 0x8146}, {0x3B, 0x8147}, {0x3F, 0x8148}, {0x21, 0x8149},
    {0xDE, 0x814A}, {0xDF, 0x814B}, {0x5E, 0x814F}, {0x5F, 0x8151}, {0xB0, 0x815B},
    {0x2F, 0x815E}, {0x7E, 0x8160}, {0x7C, 0x8162}, {0x60, 0x8165}, {0x27, 0x8166},
    {0x22, 0x8168}, {0x28, 0x8169}, {0x29, 0x816A}, {0x5B, 0x816D}, {0x5D, 0x816E},
    {0x7B, 0x816F}, {0x7D, 0x8170}, {0xA2, 0x8175}, {0xA3, 0x8176}, {0x2B, 0x817B},
    {0x2D, 0x817C}, {0x3D, 0x8181}, {0x3C, 0x8183}, {0x3E, 0x8184}, {0x5C, 0x818F},
    {0x24, 0x8190}, {0x25, 0x8193}, {0x23, 0x8194}, {0x26, 0x8195}, {0x2A, 0x8196},
    {0x40, 0x8197}};

// Kana that can take the voiced mark 0xDE; their voiced form is the code right after the plain one
// in row 0x83.
bool Voiceable(uint8_t b) { return (b >= 0xB6 && b <= 0xC4) || (b >= 0xCA && b <= 0xCE); }
// Kana that can also take the mark 0xDF, whose combined form is two codes after the plain one.
bool SemiVoiceable(uint8_t b) { return b >= 0xCA && b <= 0xCE; }

void Put2(std::string& o, Word c) {
  o += char(c >> 8);
  o += char(c & 0xFF);
}

}  // namespace

// The view points into the image, so it holds only as long as those words are neither moved nor
// overwritten.
std::string_view Bytes(const Word* v) {
  return {reinterpret_cast<const char*>(v + 1), size_t(StringBytes(v))};
}

void MakeString(Word* out, std::string_view b) {
  if (b.size() > size_t(kMaxStringBytes)) Raise(Msg::TooLarge);
  // Rounds up to whole words. Three bytes take two words, and the sign bit in the header records
  // that the last one is only half used.
  size_t n = (b.size() + 1) / 2;
  if (n) out[n] = 0;  // the pad byte of an odd length
  std::memmove(out + 1, b.data(), b.size());
  out[0] = Word(kKindString | n | (b.size() & 1 ? kSignBit : 0));
}

std::vector<const Word*> Elements(const Word* p) {
  std::vector<const Word*> e;
  if (IsZero(p) || KindOf(p) != kKindPacked) return e;
  const Word* end = p + 1 + Len(p);
  const Word* q = p + 2;
  // Bounded by the end of the image as well as by the count, so a count that is too large does not
  // lead the walk past the image.
  for (int i = 0; i < p[1] && q < end; ++i) {
    e.push_back(q);
    q += ImageWords(q);
  }
  return e;
}

void MakePacked(Word* out, const std::vector<const Word*>& e) {
  size_t w = 1;
  for (auto* x : e) w += size_t(ImageWords(x));
  if (w > size_t(kMaxWords)) Raise(Msg::TooLarge);
  // Built aside because the elements may point into out itself.
  std::vector<Word> t;
  t.reserve(w + 1);
  t.push_back(Word(kKindPacked | w));
  t.push_back(Word(e.size()));
  for (auto* x : e) t.insert(t.end(), x, x + ImageWords(x));
  std::memcpy(out, t.data(), t.size() * 2);
}

// Positions count from 1, in bytes, and 0 means not found. A k below 1 searches from the start.
// Looking for BC in ABCABC from 3 gives 5.
int Instr(std::string_view s, std::string_view t, int k) {
  size_t from = k > 1 ? size_t(k - 1) : 0;
  // Written as a sum because s.size() - t.size() would wrap around when t is the longer one.
  for (size_t i = from; i + t.size() <= s.size(); ++i)
    if (s.compare(i, t.size(), t) == 0) return int(i + 1);
  return 0;
}

// Finds the first byte of s that occurs anywhere in t, not t as a whole: 12+34 searched for +-
// gives 3.
int Instr2(std::string_view s, std::string_view t, int k) {
  size_t from = k > 1 ? size_t(k - 1) : 0;
  for (size_t i = from; i < s.size(); ++i)
    if (t.find(s[i]) != std::string_view::npos) return int(i + 1);
  return 0;
}

// Items end at a blank or comma outside parentheses, and a number past the last item gives an
// empty view. In f(a,b), c the second item is c with its leading blank.
std::string_view Member(std::string_view s, int n) {
  if (n <= 0) return {};
  size_t pos = 0;
  for (int item = 1; pos <= s.size(); ++item) {
    size_t start = pos, i = pos;
    while (i < s.size() && s[i] == ' ') ++i;  // leading blanks belong to the item
    int depth = 0;
    for (; i < s.size(); ++i) {
      char c = s[i];
      if (c == '(') ++depth;
      else if (c == ')') { if (depth) --depth; }
      else if (!depth && (c == ' ' || c == ',')) break;
    }
    if (item == n) return s.substr(start, i - start);
    if (i >= s.size()) return {};
    // Steps over a single separator, so a blank followed by a comma encloses an empty item: in a ,
    // b the second item is empty and b is the third.
    pos = i + 1;
  }
  return {};
}

void SetMember(Word* img, uint32_t k, const Word* x, int capacity) {
  if (IsZero(img) || KindOf(img) != kKindPacked || k == 0) Raise(Msg::BadParameter);
  std::vector<const Word*> e = Elements(img);
  static const Word kZero = 0;
  if (k > e.size()) {
    // Each element takes at least one word, so a k beyond the capacity cannot fit; testing it here
    // also avoids a huge resize.
    if (k > uint32_t(capacity)) Raise(Msg::TooLarge);
    // The gap is filled with zeros: storing element 5 in a list of two makes elements 3 and 4
    // zero.
    e.resize(k, &kZero);
  }
  std::vector<Word> xv(x, x + ImageWords(x));
  e[k - 1] = xv.data();
  size_t w = 1;
  for (auto* v : e) w += size_t(ImageWords(v));
  // The limit is the room of this particular variable, not the general kMaxWords.
  if (w > size_t(capacity)) Raise(Msg::TooLarge);
  // The elements still point into img, so the new image must be complete before the old one is
  // overwritten.
  std::vector<Word> t;
  t.push_back(Word(kKindPacked | w));
  t.push_back(Word(e.size()));
  for (auto* v : e) t.insert(t.end(), v, v + ImageWords(v));
  std::memcpy(img, t.data(), t.size() * 2);
}

void Chr(Word* out, const Word* n) {
  if (!IsZero(n) && KindOf(n) != kKindInt) Raise(Msg::BadParameter);
  // Zero has no data words, so its single NUL byte is made here, with an explicit length because a
  // C string would end at once.
  if (IsZero(n)) { MakeString(out, std::string_view("\0", 1)); return; }
  int len = Len(n);
  // Takes the bytes in memory order, low byte first on a little-endian host: 0x4241 gives AB.
  std::string b(reinterpret_cast<const char*>(n + 1), size_t(len) * 2);
  // A top word below 256 carries one character, so 65 gives A and not A with a NUL after it.
  if ((n[len] >> 8) == 0) b.pop_back();
  MakeString(out, b);
}

void Asc(Word* out, const Word* s) {
  if (KindOf(s) != kKindString) Raise(Msg::BadParameter);
  int n = Len(s);
  // The ranges may coincide, so out can be s itself.
  std::memmove(out + 1, s + 1, size_t(n) * 2);
  // A bare length is the header of a positive integer, which also drops the string kind and its
  // odd-length bit.
  out[0] = Word(n);
  // A string ending in NUL bytes can leave zero words at the top, which an integer must not keep.
  Normalize(out);
}

std::string Hex(const Word* v) {
  static const char* kDigits = "0123456789ABCDEF";
  if (IsZero(v)) return "00";
  std::string o;
  auto byte = [&](uint8_t b) { o += kDigits[b >> 4]; o += kDigits[b & 15]; };
  Word k = KindOf(v);
  if (k == kKindInt || k == kKindReal) {
    // Numbers are written from the top word down with all four digits of each word, so 0x12345
    // gives 00012345.
    for (int i = Len(v); i >= 1; --i) { byte(uint8_t(v[i] >> 8)); byte(uint8_t(v[i])); }
  } else if (k == kKindString) {
    for (char c : Bytes(v)) byte(uint8_t(c));
  } else {
    // Other kinds are dumped from the first word after the header on, low byte before high byte.
    for (int i = 1; i <= Len(v); ++i) { byte(uint8_t(v[i])); byte(uint8_t(v[i] >> 8)); }
  }
  if (o.size() > size_t(kMaxStringBytes)) Raise(Msg::TooLarge);
  return o;
}

std::string Upper(std::string_view s) {
  std::string o(s);
  for (size_t i = 0; i < o.size(); ++i) {
    uint8_t c = uint8_t(o[i]);
    // The second byte of a double-byte character can have the value of an ASCII letter and must
    // not be changed, so it is skipped.
    if (sjis::IsLead(c)) { ++i; continue; }
    if (c >= 'a' && c <= 'z') o[i] = char(c - 32);
  }
  return o;
}

std::string Lower(std::string_view s) {
  std::string o(s);
  for (size_t i = 0; i < o.size(); ++i) {
    uint8_t c = uint8_t(o[i]);
    // As in Upper, the trail byte is passed over.
    if (sjis::IsLead(c)) { ++i; continue; }
    if (c >= 'A' && c <= 'Z') o[i] = char(c + 32);
  }
  return o;
}

std::string CutSpc(std::string_view s) {
  std::string o;
  for (char c : s)
    if (c != ' ') o += c;
  return o;
}

std::string CutLSpc(std::string_view s) {
  size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  return std::string(s.substr(i));
}

std::string Zenkaku(std::string_view s) {
  std::string o;
  // Output that would grow too long is cut at a character boundary instead of raising an error,
  // because room is asked for a whole character at a time.
  auto room = [&](size_t n) { return o.size() + n <= size_t(kMaxStringBytes); };
  for (size_t i = 0; i < s.size(); ++i) {
    uint8_t c = uint8_t(s[i]);
    if (c < 0x20) {
      if (!room(1)) break;
      o += char(c);
      continue;
    }
    if (sjis::IsLead(c)) {
      if (i + 1 >= s.size()) {  // a lone lead byte at the end stays as it is
        if (!room(1)) break;
        o += char(c);
        continue;
      }
      if (!room(2)) break;
      o += char(c);
      o += s[++i];
      continue;
    }
    // Stays 0 until a full-width form is found.
    Word full = 0;
    if (c >= '0' && c <= '9') full = Word(0x824F + (c - '0'));
    else if (c >= 'A' && c <= 'Z') full = Word(0x8260 + (c - 'A'));
    else if (c >= 'a' && c <= 'z') full = Word(0x8281 + (c - 'a'));
    else if (c >= 0x7F && c <= 0xA0) full = 0x81A1;
    else if (c >= 0xA6 && c <= 0xDD && c != 0xB0) {
      full = kKana[c - 0xA6];
      // Looks ahead for a sound mark, which is merged and used up only if the kana can take it:
      // 0xB6 0xDE becomes 0x834A + 1 = 0x834B. Otherwise the mark is converted by itself in the
      // next round.
      uint8_t next = i + 1 < s.size() ? uint8_t(s[i + 1]) : 0;
      if (next == 0xDE && Voiceable(c)) { full = Word(full + 1); ++i; }
      else if (next == 0xDF && SemiVoiceable(c)) { full = Word(full + 2); ++i; }
    } else {
      for (const Pair& p : kRow81)
        if (p.half == c) { full = p.full; break; }
    }
    if (!full) {  // 0xFD..0xFF have no full-width form
      if (!room(1)) break;
      o += char(c);
      continue;
    }
    if (!room(2)) break;
    Put2(o, full);
  }
  return o;
}

std::string Hankaku(std::string_view s) {
  std::string o;
  for (size_t i = 0; i < s.size(); ++i) {
    uint8_t c = uint8_t(s[i]);
    // Single bytes pass unchanged, as does a lead byte with nothing after it.
    if (!sjis::IsLead(c) || i + 1 >= s.size()) {
      o += char(c);
      continue;
    }
    uint8_t t = uint8_t(s[++i]);
    Word code = Word(c << 8 | t);
    if (c == 0x82) {
      if (code >= 0x824F && code <= 0x8258) { o += char('0' + (code - 0x824F)); continue; }
      if (code >= 0x8260 && code <= 0x8279) { o += char('A' + (code - 0x8260)); continue; }
      if (code >= 0x8281 && code <= 0x829A) { o += char('a' + (code - 0x8281)); continue; }
    } else if (c == 0x81) {
      // This code and the next have no entry in kRow81, so Zenkaku does not lead back to them.
      if (code == 0x819B) { o += char(0xED); continue; }
      if (code == 0x819C) { o += char(0xEC); continue; }
      bool done = false;
      for (const Pair& p : kRow81)
        if (p.full == code) { o += char(p.half); done = true; break; }
      if (done) continue;
    } else if (c == 0x83 && code < 0x8397) {
      bool done = false;
      for (int k = 0; k < 0xDE - 0xA6 && !done; ++k) {
        uint8_t half = uint8_t(0xA6 + k);
        Word base = kKana[k];
        // The empty slot belongs to the long-vowel mark, which is matched through kRow81 instead.
        if (!base) continue;
        if (code == base) { o += char(half); done = true; }
        else if (Voiceable(half) && code == base + 1) { o += char(half); o += char(0xDE); done = true; }
        else if (SemiVoiceable(half) && code == base + 2) { o += char(half); o += char(0xDF); done = true; }
      }
      if (done) continue;
    }
    // Reached by a pair with no half-width form, which is kept whole.
    o += char(c);
    o += char(t);
  }
  // Each pair yields at most two bytes, so the result is never longer than s.
  if (o.size() > size_t(kMaxStringBytes)) Raise(Msg::TooLarge);
  return o;
}

int TypeCode(const Word* v) {
  switch (KindOf(v)) {
    case kKindInt: return 1;
    case kKindRational: return 2;
    case kKindReal: return 3;
    case kKindComplex: return 4;
    case kKindString: return 5;
    case kKindPacked: return 6;
    case kKindPoly: return 7;
    case kKindPolyMod: return 8;
  }
  return 255;
}

}  // namespace kx::str
