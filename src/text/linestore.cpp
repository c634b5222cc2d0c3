// The line store. Invariant: the TextArea holds lines in ascending order, each
// link the address of the next header, ending with a zero word whose first
// byte lies just below g.text.text_end; every change goes through canonical
// form first because it moves text that cached addresses point into.
#include "text/linestore.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "screen/screen.h"
#include "platform/sjis.h"
#include "base/errors.h"
#include "base/interp.h"
#include "text/cache.h"
#include "text/lister.h"
#include "text/reader.h"
#include "text/state.h"
#include "text/tokens.h"

namespace kx::text {

using namespace tok;

using memmap::kTextArea;

namespace {

uint32_t UsedBytes() { return uint32_t(g.text.text_end) + 1 - kTextArea; }

// Adds delta to the link of the line at `from` and of every line behind it
// (never to the terminating zero).
void AdjustLinks(uint16_t from, int delta) {
  for (uint16_t h = from, next; (next = NextLine(h)); h = next) DSWr16(h, uint16_t(next + delta));
}

// Moves the text from `from` through the terminating zero word to `to`.
void MoveTail(uint16_t from, uint16_t to) {
  std::memmove(DS(to), DS(from), size_t(g.text.text_end) + 1 - from);
  SetTextEnd(uint16_t(g.text.text_end + (to - from)));
}

void CheckRoom(int grow) {
  if (grow > 0 && UsedBytes() + uint32_t(grow) > memmap::kTextAreaSize) Raise(Msg::TextAreaFull);
}

void Call(void (*hook)()) {
  if (hook) hook();
}

// ASCII letters compared without case; double-byte characters byte for byte.
bool SameName(const uint8_t* a, int na, const uint8_t* b, int nb) {
  if (na != nb) return false;
  auto up = [](uint8_t c) { return c >= 'a' && c <= 'z' ? uint8_t(c - 32) : c; };
  for (int k = 0; k < na; ++k) {
    if (sjis::IsLead(a[k]) && k + 1 < na) {
      if (a[k] != b[k] || a[k + 1] != b[k + 1]) return false;
      ++k;
    } else if (up(a[k]) != up(b[k])) {
      return false;
    }
  }
  return true;
}

// A chain broken by poke ends the program where the walk ends, as the listing
// shows it; the text end follows, so that every move stays inside the text.
void SettleChain() {
  uint16_t h = kTextArea;
  for (uint16_t next; (next = NextLine(h)); h = next) {
  }
  if (LineLink(h) != 0) DSWr16(h, 0);
  SetTextEnd(uint16_t(h + 1));
}

}  // namespace

uint16_t FreeBytes() { return uint16_t(memmap::kTextAreaSize - UsedBytes()); }

void StoreLine(const uint8_t* src, uint16_t size) {
  const std::string line(reinterpret_cast<const char*>(src), size);
  MakeCanonical();
  SettleChain();
  const uint16_t number = uint16_t(uint8_t(line[2]) | uint8_t(line[3]) << 8);
  g.text.current_line = number;
  g.text.auto_last = number;
  g.text.auto_next = uint16_t(number + 10);
  g.text.auto_column = uint8_t(std::min(5 + uint8_t(line[4]), 255));

  const bool empty = size <= 6;
  const FoundLine at = FindLine(number);
  const uint16_t h = at.header;
  if (!at.exact) {
    if (empty) {
      InvalidateLabels();
      return;
    }
    CheckRoom(size);
    AdjustLinks(h, size);
    MoveTail(h, uint16_t(h + size));
  } else {
    const uint16_t old_size = uint16_t(LineLink(h) - h);
    const uint16_t new_size = empty ? 0 : size;
    const int diff = int(new_size) - int(old_size);
    CheckRoom(diff);
    AdjustLinks(uint16_t(h + old_size), diff);
    MoveTail(uint16_t(h + old_size), uint16_t(h + new_size));
    if (!new_size) {
      InvalidateLabels();
      return;
    }
  }
  std::memcpy(DS(h), line.data(), size);
  DSWr16(h, uint16_t(h + size));
  InvalidateLabels();
}

void StoreTokenBuffer() { StoreLine(DS(memmap::kTokenBuffer), g.text.token_length); }

void ClearProgram() {
  DSWr16(kTextArea, 0);
  SetTextEnd(kTextArea + 1);
  InvalidateCaches();
}

bool ReviveProgram() {
  UnbindVariables();
  if (LineLink(kTextArea) != 0 || LineNumber(kTextArea) == 0) return false;
  // Nothing guarantees that the old text is intact (poke, freeze images): the
  // chain is checked before it is trusted, and a broken one stays empty.
  uint16_t p = kTextArea + kHeaderBytes;
  try {
    while (*DS(p) != kEol && p < memmap::kTextAreaEnd) p = StepItemInLine(p);
  } catch (const KxError&) {
    return false;
  }
  if (p >= memmap::kTextAreaEnd - 2) return false;
  const uint16_t second = uint16_t(p + 1);
  uint16_t h = second;
  uint16_t number = LineNumber(kTextArea);
  for (;;) {
    const uint16_t link = LineLink(h);
    if (link == 0) break;
    if (link < h + 6 || link > memmap::kTextAreaEnd - 2 || LineNumber(h) <= number) return false;
    number = LineNumber(h);
    h = link;
  }
  DSWr16(kTextArea, second);
  SetTextEnd(uint16_t(h + 1));
  // SkipLinks cached before `new` may still be in the old text.
  NoteLinksCached();
  ClearSkipLinks();
  InvalidateLabels();
  return true;
}

void DeleteLines(uint16_t start, uint16_t end) {
  SettleChain();
  const uint16_t first = FindLine(start).header;
  uint16_t last_end = FindLine(uint16_t(end + 1)).header;
  if (end == 65535) last_end = uint16_t(g.text.text_end - 1);  // the terminating header
  if (first >= last_end) Raise(Msg::Syntax);
  Call(text_hooks.reset_run_state);
  Call(text_hooks.clear_error_handler);
  Call(text_hooks.close_files);
  Call(text_hooks.trace_off);
  MakeCanonical();
  InvalidateLabels();
  AdjustLinks(last_end, -int(last_end - first));
  MoveTail(last_end, first);
}

void Renumber(uint16_t s, uint16_t f) {
  auto resolve = [](uint16_t q) {
    const FoundLine t = FindLine(DSRd16(uint16_t(q + 1)));
    if (!t.exact) Raise(Msg::NoSuchLine);
    *DS(q) = kLineRef;
    DSWr16(uint16_t(q + 1), uint16_t(t.header + kHeaderBytes));
    NoteJumpsResolved();
  };
  ForEachItem([&](uint16_t p) {
    const uint8_t c = *DS(p);
    if (c == kGoto || c == kGosub || c == kRestore) {
      const uint16_t q = uint16_t(p + 1);
      const uint8_t next = *DS(q);
      if (next == kNumShort) resolve(q);
      else if (next == kLineRef || next == kLabel || next == kLabelRef) return;
      // A bare `restore` (and `restore #`) names no line.
      else if (c == kRestore && (next == '#' || next == kEol || next == kColon || next == kElse)) return;
      else Raise(Msg::NoSuchLine);
    } else if (c == kThen && *DS(uint16_t(p + 1)) == kNumShort) {
      resolve(uint16_t(p + 1));
    } else if (c == kElse && *DS(uint16_t(p + 3)) == kNumShort) {
      resolve(uint16_t(p + 3));
    }
  });

  const uint16_t from = FindLine(f).header;
  if (!NextLine(from) || s == 0) Raise(Msg::CannotDo);
  uint16_t before = 0;
  for (uint16_t h = kTextArea; h != from; h = NextLine(h)) before = LineNumber(h);
  if (s <= before) Raise(Msg::CannotDo);
  uint32_t count = 0;
  for (uint16_t h = from; NextLine(h); h = NextLine(h)) ++count;
  if (uint32_t(s) + 10 * count > 65535) Raise(Msg::CannotDo);
  uint32_t number = s;
  for (uint16_t h = from; NextLine(h); h = NextLine(h), number += 10)
    DSWr16(uint16_t(h + 2), uint16_t(number));
  UnresolveReferences();
  InvalidateLabels();
}

uint16_t LabelLine(const uint8_t* name, int n) {
  for (uint16_t h = kTextArea; NextLine(h); h = NextLine(h)) {
    uint16_t p = uint16_t(h + kHeaderBytes);
    if (*DS(p) == kPrefixD && *DS(uint16_t(p + 1)) == kDDef) p += 2;
    if (*DS(p) == kFn) ++p;
    if ((*DS(p) == kLabel || *DS(p) == kLabelRef) && SameName(DS(uint16_t(p + 2)), *DS(uint16_t(p + 1)), name, n))
      return LineNumber(h);
  }
  Raise(Msg::NoSuchLine);
}

namespace {

// A line number at the ProgramPointer: a number literal or a label. False
// (nothing consumed) when the item is neither.
bool ReadRangeNumber(uint16_t& out) {
  const uint8_t c = PeekTok();
  switch (c) {
    case kNumZero:
      out = 0;
      Advance(1);
      return true;
    case kNumShort:
      out = DSRd16(uint16_t(PP() + 1));
      Advance(3);
      return true;
    case kNumLong: {
      const int n = DSRd16(uint16_t(PP() + 1)) & 0x3FF;
      if (n > 2) Raise(Msg::Syntax);
      out = n ? DSRd16(uint16_t(PP() + 3)) : 0;
      Advance(3 + 2 * n);
      return true;
    }
    case kLineRef:
      out = DSRd16(uint16_t(DSRd16(uint16_t(PP() + 1)) - 3));
      Advance(3);
      return true;
    case kLabel:
    case kLabelRef: {
      const uint8_t n = PeekTok(1);
      out = LabelLine(DS(uint16_t(PP() + 2)), n);
      Advance(4 + n);
      return true;
    }
    case kFn:
      if (PeekTok(1) != kLabel && PeekTok(1) != kLabelRef) return false;
      Advance(1);
      return ReadRangeNumber(out);
    case kTimes: {
      // "-*name": behind the minus sign the tokenizer reads the label as "*"
      // and a variable name.
      const uint8_t v = PeekTok(1);
      if (v < kVarFirst || v > kVarLast) return false;
      uint8_t name[256];
      VariableName(uint16_t(PP() + 1), name);
      int n = PeekTok(2);
      if (n == 2 && name[1] == 0) n = 1;
      out = LabelLine(name, n);
      Advance(3 + PeekTok(2));
      return true;
    }
    default:
      return false;
  }
}

}  // namespace

LineRange ReadLineRange() {
  LineRange r;
  uint16_t n;
  if (ReadRangeNumber(n)) {
    r.given = true;
    r.start = r.end = n;
    if (Accept(kMinus)) {
      if (ReadRangeNumber(n)) {
        r.end = n;
      } else {
        r.end = 65535;
        r.open_end = true;
      }
    }
  } else if (Accept(kMinus)) {
    r.given = true;
    r.start = 0;
    if (ReadRangeNumber(n)) {
      r.end = n;
    } else {
      r.open_end = true;
    }
  }
  return r;
}

uint16_t AutoFirstProposal(uint16_t n) {
  if (n) return n;
  const uint16_t last = LastLine();
  if (!last) return 10;
  const uint32_t p = uint32_t(LineNumber(last)) + 10;
  return p > 65535 ? LineNumber(last) : uint16_t(p);
}

void AutoPrompt() {
  const uint16_t p = g.text.auto_next;
  const FoundLine at = FindLine(p);
  screen::NewLineIfNeeded();
  if (at.exact) {
    UnresolveReferences();
    const std::string text = ListLine(at.header);
    const int row = screen::Y();
    screen::Write(text);
    // The listing may have scrolled the screen: its first row is as many rows
    // above the cursor as it occupies below its first one.
    const int below = text.empty() ? 0 : int((text.size() - 1) / screen::Columns());
    int top = screen::Y() - below;
    if (top < 0 || top > row) top = row < 0 ? 0 : row;
    screen::Locate(5 + *DS(uint16_t(at.header + 4)), top);
  } else {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%5u", unsigned(p));
    screen::Write(buf);
    screen::Write(std::string(g.text.auto_column > 5 ? g.text.auto_column - 5 : 0, ' '));
  }
}

}  // namespace kx::text
