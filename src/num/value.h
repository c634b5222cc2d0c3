// ValueImage: a 16-bit ValueHeader and N payload words, and the CalcStack of
// 544-word ValueSlots growing down from the RemainderCell to the StackFloor.
#pragma once
#include <cstdint>
#include <cstring>
#include <string_view>

#include "base/errors.h"
#include "base/core.h"

namespace kx {

using Word = uint16_t;

// Header kind bits (already shifted into place).
enum : Word {
  kKindInt = 0x0000,
  kKindPacked = 0x0400,
  kKindString = 0x0800,
  kKindPoly = 0x0C00,
  kKindRational = 0x1000,
  kKindPolyMod = 0x1800,
  kKindComplex = 0x2000,
  kKindReal = 0x4000,
};
inline constexpr Word kLenMask = 0x03FF;
inline constexpr Word kKindMask = 0x7C00;
inline constexpr Word kSignBit = 0x8000;
inline constexpr int kMaxWords = memmap::kMaxValueWords;  // 540
inline constexpr int kMaxStringBytes = 2 * kMaxWords;     // 1,080
inline constexpr int kSlotWords = memmap::kValueSlotWords;  // 544

inline int Len(const Word* v) { return v[0] & kLenMask; }
inline Word KindOf(const Word* v) { return v[0] & kKindMask; }
inline bool IsNeg(const Word* v) { return v[0] & kSignBit; }
inline bool IsZero(const Word* v) { return v[0] == 0; }
inline int ImageWords(const Word* v) { return Len(v) + 1; }
inline void CopyValue(Word* dst, const Word* src) {
  int n = ImageWords(src);
  // Only a poked header gets here with more than a slot holds.
  if (n > kSlotWords) [[unlikely]] Raise(Msg::TooLarge);
  // Short images word by word, last word first (right for any dst >= src).
  if (n <= 5 && (dst >= src || dst + n <= src)) {
    for (int i = n - 1; i >= 0; --i) dst[i] = src[i];
    return;
  }
  std::memmove(dst, src, size_t(n) * 2);
}
inline int StringBytes(const Word* v) { return 2 * Len(v) - (IsNeg(v) ? 1 : 0); }
inline const uint8_t* StringData(const Word* v) { return reinterpret_cast<const uint8_t*>(v + 1); }

// Refuses an image that is no well-formed ValueImage: more than 540 payload
// words raise TooLarge; an unknown kind, a zero top word, a negative zero, or
// parts and counts that do not fill the length exactly raise BadParameter.
// `poke` can write any header, so every image read from program-visible
// memory (variables, literals, the RemainderCell) passes here before it is
// copied or walked.
void CheckImageSlow(const Word* v);
inline void CheckImage(const Word* v) {
  Word h = v[0];
  int n = h & kLenMask;
  // The common case inline: zero, or a normalised integer or real. A string
  // inline too measured no gain and cost the numeric loops an instruction.
  if ((h & kKindMask & ~kKindReal) == 0 && (n == 0 ? h == 0 : v[n] != 0)) [[likely]] {
    if (n <= kMaxWords) return;
  }
  CheckImageSlow(v);
}
// CheckImage(src), then CopyValue.
inline void CopyChecked(Word* dst, const Word* src) {
  CheckImage(src);
  CopyValue(dst, src);
}

// Drops leading zero words of an integer/real magnitude; zero becomes header 0.
inline void Normalize(Word* v) {
  int n = Len(v);
  while (n > 0 && v[n] == 0) --n;
  v[0] = n ? Word((v[0] & ~kLenMask) | n) : 0;
}

// Parts of composite images (rational: numerator, denominator; complex: real
// part, imaginary part; each part is a complete image).
inline const Word* RatNum(const Word* v) { return v + 1; }
inline const Word* RatDen(const Word* v) { return v + 1 + ImageWords(v + 1); }
inline const Word* CplxRe(const Word* v) { return v + 1; }
inline const Word* CplxIm(const Word* v) { return v + 1 + ImageWords(v + 1); }
inline Word* RatNum(Word* v) { return v + 1; }
inline Word* RatDen(Word* v) { return v + 1 + ImageWords(v + 1); }
inline Word* CplxRe(Word* v) { return v + 1; }
inline Word* CplxIm(Word* v) { return v + 1 + ImageWords(v + 1); }

inline bool IsInt(const Word* v) { return KindOf(v) == kKindInt; }
inline bool IsReal(const Word* v) { return KindOf(v) == kKindReal; }
inline bool IsRational(const Word* v) { return KindOf(v) == kKindRational; }
inline bool IsComplex(const Word* v) { return KindOf(v) == kKindComplex; }
// Integer, real, rational or complex (zero included).
inline bool IsNumeric(const Word* v) {
  Word k = KindOf(v);
  return k == kKindInt || k == kKindReal || k == kKindRational || k == kKindComplex;
}
// Flips the sign of a nonzero integer or real (zero has no sign).
inline void FlipSign(Word* v) {
  if (v[0]) v[0] ^= kSignBit;
}

// Kind conversions. Destinations are slot-sized; a part may be the destination
// itself where stated.
// Integer to real at `point`: the words move up by `point`; zero stays 0;
// more than 540 words raises TooLarge. A real is left alone.
void IntToReal(Word* v);
// Real to integer: drops the `point` fraction words (truncation toward zero).
void RealToInt(Word* v);
// dst := num/den (den >= 2 positive and coprime with num); den 1 gives num
// alone and num 0 gives 0. num may be dst itself; den must lie elsewhere.
void MakeRational(Word* dst, const Word* num, const Word* den);
// dst := re + im*#i (parts integers or reals); im 0 gives re alone. re may be
// dst itself; im must lie elsewhere.
void MakeComplex(Word* dst, const Word* re, const Word* im);
// v := v*#i for an integer or real v (0 stays 0).
void MakeImaginary(Word* v);

// Small constructors (the image must have room for the payload).
void SetInt(Word* v, int64_t x);
void SetUInt(Word* v, uint64_t x);
void SetString(Word* v, std::string_view bytes);  // raises TooLarge over 1,080 bytes
// True and the value when v is an integer that fits; false otherwise.
bool GetInt64(const Word* v, int64_t& out);

// ---- CalcStack ---------------------------------------------------------------
namespace calc {

inline Word* RemainderCell() { return DSW(memmap::kRemainderCell); }
inline uint16_t StackFloor() { return Num().calc_floor; }
// The program text now ends at text_end (the text calls this whenever it moves).
inline void SetFloor(uint16_t text_end) { Num().calc_floor = uint16_t(text_end + memmap::kValueSlotBytes); }
inline Word* Top() { return DSW(Num().calc_top); }
// depth 0 is the top, 1 the entry pushed before it (one slot higher).
inline Word* At(int depth) { return DSW(uint16_t(Num().calc_top + depth * memmap::kValueSlotBytes)); }
inline int Depth() { return (memmap::kRemainderCell - Num().calc_top) / memmap::kValueSlotBytes; }
inline bool Empty() { return Num().calc_top == memmap::kRemainderCell; }

inline Word* Push() {
  uint32_t t = uint32_t(Num().calc_top) - memmap::kValueSlotBytes;
  if (t < StackFloor()) Raise(Msg::CalcStackFull);
  Num().calc_top = uint16_t(t);
  return DSW(Num().calc_top);
}
inline void Pop() {
  if (Num().calc_top >= memmap::kRemainderCell) Raise(Msg::Unknown);
  Num().calc_top = uint16_t(Num().calc_top + memmap::kValueSlotBytes);
}
// k scratch slots below the top without moving it; returns the i-th (1-based).
inline Word* Scratch(int i) {
  uint32_t t = uint32_t(Num().calc_top) - uint32_t(i) * memmap::kValueSlotBytes;
  if (t < StackFloor() || t > 0xFFFF) Raise(Msg::CalcStackFull);
  return DSW(uint16_t(t));
}
inline void Reset() { Num().calc_top = memmap::kRemainderCell; }
// The top moves to `top`: back to where a caller saved it, or where the
// evaluator's register stack ends.
inline void SetTop(uint16_t top) { Num().calc_top = top; }
// Drops every entry pushed after the one whose header is at `top`.
inline void PopTo(uint16_t top) {
  if (Num().calc_top < top) Num().calc_top = top;
}

// k scratch slots below the current top, reserved by moving the top down
// while the frame lives: routines called meanwhile (and hooks) take their own
// scratch below it. The top is restored on every exit, errors included.
// Raises CalcStackFull when the lowest slot would lie below the StackFloor.
class Frame {
 public:
  explicit Frame(int k) : saved_(Num().calc_top) {
    int32_t t = int32_t(saved_) - k * int32_t(memmap::kValueSlotBytes);
    if (t < int32_t(StackFloor())) Raise(Msg::CalcStackFull);
    Num().calc_top = uint16_t(t);
  }
  ~Frame() { Num().calc_top = saved_; }
  Frame(const Frame&) = delete;
  Frame& operator=(const Frame&) = delete;
  // The i-th slot below the saved top, 1-based.
  Word* operator[](int i) const { return DSW(uint16_t(saved_ - i * memmap::kValueSlotBytes)); }

 private:
  uint16_t saved_;
};

}  // namespace calc

// ---- Settings ------------------------------------------------------------------
namespace num {

// `point`: fraction words of every real; `word`: the largest N of a plain
// long variable. Callers lay the variables out anew where that matters.
inline void SetPoint(uint16_t words) { Num().point = words; }
inline void SetWord(uint16_t words) { Num().word = words; }
// What a fresh start and a loaded program begin with: word 540, point 4.
inline void DefaultPrecision() {
  Num().word = 540;
  Num().point = 4;
}

}  // namespace num
}  // namespace kx
