/*
 * Binds variable references in tokenised text to table entries, then uses those entries to reach,
 * load and store values. FindOrCreate supplies an entry for a kind and name, and AllocSimple its
 * storage; simple blocks grow up from kSimpleStart, array blocks from array_base, both tracked in
 * g.vars. ParseRef needs a bound reference and yields a Ref, through which Load and Store move
 * values to and from the CalcStack. BindProgram ends with RecomputeArrayBase, which drops the
 * arrays if their base moves.
 */
#include "vars/vars.h"

#include <cstring>
#include <string>
#include <vector>

#include "screen/output.h"
#include "eval/eval.h"
#include "platform/sjis.h"
#include "base/messages_en.h"
#include "text/cache.h"
#include "text/position.h"
#include "vars/ema.h"
#include "text/tokens.h"

namespace kx::vars {
namespace {

using memmap::kVariableEntries;
using memmap::kVariableEntryBytes;

// The header word plus the payload words, rounded up to paragraphs of eight words: word 20 gives
// 28 / 8 = 3, word 540 gives 68, equal to kFullParagraphs.
uint16_t LongParagraphs() { return uint16_t((g.num.word + 1 + 7) / 8); }

// Letters a to z match without case, but a double-byte character must match exactly, since its
// second byte can fall in the letter range.
bool SameName(const uint8_t* a, const uint8_t* b, int n) {
  for (int i = 0; i < n; ++i) {
    uint8_t x = a[i], y = b[i];
    if (sjis::IsLead(x)) {
      if (x != y || i + 1 >= n || a[i + 1] != b[i + 1]) return false;
      ++i;
      continue;
    }
    if (x >= 'a' && x <= 'z') x = uint8_t(x - 32);
    if (y >= 'a' && y <= 'z') y = uint8_t(y - 32);
    if (x != y) return false;
  }
  return true;
}

// Storage for a new simple variable; false when it does not fit below ArrayBase.
bool AllocSimple(uint8_t kind, uint16_t entry) {
  auto& v = g.vars;
  // For a short variable the slot word is the value itself; for an array 0 means not dimensioned,
  // which ParseRefAfter reports as Undefined.
  if (kind == tok::kVarShort || IsArrayKind(kind)) {
    SetSlotWord(entry, 0);
    return true;
  }
  uint16_t size = kind == tok::kVarLong ? LongParagraphs() : varmap::kFullParagraphs;
  if (uint32_t(v.simple_free) + size > v.array_base) {
    // The headroom below ArrayBase is there for a program's arrays. With no
    // array block in the ArrayArea it may move up without losing anything, so
    // a direct-mode session is not held to the variables that fit in 32 KB.
    uint32_t nb = uint32_t(v.simple_free) + size + varmap::kFullParagraphs * 8;
    // Equal array_free and array_base mean that no array block exists. The new base leaves 8 * 68
    // = 544 paragraphs behind this block.
    if (v.array_free != v.array_base || nb >= varmap::Top()) return false;
    v.array_base = v.array_free = uint16_t(nb);
  }
  SetSlotWord(entry, v.simple_free);
  *Linear(ParaLinear(v.simple_free)) = 0;
  v.simple_free = uint16_t(v.simple_free + size);
  return true;
}

// Entry of (kind, name), created when missing; -1 when there is no room.
int FindOrCreate(uint8_t kind, uint8_t n, const uint8_t* name) {
  uint8_t* table = VarSeg(0);
  int i = 0;
  for (; i < kVariableEntries; ++i) {
    uint8_t* e = table + i * kVariableEntryBytes;
    // Entries lie without gaps, so the first zero kind ends the search and is where a new entry
    // goes.
    if (e[0] == 0) break;
    if (e[0] == kind && e[1] == n && SameName(e + 2, name, n)) return EntryOffset(i);
  }
  if (i == kVariableEntries) return -1;
  uint8_t* e = table + i * kVariableEntryBytes;
  uint16_t entry = EntryOffset(i);
  e[0] = kind;
  e[1] = n;
  std::memset(e + 2, 0, 16);
  std::memcpy(e + 2, name, n > 16 ? 16 : n);
  e[18] = 0;
  // The entry is cleared again on failure, or the next lookup would find a variable with no
  // storage.
  if (!AllocSimple(kind, entry)) {
    std::memset(e, 0, kVariableEntryBytes);
    return -1;
  }
  return entry;
}

bool ValidEntry(uint16_t entry, uint8_t kind) {
  if (entry < 19 || (entry - 19) % kVariableEntryBytes != 0) return false;
  if ((entry - 19) / kVariableEntryBytes >= kVariableEntries) return false;
  return EntryKind(entry) == kind;
}

// Walks the items from pos to the end of the text (the terminating zero
// link), calling fn(pos) for every variable reference; fn returns false to stop.
template <class F>
uint16_t WalkVariables(uint16_t pos, F fn) {
  for (;;) {
    uint8_t t = *DS(pos);
    if (t == tok::kEol) {
      uint16_t next = uint16_t(pos + 1);
      // A zero link behind the end mark ends the text; otherwise the next line's items start five
      // bytes after the start of the link.
      if (DSRd16(next) == 0) return pos;
      pos = uint16_t(next + 5);
      continue;
    }
    if (t >= tok::kVarFirst && t <= tok::kVarLast && !fn(pos)) return pos;
    pos = text::StepItem(pos);
  }
}

// Undoes BindFrom by copying two name bytes back from the table, in the entry's spelling: if Abc
// created the entry, a reference written aBC comes back as AbC.
void UnbindRange(uint16_t from, uint16_t stop) {
  WalkVariables(from, [&](uint16_t pos) {
    if (pos >= stop) return false;
    uint16_t entry = EntryAt(pos);
    if (ValidEntry(entry, *DS(pos))) std::memcpy(DS(uint16_t(pos + 2)), VarSeg(uint16_t(entry + kNameAt)), 2);
    return true;
  });
}

// Binds every reference from `from`; returns the position of a reference
// that could not be bound, or 0.
uint16_t BindFrom(uint16_t from) {
  uint16_t failed = 0;
  WalkVariables(from, [&](uint16_t pos) {
    uint8_t n = *DS(uint16_t(pos + 1));
    int entry = FindOrCreate(*DS(pos), n, DS(uint16_t(pos + 2)));
    if (entry < 0) {
      failed = pos;
      return false;
    }
    // The offset replaces the first two name bytes; the length byte and the rest stay. A second
    // pass would take the offset for a name, hence the variables_bound test in BindProgram.
    DSWr16(uint16_t(pos + 2), uint16_t(entry));
    return true;
  });
  return failed;
}

// Recursive because the parts are complete images: a complex value has two behind its header, the
// packed and poly kinds a count in v[1] and that many from v + 2.
bool ContainsReal(const Word* v) {
  switch (KindOf(v)) {
    case kKindReal: return true;
    case kKindComplex: {
      const Word* re = v + 1;
      return ContainsReal(re) || ContainsReal(re + ImageWords(re));
    }
    case kKindPacked:
    case kKindPoly: {
      if (Len(v) == 0) return false;
      const Word* p = v + 2;
      for (Word k = v[1]; k > 0; --k) {
        if (ContainsReal(p)) return true;
        p += ImageWords(p);
      }
      return false;
    }
    default: return false;
  }
}

}  // namespace

uint32_t ArrayParagraphs(uint16_t seg, uint8_t kind) {
  const Word* h = Linear(ParaLinear(seg));
  // The highest first subscript plus one, times its stride, counts the elements. The 3 is two
  // paragraphs of header and one for the division's remainder: 11 short elements take 11 / 8 + 3 =
  // 4.
  uint64_t elements = uint64_t(h[2] + 1) * h[3];
  return uint32_t(elements * ElementWords(kind) / 8 + 3);
}

Ref ParseRef() {
  uint8_t kind = PeekTok();
  Advance();
  return ParseRefAfter(kind);
}

Ref ParseRefAfter(uint8_t kind) {
  uint16_t at = uint16_t(PP() - 1);
  uint16_t entry = EntryAt(at);
  PP() = uint16_t(at + 2 + *DS(uint16_t(at + 1)));
  Ref r{kind, uint8_t(ClassOf(kind)), false, entry, 0};
  if (!IsArrayKind(kind)) {
    r.lin = kind == tok::kVarShort ? uint32_t(memmap::kVariableSeg) * 16 + entry
                         : CheckedLinear(ParaLinear(SlotWord(entry)));
    return r;
  }
  uint16_t seg = SlotWord(entry);
  if (!seg) Raise(Msg::Undefined);
  r.element = true;
  const Word* h = Linear(ParaLinear(seg));
  int dims = h[0];
  uint32_t number = 0;
  for (int i = 0;; ++i) {
    eval::Expr();
    const Word* v = calc::Top();
    // Only zero (header 0) and a positive one-word integer (header 1) pass; a negative value has
    // the sign bit in its header.
    if (v[0] != 0 && v[0] != 1) Raise(Msg::BadSubscript);
    uint32_t s = v[0] ? v[1] : 0;
    calc::Pop();
    // The dimension count is tested first, so no limit is read for a surplus subscript. Limits are
    // inclusive.
    if (i >= dims || s > h[2 + 2 * i]) Raise(Msg::BadSubscript);
    // Strides 4 and 1 turn (2,3) into element 2 * 4 + 3 = 11; in a long array with word 9 it lies
    // 32 + 11 * 20 = 252 bytes into the block.
    number += s * h[3 + 2 * i];
    uint8_t t = PeekTok();
    Advance();
    if (t == ')') {
      if (i + 1 != dims) Raise(Msg::BadSubscript);
      break;
    }
    if (t != tok::kComma) Raise(Msg::Syntax);
  }
  r.lin = CheckedLinear(ParaLinear(seg) + 32 + number * ElementWords(kind) * 2);
  return r;
}

void Load(const Ref& r) {
  Word* dst = calc::Push();
  if (r.cls == 0) {
    Word s = RdShort(r.lin);
    if (s == 0) {
      dst[0] = 0;
    } else {
      // The sign is the top bit and the magnitude the rest: 0x8005 becomes a negative one-word
      // image with payload 5.
      dst[0] = Word((s & kSignBit) | 1);
      dst[1] = Word(s & 0x7FFF);
    }
    return;
  }
  CopyChecked(dst, Linear(r.lin));
}

int Capacity(const Ref& r) { return r.cls == 1 ? g.num.word : kMaxWords; }

void Store(const Ref& r, const Word* v) {
  switch (r.cls) {
    case 0: {
      if (v[0] & kKindReal) Raise(Msg::ShortFraction);
      int n = Len(v);
      // Magnitudes up to 32767 fit beside the sign bit; 32768 raises.
      if (n > 1 || (n == 1 && v[1] >= 0x8000)) Raise(Msg::TooLarge);
      Word s = n == 0 || v[1] == 0 ? Word(0) : Word((v[0] & kSignBit) | v[1]);
      WrShort(r.lin, s);
      return;
    }
    case 1:
      if (Len(v) > g.num.word) Raise(Msg::TooLarge);
      [[fallthrough]];
    default:
      CopyValue(Linear(r.lin), v);
  }
}

void StorePop(const Ref& r) {
  Store(r, calc::Top());
  calc::Pop();
}

// The base lies 544 paragraphs above the simple blocks, but at least 2048 above kSimpleStart: 136
// paragraphs in use give 2048, 1600 give 2144. Moving it abandons the array blocks, so array slot
// words return to 0. An unchanged base keeps the arrays unless force is set.
void RecomputeArrayBase(bool force) {
  auto& v = g.vars;
  uint32_t nb = std::max<uint32_t>(uint32_t(v.simple_free) + varmap::kFullParagraphs * 8,
                                   uint32_t(varmap::kSimpleStart) + 2048);
  if (nb >= varmap::Top()) Raise(Msg::VariableAreaFull);
  if (nb == v.array_base && !force) return;
  v.array_base = v.array_free = uint16_t(nb);
  for (int i = 0; i < kVariableEntries; ++i) {
    uint16_t entry = EntryOffset(i);
    uint8_t kind = EntryKind(entry);
    if (kind == 0) break;
    if (IsArrayKind(kind)) SetSlotWord(entry, 0);
  }
}

void BindProgram() {
  if (g.text.variables_bound) return;
  uint16_t failed = DSRd16(memmap::kTextArea) ? BindFrom(memmap::kTextArea + 5) : 0;
  if (failed) {
    // Only references before the failed one were bound. The flag is still false, so the next call
    // binds from the start.
    UnbindRange(memmap::kTextArea + 5, failed);
    Raise(Msg::TooManyVariables);
  }
  text::NoteVariablesBound(true);
  RecomputeArrayBase(false);
}

void BindDirectLine() {
  uint16_t failed = BindFrom(memmap::kDirectLineBuffer + 2);
  if (failed) {
    UnbindProgram();
    Raise(Msg::VariableAreaFull);
  }
}

bool BindRange(uint16_t from) { return BindFrom(from) == 0; }

void UnbindProgram() {
  if (!g.text.variables_bound) return;
  if (DSRd16(memmap::kTextArea) != 0) UnbindRange(memmap::kTextArea + 5, 0xFFFF);
  text::NoteVariablesBound(false);
}

void ClearAll() {
  // Must come first, since the names are copied back from the table cleared next.
  UnbindProgram();
  uint8_t* table = VarSeg(0);
  std::memset(table, 0, kVariableEntries * kVariableEntryBytes);
  table[kVariableEntries * kVariableEntryBytes] = 0xFF;
  auto& v = g.vars;
  v.simple_free = varmap::kSimpleStart;
  v.array_base = v.array_free = varmap::Top();
  calc::RemainderCell()[0] = 0;
  ReleaseEma();
  if (clear_settings) clear_settings();
  if (clear_random) clear_random();
}

bool AnyRealStored() {
  for (int i = 0; i < kVariableEntries; ++i) {
    uint16_t entry = EntryOffset(i);
    uint8_t kind = EntryKind(entry);
    if (kind == 0) break;
    // Short storage holds only a sign and an integer, never a real.
    if (kind == tok::kVarShort || kind == tok::kArrayShort) continue;
    uint16_t seg = SlotWord(entry);
    if (!seg) continue;
    if (!IsArrayKind(kind)) {
      if (ContainsReal(Linear(ParaLinear(seg)))) return true;
      continue;
    }
    const Word* h = Linear(ParaLinear(seg));
    uint32_t count = uint32_t(h[2] + 1) * h[3];
    uint32_t ew = ElementWords(kind);
    for (uint32_t k = 0; k < count; ++k)
      if (ContainsReal(Linear(ParaLinear(seg) + 32 + k * ew * 2))) return true;
  }
  return false;
}

// `word n` / `word *` / `word -*` and the same for `point`: the value and
// whether the statement is silent.
int SettingArgument(int max, bool& silent) {
  silent = false;
  if (Accept(tok::kTimes)) return max;
  if (PeekTok() == tok::kMinus && PeekTok(1) == tok::kTimes) {
    Advance(2);
    silent = true;
    return max;
  }
  eval::Expr();
  const Word* v = calc::Top();
  // Zero has length 0 and is refused here, 1 by the range check below. The sign only selects
  // silence: -20 returns 20.
  if (KindOf(v) != kKindInt || Len(v) != 1) Raise(Msg::BadParameter);
  int n = v[1];
  if (IsNeg(v)) silent = true;
  calc::Pop();
  if (n < 2 || n > max) Raise(Msg::BadParameter);
  return n;
}

// AllocSimple sizes long blocks by g.num.word, so the new value must be set beforehand. Old blocks
// are noted before their slot words are overwritten. If word goes from 20 to 40, blocks grow from
// 3 to 6 paragraphs, and the second of two leading long variables moves from kSimpleStart + 3 to
// kSimpleStart + 6.
MovedBlocks Relayout() {
  auto& v = g.vars;
  MovedBlocks moved;
  for (int i = 0; i < kVariableEntries; ++i) {
    uint16_t entry = EntryOffset(i);
    uint8_t kind = EntryKind(entry);
    if (kind == 0) break;
    if (kind == tok::kVarLong) moved.old_block[i] = SlotWord(entry);
  }
  v.simple_free = varmap::kSimpleStart;
  v.array_base = varmap::Top();
  for (int i = 0; i < kVariableEntries; ++i) {
    uint16_t entry = EntryOffset(i);
    uint8_t kind = EntryKind(entry);
    if (kind == 0) break;
    // A short variable has no block, and AllocSimple would zero its value.
    if (kind == tok::kVarShort) continue;
    if (!AllocSimple(kind, entry)) Raise(Msg::VariableAreaFull);
  }
  RecomputeArrayBase(true);
  return moved;
}

// Entries keep their table index through Relayout, so the index links old block to new. A block
// that was not recorded comes back unchanged.
uint16_t MovedBlocks::Now(uint16_t block) const {
  for (int i = 0; i < kVariableEntries && EntryKind(EntryOffset(i)); ++i)
    if (old_block[i] == block && EntryKind(EntryOffset(i)) == tok::kVarLong) return SlotWord(EntryOffset(i));
  return block;
}

void PrintWordMessage(uint16_t n) {
  output::NewLineIfNeeded();
  output::Write(Text(StartupText::PrecisionWords));  // 長変数のワード数は
  output::WriteU16(n);
  output::Write(Text(StartupText::PrecisionAfter));  // (内部計算のワード数は 540)
  output::NewLine();
}

void PrintPointMessage() {
  output::NewLineIfNeeded();
  unsigned p = g.num.point;
  if (g.num.school) {
    output::Write("\x8F\xAC\x90\x94\x95\x94\x82\xCC\x95\x5C\x8E\xA6\x8C\x85\x90\x94\x82\xCD ");  // 小数部の表示桁数は
    output::WriteU16(2 * p);
  } else {
    output::Write("\x8F\xAC\x90\x94\x95\x94\x82\xCC\x83\x8F\x81[\x83h\x90\x94\x82\xCD ");  // 小数部のワード数は
    output::WriteU16(p);
    output::Write(" (10\x90i\x82\xC5\x82\xCC\x95\x5C\x8E\xA6\x8C\x85\x90\x94\x82\xCD ");  // (10進での表示桁数は
    // A 16-bit word is worth 16 * log10(2), about 4.816 decimal digits, which 8 * 39456 / 65536
    // approximates: 10 words give 48.
    output::WriteU16(unsigned(uint32_t(p) * 8 * 39456 / 65536));
    output::Write(")");
  }
  output::NewLine();
}

}  // namespace kx::vars
