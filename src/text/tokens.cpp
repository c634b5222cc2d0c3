// The keyword tables (search order is part of the language), item stepping,
// line lookup and the canonical form of the text.
#include "text/tokens.h"

#include <cstring>

#include "base/errors.h"
#include "base/interp.h"

namespace kx::text {
namespace {

// Table A: one-byte statement and word tokens. "end if" and "end loop" stand
// before "end", and "end" before "or".
constexpr Keyword kA[] = {
    {"goto", 0x87},
    {"go to", 0x87},
    {"gosub", 0x88},
    {"go sub", 0x88},
    {"for", 0x89},
    {"to", 0x8A},
    {"step", 0x8B},
    {"next", 0x8C},
    {"if", 0x8D},
    {"then", 0x8E},
    {"else", 0x8F},
    {"while", 0x90},
    {"wend", 0x91},
    {"repeat", 0x92},
    {"until", 0x93},
    {"cancel", 0x94},
    {"return", 0x95},
    {"stop", 0x96},
    {"endif", 0x97},
    {"end if", 0x97},
    {"rem", 0x98},
    {"'", 0x98},
    {"print", 0x99},
    {"?", 0x99},
    {"lprint", 0x9A},
    {"l?", 0x9A},
    {"read", 0x9B},
    {"data", 0x9C},
    {"restore", 0x9D},
    {"#i", 0x9E},
    {"word", 0x9F},
    {"inc", 0xA0},
    {"dec", 0xA1},
    {"block", 0xA2},
    {"res", 0xA3},
    {"dim", 0xA4},
    {"swap", 0xA5},
    {"reduce", 0xA6},
    {"input", 0xA7},
    {"clr", 0xA8},
    {"point", 0xA9},
    {"erase", 0xAA},
    {"nop", 0xAB},
    {"locate", 0xAC},
    {"llocate", 0xAD},
    {"call", 0xAE},
    {"elseif", 0xAF},
    {"elsif", 0xAF},
    {"strinput", 0xB1},
    {"fn", 0xB3},
    {"neg", 0xB4},
    {"not", 0xB5},
    {"jump", 0xB6},
    {"**", 0xB7},
    {"loop", 0xB8},
    {"endloop", 0xB9},
    {"end loop", 0xB9},
    {"local", 0xBA},
    {"0x", 0xBB},
    {"eval(", 0xBC},
    {"end", 0xBF},
    {"or", 0xBE},
    {"and", 0xC5},
    {"view", 0xC7},
    {"color", 0xC8},
    {"window", 0xC9},
    {"screen", 0xCA},
    {"line", 0xCB},
    {"pset", 0xCC},
    {"circle", 0xCD},
    {"paint", 0xCE},
    {"mod", 0xE7},
};

// Table B: operators and separators, matched exactly (">=" before ">").
constexpr Keyword kB[] = {
    {":", 0xC0},
    {";", 0xC1},
    {",", 0xC2},
    {"..", 0xC3},
    {">=", 0xD3},
    {"=>", 0xD3},
    {"<=", 0xD5},
    {"=<", 0xD5},
    {"<>", 0xD6},
    {"><", 0xD6},
    {"=", 0xD1},
    {">", 0xD2},
    {"<", 0xD4},
    {"+", 0xDD},
    {"-", 0xDE},
    {"//", 0xE9},
    {"*", 0xE5},
    {"/", 0xE6},
    {"@", 0xE7},
    {"\\", 0xE8},
    {"^", 0xEF},
};

// Table C (behind the prefix 0x80): commands 0x80..0xAF, functions 0xB0..0xFF.
constexpr Keyword kC[] = {
    {"list", 0x80},
    {"llist", 0x81},
    {"run", 0x82},
    {"delete", 0x83},
    {"renum", 0x84},
    {"save", 0x85},
    {"load", 0x86},
    {"asave", 0x87},
    {"dir", 0x88},
    {"files", 0x88},
    {"vxref", 0x89},
    {"lvxref", 0x8A},
    {"vlist", 0x8B},
    {"lvlist", 0x8C},
    {"system", 0x8D},
    {"new", 0x8E},
    {"vchg", 0x8F},
    {"revive", 0x90},
    {"append", 0x91},
    {"open", 0x92},
    {"output", 0x93},
    {"as", 0x94},
    {"close", 0x95},
    {"set", 0x96},
    {"edit", 0x97},
    {"kill", 0x98},
    {"date", 0x99},
    {"date$", 0x99},
    {"time", 0x9A},
    {"time$", 0x9A},
    {"width", 0x9B},
    {"bload", 0x9C},
    {"tron", 0x9D},
    {"troff", 0x9E},
    {"cont", 0x9F},
    {"copy", 0xA0},
    {"freeze", 0xA1},
    {"xref", 0xA2},
    {"lxref", 0xA3},
    {"beep", 0xA4},
    {"ldir", 0xA5},
    {"lfiles", 0xA5},
    {"melt", 0xA6},
    {"free", 0xA7},
    {"randomize", 0xA8},
    {"auto", 0xA9},
    {"useema", 0xAA},
    {"emaword", 0xAB},
    {"skip", 0xAC},
    {"cls", 0xAD},
    {"console", 0xAE},
    {"put", 0xAF},
    {"round(", 0xB0},
    {"arg(", 0xB1},
    {"irnd", 0xB2},
    {"conj(", 0xB3},
    {"re(", 0xB4},
    {"im(", 0xB5},
    {"sinh(", 0xB6},
    {"cosh(", 0xB7},
    {"combi(", 0xB8},
    {"comb(", 0xB8},
    {"asc(", 0xB9},
    {"right(", 0xBA},
    {"right$(", 0xBA},
    {"mid(", 0xBB},
    {"mid$(", 0xBB},
    {"left(", 0xBC},
    {"left$(", 0xBC},
    {"pack(", 0xBD},
    {"absmax(", 0xBE},
    {"absadd(", 0xBF},
    {"abs(", 0xC0},
    {"sgn(", 0xC1},
    {"len(", 0xC2},
    {"bit(", 0xC3},
    {"gcd(", 0xC4},
    {"sqrt(", 0xC5},
    {"sqr(", 0xC5},
    {"isqrt(", 0xC6},
    {"isqr(", 0xC6},
    {"fix(", 0xC7},
    {"kro(", 0xC8},
    {"sin(", 0xC9},
    {"cos(", 0xCA},
    {"exp(", 0xCB},
    {"log(", 0xCC},
    {"#pi", 0xCD},
    {"pai", 0xCD},
    {"prm(", 0xCE},
    {"moeb(", 0xCF},
    {"mob(", 0xCF},
    {"eul(", 0xD0},
    {"prmdiv(", 0xD1},
    {"eof(", 0xD2},
    {"chr(", 0xD3},
    {"chr$(", 0xD3},
    {"file1(", 0xD4},
    {"file1", 0xD5},
    {"file2(", 0xD6},
    {"file2", 0xD7},
    {"file3(", 0xD8},
    {"file3", 0xD9},
    {"modpow(", 0xDA},
    {"modinv(", 0xDB},
    {"int(", 0xDC},
    {"alen(", 0xDD},
    {"nxtprm(", 0xDE},
    {"max(", 0xDF},
    {"min(", 0xE0},
    {"sft(", 0xE1},
    {"tab(", 0xE2},
    {"spc(", 0xE3},
    {"spc$(", 0xE3},
    {"find(", 0xE4},
    {"odd(", 0xE5},
    {"even(", 0xE6},
    {"and{", 0xE7},
    {"and {", 0xE7},
    {"or{", 0xE8},
    {"or {", 0xE8},
    {"!(", 0xE9},
    {"factorial(", 0xE9},
    {"rnd", 0xEA},
    {"atan(", 0xEB},
    {"atn(", 0xEB},
    {"using(", 0xEC},
    {"tan(", 0xED},
    {"#e", 0xEE},
    {"#eps", 0xEF},
    {"#euler", 0xF0},
    {"input$(", 0xF1},
    {"besselj(", 0xF2},
    {"besseli(", 0xF3},
    {"pi(", 0xF4},
    {"ema(", 0xF5},
    {"inkey", 0xF6},
    {"inkey$", 0xF6},
    {"cvr(", 0xF7},
    {"encode(", 0xF8},
    {"decode(", 0xF9},
    {"get", 0xFA},
    {"poly(", 0xFB},
    {"str(", 0xFC},
    {"str$(", 0xFC},
    {"val(", 0xFD},
    {"member(", 0xFE},
    {"coeff(", 0xFF},
};

// Table D (behind the prefix 0xB2): commands 0x80..0x96, functions 0xC0..0xFC.
constexpr Keyword kD[] = {
    {"key", 0x80},
    {"out", 0x81},
    {"defseg", 0x82},
    {"poke", 0x83},
    {"pokew", 0x84},
    {"gsave", 0x85},
    {"gload", 0x86},
    {"gprint", 0x87},
    {"g?", 0x87},
    {"glocate", 0x88},
    {"gsize", 0x89},
    {"gcolor", 0x8A},
    {"roll", 0x8B},
    {"on", 0x8C},
    {"error", 0x8D},
    {"pokes", 0x8E},
    {"rename", 0x8F},
    {"help", 0x90},
    {"modulus", 0x91},
    {"doscmd", 0x92},
    {"pause", 0x93},
    {"school", 0x94},
    {"create", 0x95},
    {"def", 0x96},
    {"dot(", 0xC0},
    {"instr(", 0xC1},
    {"instr2(", 0xC2},
    {"find2(", 0xC3},
    {"num(", 0xC4},
    {"den(", 0xC5},
    {"posx", 0xC6},
    {"posy", 0xC7},
    {"hex(", 0xC8},
    {"hex$(", 0xC8},
    {"upper(", 0xC9},
    {"lower(", 0xCA},
    {"inp(", 0xCB},
    {"type(", 0xCC},
    {"attrib(", 0xCD},
    {"varptr(", 0xCE},
    {"keyscan", 0xCF},
    {"zenkaku(", 0xD0},
    {"hankaku(", 0xD1},
    {"cutspc(", 0xD2},
    {"cutlspc(", 0xD3},
    {"mapx(", 0xD4},
    {"mapy(", 0xD5},
    {"peek(", 0xD6},
    {"peekw(", 0xD7},
    {"gposx", 0xD8},
    {"gposy", 0xD9},
    {"exist(", 0xDA},
    {"deg(", 0xDB},
    {"diff(", 0xDC},
    {"monic(", 0xDD},
    {"lcoeff(", 0xDE},
    {"ccoeff(", 0xDF},
    {"modmul(", 0xE0},
    {"version", 0xE1},
    {"peeks(", 0xE2},
    {"lcm(", 0xE3},
    {"getenv(", 0xE4},
    {"modsqrt(", 0xE5},
    {"#up", 0xE6},
    {"#down", 0xE7},
    {"bitor(", 0xE8},
    {"bitand(", 0xE9},
    {"bitxor(", 0xEA},
    {"bitset(", 0xEB},
    {"bitreset(", 0xEC},
    {"bitreverse(", 0xED},
    {"bitcount(", 0xEE},
    {"#left", 0xEF},
    {"#right", 0xF0},
    {"floor(", 0xF1},
    {"ceil(", 0xF2},
    {"asin(", 0xF3},
    {"acos(", 0xF4},
    {"time1000", 0xF5},
    {"#sys(", 0xF6},
    {"polyconv(", 0xFC},
};

}  // namespace

std::span<const Keyword> TableA() { return kA; }
std::span<const Keyword> TableB() { return kB; }
std::span<const Keyword> TableC() { return kC; }
std::span<const Keyword> TableD() { return kD; }

const char* FirstSpelling(std::span<const Keyword> table, uint8_t code) {
  for (const Keyword& k : table)
    if (k.code == code) return k.spelling;
  return nullptr;
}

bool HasSkipLink(uint8_t code) {
  switch (code) {
    case kIf: case kElse: case kWhile: case kWend: case kRepeat: case kUntil:
    case kJump: case kLoop: case kEndloop: case kRem:
      return true;
    default:
      return false;
  }
}

namespace {

// Bytes from the first byte of an item to the next one, for every item whose
// length follows from its own bytes (not `rem`).
uint16_t ItemLength(uint16_t pos) {
  const uint8_t c = *DS(pos);
  if (c < 0x80) {
    if (c != kQuote) return 1;
    uint16_t p = uint16_t(pos + 1);
    // A stored string always has its closing quote; the bound only guards
    // poked text from wrapping around the segment.
    while (*DS(p) != kQuote && p != 0xFFFF) ++p;
    return uint16_t(p - pos + 1);
  }
  if (c == kPrefixC) {
    const uint8_t code = *DS(uint16_t(pos + 1));
    return (code == kCAndBrace || code == kCOrBrace) ? 4 : 2;
  }
  if (c <= kVarLast) return uint16_t(2 + *DS(uint16_t(pos + 1)));
  if (c == kPrefixD) return 2;
  if (c <= 0xEF) {
    if (c == kElseif) return 6;
    if (c == kElseifCond) return 3;
    return HasSkipLink(c) ? 3 : 1;
  }
  switch (c) {
    case kNumZero: return 1;
    case kNumShort: case kLineRef: return 3;
    case kNumLong: return uint16_t(3 + 2 * (DSRd16(uint16_t(pos + 1)) & 0x3FF));
    case kLabel: case kLabelRef: return uint16_t(4 + *DS(uint16_t(pos + 1)));
    default: Raise(Msg::Syntax);
  }
}

uint16_t EndOfLine(uint16_t pos) {
  while (*DS(pos) != kEol && pos != 0xFFFF) ++pos;
  return pos;
}

}  // namespace

uint16_t StepItem(uint16_t pos) {
  if (*DS(pos) == kRem) {
    uint16_t link = DSRd16(uint16_t(pos + 1));
    // A link always leads forward to a line end (or the end of `eval(` text);
    // anything else was poked.
    bool sound = link > pos && (*DS(link) == kEol || *DS(link) == kEvalEnd);
    return sound ? link : EndOfLine(uint16_t(pos + 3));
  }
  return uint16_t(pos + ItemLength(pos));
}

uint16_t StepItemInLine(uint16_t pos) {
  if (*DS(pos) == kRem) return EndOfLine(uint16_t(pos + 3));
  return uint16_t(pos + ItemLength(pos));
}

uint16_t LineLink(uint16_t header) { return DSRd16(header); }
uint16_t LineNumber(uint16_t header) { return DSRd16(uint16_t(header + 2)); }

uint16_t NextLine(uint16_t header) {
  uint16_t link = LineLink(header);
  // Links only ever point forward inside the TextArea, past at least a header
  // and the 0x0D; anything else is a chain broken by poke and ends the walk.
  if (link < header + 6 || link >= memmap::kTextAreaEnd) return 0;
  return link;
}

FoundLine FindLine(uint16_t n) {
  uint16_t h = memmap::kTextArea;
  for (;;) {
    uint16_t next = NextLine(h);
    if (!next) return {h, false};
    uint16_t num = LineNumber(h);
    if (num >= n) return {h, num == n};
    h = next;
  }
}

uint16_t LineOfPosition(uint16_t pos) {
  uint16_t number = 0;
  for (uint16_t h = memmap::kTextArea; NextLine(h) && h <= pos; h = NextLine(h)) number = LineNumber(h);
  return number;
}

uint16_t LastLine() {
  uint16_t last = 0;
  for (uint16_t h = memmap::kTextArea; NextLine(h); h = NextLine(h)) last = h;
  return last;
}

namespace {

void Zero16(uint16_t off) { DSWr16(off, 0); }

}  // namespace

void ClearSkipLinks() {
  if (!g.text.links_cached) return;
  ForEachItem([](uint16_t p) {
    const uint8_t c = *DS(p);
    if (c == kPrefixC) {
      const uint8_t code = *DS(uint16_t(p + 1));
      if (code == kCAndBrace || code == kCOrBrace) Zero16(uint16_t(p + 2));
    } else if (c == kElseif) {
      Zero16(uint16_t(p + 1));
      Zero16(uint16_t(p + 4));
    } else if (c >= 0x87 && c <= 0xEF && HasSkipLink(c)) {
      Zero16(uint16_t(p + 1));
    }
  });
  g.text.links_cached = false;
}

void UnresolveReferences() {
  if (!g.text.jumps_resolved) return;
  ForEachItem([](uint16_t p) {
    uint8_t* b = DS(p);
    if (b[0] == kLineRef) {
      b[0] = kNumShort;
      DSWr16(uint16_t(p + 1), DSRd16(uint16_t(DSRd16(uint16_t(p + 1)) - 3)));
    } else if (b[0] == kLabelRef) {
      b[0] = kLabel;
      Zero16(uint16_t(p + 2 + b[1]));
    }
  });
  g.text.jumps_resolved = false;
}

void VariableName(uint16_t pos, uint8_t* out) {
  const uint8_t n = *DS(uint16_t(pos + 1));
  std::memcpy(out, DS(uint16_t(pos + 2)), n);
  if (g.text.variables_bound) {
    // The first two name bytes hold the offset of the entry's ValueSlotWord;
    // the entry's length lies 18 bytes below it, its name 17. The whole name
    // comes from the table, so that a listing and the text after unbinding
    // show one spelling ("ABC" bound to "Abc" lists "Abc", not "AbC").
    uint16_t slot = DSRd16(uint16_t(pos + 2));
    const uint8_t* len = g.mem.At(Linear(memmap::kVariableSeg, uint16_t(slot - 18)));
    const uint8_t* name = g.mem.At(Linear(memmap::kVariableSeg, uint16_t(slot - 17)));
    std::memcpy(out, name, *len == n && n <= 16 ? n : 2);
  }
}

void UnbindVariables() {
  if (!g.text.variables_bound) return;
  ForEachItem([](uint16_t p) {
    const uint8_t c = *DS(p);
    if (c >= kVarFirst && c <= kVarLast) {
      uint8_t name[256];
      VariableName(p, name);
      std::memcpy(DS(uint16_t(p + 2)), name, *DS(uint16_t(p + 1)));
    }
  });
  g.text.variables_bound = false;
}

void MakeCanonical() {
  UnbindVariables();
  UnresolveReferences();
  ClearSkipLinks();
}

}  // namespace kx::text
