// The LabelTable and the in-place resolution of line and label references.
#include "exec/labels.h"

#include <cstring>

#include "eval/eval.h"
#include "exec/dispatch.h"
#include "exec/flow.h"
#include "base/errors.h"
#include "base/interp.h"
#include "text/cache.h"
#include "text/tokens.h"

namespace kx::exec {
namespace {

// Turns line numbers and labels in the program text into positions, with the help of a sorted
// table of label definitions. BuildLabelTable fills the table from the text. ReadTarget decodes
// the item at PP, looks it up and, for jumps and calls, overwrites it so that later passes skip
// the search; JumpTo then moves PP to the result. Resolved calls hold table indexes, so entries
// must keep their places while such items are in use.
uint8_t Fold(uint8_t c) { return c >= 'a' && c <= 'z' ? uint8_t(c - 32) : c; }

// Table order: by length, then by bytes with ASCII letters folded.
int Compare(const uint8_t* a, int na, const uint8_t* b, int nb) {
  // Length decides first: "z" sorts before "aa", while "Ab" and "aB" compare equal.
  if (na != nb) return na < nb ? -1 : 1;
  for (int i = 0; i < na; ++i) {
    uint8_t x = Fold(a[i]), y = Fold(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  return 0;
}

const uint8_t* ItemName(uint16_t item, int& n) {
  n = *DS(uint16_t(item + 1));
  // Keeps the copies into LabelEntry::name within its 23 bytes; longer names count by their first
  // 23.
  if (n > kLabelNameMax) n = kLabelNameMax;
  return DS(uint16_t(item + 2));
}

int Find(const uint8_t* name, int n) {
  auto& f = g.flow;
  // A full scan, because entries appended by LabelEntryFor are outside the sort order.
  for (int i = 0; i < f.label_count; ++i)
    if (Compare(f.labels[i].name, f.labels[i].len, name, n) == 0) return i;
  return -1;
}

void Insert(const uint8_t* name, int n, uint16_t target) {
  auto& f = g.flow;
  int at = 0;
  while (at < f.label_count) {
    int c = Compare(f.labels[at].name, f.labels[at].len, name, n);
    if (c == 0) Raise(Msg::DuplicateLabel);
    if (c > 0) break;
    ++at;
  }
  if (f.label_count == kMaxLabels) Raise(Msg::TooManyLabels);
  // With name lengths 1, 2, 4 in the table and a new name of 3, `at` is 2 and one entry moves up.
  std::memmove(&f.labels[at + 1], &f.labels[at], sizeof(LabelEntry) * size_t(f.label_count - at));
  LabelEntry& e = f.labels[at];
  e.len = uint8_t(n);
  std::memcpy(e.name, name, size_t(n));
  e.target = target;
  ++f.label_count;
}

// The first item of the line whose number is at `at`; a jump or call
// resolves the number in place.
uint16_t FindLineOf(uint16_t at, TargetUse use, Msg no_line) {
  text::FoundLine f = text::FindLine(DSRd16(uint16_t(at + 1)));
  if (!f.exact) Raise(no_line);
  uint16_t first = uint16_t(f.header + text::kHeaderBytes);
  if (use == TargetUse::kPlace) return first;
  *DS(at) = tok::kLineRef;
  // The address takes the two bytes of the line number, so the item stays three bytes long.
  DSWr16(uint16_t(at + 1), first);
  text::NoteJumpsResolved();
  return first;
}

}  // namespace

void BuildLabelTable() {
  g.flow.label_count = 0;
  // Done before the scan, so that an error raised by Insert leaves the table not marked as built.
  text::InvalidateLabels();
  for (uint16_t h = memmap::kTextArea, next; (next = text::NextLine(h)); h = next) {
    uint16_t p = uint16_t(h + text::kHeaderBytes);
    if (*DS(p) == tok::kPrefixD && *DS(uint16_t(p + 1)) == tok::kDDef) p = uint16_t(p + 2);
    if (*DS(p) == tok::kFn) ++p;
    uint8_t t = *DS(p);
    if (t != tok::kLabel && t != tok::kLabelRef) continue;
    int n;
    const uint8_t* name = ItemName(p, n);
    Insert(name, n, text::StepItem(p));
  }
  text::NoteLabelsBuilt();
}

int FindLabel(uint16_t item) {
  int n;
  const uint8_t* name = ItemName(item, n);
  return Find(name, n);
}

uint16_t LabelTarget(uint16_t item) {
  int i = FindLabel(item);
  if (i < 0 || g.flow.labels[i].target == 0) Raise(Msg::NoSuchLine);
  return g.flow.labels[i].target;
}

uint16_t LabelEntryTarget(int index) {
  // A cached call value of 0 arrives here as index -1 and raises.
  if (index < 0 || index >= g.flow.label_count || g.flow.labels[index].target == 0)
    Raise(Msg::NoSuchLine);
  return g.flow.labels[index].target;
}

void SetLabelEntryTarget(int index, uint16_t target) { g.flow.labels[index].target = target; }

int LabelEntryFor(uint16_t item) {
  int i = FindLabel(item);
  if (i >= 0) return i;
  auto& f = g.flow;
  if (f.label_count == kMaxLabels) Raise(Msg::TooManyLabels);
  int n;
  const uint8_t* name = ItemName(item, n);
  LabelEntry& e = f.labels[f.label_count];
  e.len = uint8_t(n);
  std::memcpy(e.name, name, size_t(n));
  // Target 0 makes lookups raise NoSuchLine until SetLabelEntryTarget fills it in.
  e.target = 0;
  return f.label_count++;
}

Target ReadTarget(TargetUse use, Msg no_line) {
  const bool call = use == TargetUse::kCall;
  uint16_t at = PP();
  uint8_t t = *DS(at);
  switch (t) {
    case tok::kNumShort: {
      uint16_t first = FindLineOf(at, use, no_line);
      Advance(3);
      return {TargetKind::kLine, first, -1};
    }
    case tok::kLineRef:
      Advance(3);
      return {TargetKind::kLine, DSRd16(uint16_t(at + 1)), -1};
    case tok::kLabel:
    case tok::kLabelRef: {
      // The two cache bytes follow the name: an item at 100 with a 3-byte name has them at 105,
      // and the next item starts at 107.
      uint16_t cache = uint16_t(at + 2 + *DS(uint16_t(at + 1)));
      if (use == TargetUse::kPlace) {
        uint16_t target = LabelTarget(at);
        PP() = uint16_t(cache + 2);
        return {TargetKind::kLabel, target, -1};
      }
      PP() = uint16_t(cache + 2);
      if (t == tok::kLabelRef) {
        uint16_t c = DSRd16(cache);
        if (call) return {TargetKind::kLabel, LabelEntryTarget(c - 1), c - 1};
        return {TargetKind::kLabel, c, -1};
      }
      int i = FindLabel(at);
      if (i < 0 || g.flow.labels[i].target == 0) Raise(Msg::NoSuchLine);
      *DS(at) = tok::kLabelRef;
      // A call stores index + 1, a jump the position itself, so an item must be read back with the
      // use that resolved it.
      DSWr16(cache, call ? uint16_t(i + 1) : g.flow.labels[i].target);
      text::NoteJumpsResolved();
      return {TargetKind::kLabel, g.flow.labels[i].target, call ? i : -1};
    }
    default:
      Raise(Msg::Syntax);
  }
}

void JumpTo(const Target& t) {
  PP() = t.pos;
  // A label's position is already behind its definition, so it needs no line start step.
  if (t.kind == TargetKind::kLine) LineStart();
}

void JumpIfTarget() {
  if (IsTargetItem(PeekTok())) JumpTo(ReadTarget(TargetUse::kJump));
}

}  // namespace kx::exec
