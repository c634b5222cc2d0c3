// The VariableTable, binding of variable references in the text, and access
// to the storage of the six kinds of variables.
#pragma once
#include <cstdint>
#include <cstring>

#include "base/errors.h"
#include "base/interp.h"
#include "base/token_codes.h"
#include "num/value.h"
#include "screen/screen.h"

namespace kx::varmap {
// The top of the VariableArea: where the ScreenShadow begins.
inline uint16_t Top() { return screen::ShadowParagraph(); }
}  // namespace kx::varmap

namespace kx::vars {

// Entry fields, relative to the ValueSlotWord offset a bound reference holds.
inline constexpr int kKindAt = -19, kLenAt = -18, kNameAt = -17, kByAddrAt = -2;
inline uint8_t* VarSeg(uint16_t off) { return Seg(memmap::kVariableSeg) + off; }
inline uint16_t SlotWord(uint16_t entry) {
  const uint8_t* p = VarSeg(entry);
  return uint16_t(p[0] | p[1] << 8);
}
inline void SetSlotWord(uint16_t entry, uint16_t v) {
  uint8_t* p = VarSeg(entry);
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}
inline uint16_t EntryOffset(int i) { return uint16_t(i * memmap::kVariableEntryBytes + 19); }
inline uint8_t EntryKind(uint16_t entry) { return *VarSeg(uint16_t(entry + kKindAt)); }
inline Word* Linear(uint32_t lin) { return reinterpret_cast<Word*>(g.mem.At(lin)); }
// Storage that a damaged ValueSlotWord (poke) would place past the end of
// memory is refused instead of read or written.
inline uint32_t CheckedLinear(uint32_t lin) {
  if (lin > kMemorySize - 2 * memmap::kValueSlotBytes) Raise(Msg::Unknown);
  return lin;
}
inline uint32_t ParaLinear(uint16_t seg) { return uint32_t(seg) << 4; }
// A ShortValue: the ValueSlotWord of a simple short variable lies at an odd
// offset, so these access it byte-wise.
inline Word RdShort(uint32_t lin) {
  Word w;
  std::memcpy(&w, g.mem.At(lin), 2);
  return w;
}
inline void WrShort(uint32_t lin, Word w) { std::memcpy(g.mem.At(lin), &w, 2); }

// Storage class of a kind token: 0 short, 1 long, 2 full.
inline int ClassOf(uint8_t kind) { return (kind - tok::kVarFirst) >> 1; }
inline bool IsArrayKind(uint8_t kind) { return ((kind - tok::kVarFirst) & 1) != 0; }

// A located variable or array element.
struct Ref {
  uint8_t kind;    // token 0x81..0x86
  uint8_t cls;     // 0 short, 1 long, 2 full
  bool element;    // an array element (kind is the array token)
  uint16_t entry;  // ValueSlotWord offset within the variable segment
  uint32_t lin;    // linear address: ShortValue word, or the ValueImage
};

// Parses a variable reference at PP (token, name and, for an array, the
// subscripts up to and including the ")"); PP ends behind it.
Ref ParseRef();
// The same with the token already consumed.
Ref ParseRefAfter(uint8_t kind);
// The entry of a bound reference whose token is at pos.
inline uint16_t EntryAt(uint16_t pos) { return DSRd16(uint16_t(pos + 2)); }

// Pushes a copy of the value onto the CalcStack.
void Load(const Ref& r);
// Stores v by the store rules of the target's class.
void Store(const Ref& r, const Word* v);
// Pops the CalcStack top into the target.
void StorePop(const Ref& r);
// Image of a long/full target (nullptr for short targets).
inline Word* Image(const Ref& r) { return r.cls ? Linear(r.lin) : nullptr; }
// Payload capacity of a long/full target: `word` or 540.
int Capacity(const Ref& r);

// Array blocks.
// Words of one element: 1, word + 1 or 544.
inline uint16_t ElementWords(uint8_t kind) {
  return kind == tok::kArrayShort ? 1 : kind == tok::kArrayLong ? uint16_t(g.num.word + 1) : memmap::kValueSlotWords;
}
uint32_t ArrayParagraphs(uint16_t seg, uint8_t kind);  // block size from its header

// Binding (the command loop's preparation and `run`).
void BindProgram();     // no-op while VariablesBound is set
void BindDirectLine();  // the references of the DirectLineBuffer
// The references from `from` to the 0x0D (followed by a zero word) that ends
// them, e.g. tokens held in a string; false when the table is full.
bool BindRange(uint16_t from);
void UnbindProgram();   // names back into every bound reference of the program
// Empties the table and the VariableArea, releases EMA, and resets what a
// clear resets beyond the variables: the built-ins' settings (`modulus`,
// the peek segment) and the random generator's seed.
void ClearAll();
inline void (*clear_settings)() = nullptr;
inline void (*clear_random)() = nullptr;
// Re-lays the SimpleVariableArea (after `word`/`point`): long and full
// variables become 0, arrays are erased. What held a long variable's block
// (a ForFrame) finds it again through the result; exec::Relayout does that.
struct MovedBlocks {
  uint16_t old_block[memmap::kVariableEntries] = {};  // per VariableTable entry, 0 if none
  uint16_t Now(uint16_t block) const;         // where that block lies now
};
MovedBlocks Relayout();
void RecomputeArrayBase(bool force);
// True when a real (also inside a complex value) is stored: `point` is refused.
bool AnyRealStored();

// The argument of `word` and `point` (n, `*`, `-*`; negative is silent).
int SettingArgument(int max, bool& silent);
// Their messages (also print items).
void PrintWordMessage(uint16_t n);
void PrintPointMessage();
// The next `paragraphs` of the ArrayArea, taken for an array block; raises
// VariableAreaFull when they would reach the top.
inline uint16_t ReserveArrayParagraphs(uint32_t paragraphs) {
  auto& v = g.vars;
  if (uint64_t(v.array_free) + paragraphs >= varmap::Top()) Raise(Msg::VariableAreaFull);
  const uint16_t first = v.array_free;
  v.array_free = uint16_t(v.array_free + paragraphs);
  return first;
}
// The ArrayArea ends at `free` again: the arrays a returning routine made go.
inline void ReleaseArraysFrom(uint16_t free) { g.vars.array_free = free; }
// A `block` statement no longer runs (its guard, and a reset of the run state).
inline void CancelBlock() { g.vars.block_active = false; }
// Closing all open files (the data-file subsystem provides it).
inline void (*close_all_files)() = nullptr;

}  // namespace kx::vars
