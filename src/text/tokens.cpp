// The keyword tables (search order is part of the language), item stepping,
// line lookup and the canonical form of the text.
#include "text/tokens.h"

#include <array>
#include <cstring>

#include "base/errors.h"
#include "base/interp.h"
#include "text/cache.h"

namespace kx::text {

using namespace tok;
namespace {

// A code and its spellings, as one row of the token table gives them.
struct Spelled {
  char table;
  uint8_t code;
  const char* spellings[3];
};

constexpr Spelled kSpelled[] = {
#define KX_TOKEN(t, name, code, len, blanks, prec, stmt, fn, ...) {#t[0], code, {__VA_ARGS__}},
#define KX_SPELLING(t, name, ...) {#t[0], name, {__VA_ARGS__}},
#include "base/tokens.def"
#undef KX_TOKEN
#undef KX_SPELLING
};

constexpr size_t CountSpellings(char table) {
  size_t n = 0;
  for (const Spelled& r : kSpelled)
    for (const char* s : r.spellings) n += r.table == table && s != nullptr;
  return n;
}

// The spellings of one table's rows one after the other: the keyword table in
// search order.
template <char kTable>
constexpr std::array<Keyword, CountSpellings(kTable)> KeywordTable() {
  std::array<Keyword, CountSpellings(kTable)> out{};
  size_t k = 0;
  for (const Spelled& r : kSpelled)
    for (const char* s : r.spellings)
      if (r.table == kTable && s) out[k++] = {s, r.code};
  return out;
}

constexpr auto kA = KeywordTable<'A'>();
constexpr auto kB = KeywordTable<'B'>();
constexpr auto kC = KeywordTable<'C'>();
constexpr auto kD = KeywordTable<'D'>();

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
  const ItemClass len = kOneByte[code].len;
  return len == ItemClass::kLinked || len == ItemClass::kRem;
}

namespace {

// Bytes from the first byte of an item to the next one, for every item whose
// length follows from its own bytes (not `rem`).
uint16_t ItemLength(uint16_t pos) {
  const uint8_t c = *DS(pos);
  const ItemClass len = kOneByte[c].len;
  switch (len) {
    case ItemClass::kOne: case ItemClass::kPair: case ItemClass::kShort: case ItemClass::kLinked:
    case ItemClass::kRem: case ItemClass::kElseif:
      return uint16_t(FixedBytes(len));
    case ItemClass::kString: {
      // A stored string always has its closing quote (the evaluator reads up
      // to it too); in poked text without one the item runs to the segment
      // end, never around it, so every walk's bound stops there.
      uint16_t p = uint16_t(pos + 1);
      while (*DS(p) != kQuote && p != 0xFFFF) ++p;
      return uint16_t(p - pos + (p != 0xFFFF));
    }
    case ItemClass::kPrefixC: return uint16_t(FixedBytes(kTableC[*DS(uint16_t(pos + 1))].len));
    case ItemClass::kVar: return uint16_t(VarBytes(*DS(uint16_t(pos + 1))));
    case ItemClass::kLong: return uint16_t(LongBytes(DSRd16(uint16_t(pos + 1)) & 0x3FF));
    case ItemClass::kLabel: return uint16_t(LabelBytes(*DS(uint16_t(pos + 1))));
    case ItemClass::kBrace: case ItemClass::kBad: break;
  }
  Raise(Msg::Syntax);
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
  for (uint16_t h = memmap::kTextArea; h <= pos && LineLink(h) != 0; h = NextLine(h)) {
    // A line whose link was damaged by poke still has its number; the walk
    // ends there, never leaving the TextArea or going back.
    number = LineNumber(h);
    if (!NextLine(h)) break;
  }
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
    } else if (HasSkipLink(c)) {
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
  NoteVariablesBound(false);
}

void MakeCanonical() {
  UnbindVariables();
  UnresolveReferences();
  ClearSkipLinks();
}

}  // namespace kx::text
