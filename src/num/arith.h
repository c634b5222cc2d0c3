// Arithmetic on the CalcStack by kind pair: integers, rationals, reals at
// `point`, complex numbers, and the hand-over of polynomials, strings and
// packed values. Binary operations take the right operand on the top and the
// left one slot above, pop once, and leave the result in the left's slot.
#pragma once
#include <bit>
#include <cstdint>
#include <cstring>

#include "num/value.h"
#include "base/token_codes.h"

namespace kx::arith {

// ---- CalcStack operators (binary operator frame) ----------------------------
void Add();     // +   (also string concatenation and packed appending)
void Sub();     // -
void Mul();     // *
void Div();     // /   real quotient
void RatDiv();  // //  exact quotient
void IntDiv();  // \   quotient; RemainderCell := remainder
void Mod();     // @   remainder; RemainderCell := remainder
void Pow();     // ^
// Any binary operator token above: arithmetic, relations, `and`, `or`. A
// relation or `and`/`or` leaves the truth image (header 1 or 0, word 1 set to
// 1) in the left slot. A token without an operation raises Syntax.
void Binary(uint8_t tok);

// The one reader of small integers: true and the value when v is a
// normalized integer of at most four words below 2^63 in magnitude. v may lie
// anywhere its four words behind the header can be read.
__attribute__((always_inline)) inline bool SmallInt(const Word* v, int64_t& x) {
  static_assert(std::endian::native == std::endian::little);
  // Indexed by length and sign (length * 2 + sign): the words that count and
  // the least magnitude with a nonzero top word; a signed zero has none.
  static constexpr uint64_t kMask[10] = {0, 0, 0xFFFF, 0xFFFF, 0xFFFFFFFF, 0xFFFFFFFF,
                                         0xFFFFFFFFFFFF, 0xFFFFFFFFFFFF, ~uint64_t(0), ~uint64_t(0)};
  static constexpr int64_t kLeast[10] = {0, 1, 1, 1, 1 << 16, 1 << 16, int64_t(1) << 32, int64_t(1) << 32,
                                         int64_t(1) << 48, int64_t(1) << 48};
  Word h = v[0];
  unsigned i = Word(h << 1 | h >> 15);
  if (i > 9) return false;  // not an integer of at most four words
  uint64_t m;
  std::memcpy(&m, v + 1, 8);
  // Signed: a magnitude of 2^63 or more fails as a zero top word does.
  int64_t mag = int64_t(m & kMask[i]);
  if (mag < kLeast[i]) return false;
  int64_t sign = -int64_t(i & 1);
  x = (mag ^ sign) - sign;
  return true;
}
// Its writer: v := x for |x| < 2^63; only the image's own words are written.
__attribute__((always_inline)) inline void SetSmallInt(Word* v, int64_t x) {
  uint64_t m = x < 0 ? -uint64_t(x) : uint64_t(x);
  if (!m) {
    v[0] = 0;
    return;
  }
  int n = (79 - __builtin_clzll(m)) / 16;
  switch (n) {
    case 4: v[4] = Word(m >> 48); [[fallthrough]];
    case 3: v[3] = Word(m >> 32); [[fallthrough]];
    case 2: v[2] = Word(m >> 16); [[fallthrough]];
    default: v[1] = Word(m);
  }
  v[0] = Word((x < 0 ? kSignBit : 0) | n);
}

// ---- The same on images -----------------------------------------------------
// a is a slot-sized image (544 words) that receives the result; b is any
// image that does not overlap a. Neither may lie below the CalcStack top: the
// scratch values are taken from there. Polynomials are not handled here
// (they raise BadParameter); the CalcStack forms hand them to poly_binary.
void Add(Word* a, const Word* b);
void Sub(Word* a, const Word* b);  // a + (-b)
void Mul(Word* a, const Word* b);
void Div(Word* a, const Word* b);
void RatDiv(Word* a, const Word* b);
void IntDiv(Word* a, const Word* b);  // RemainderCell := remainder
void Mod(Word* a, const Word* b);     // RemainderCell := remainder
void Pow(Word* a, const Word* b);
void Neg(Word* v);  // unary minus in place (polynomials through poly_neg)

// Relations: ordering code 4 (a < b), 2 (a > b), 1 (equal); raises
// BadParameter for kinds without an order.
int Order(const Word* a, const Word* b);
// Equality by kind pair; raises BadParameter for a string or packed value
// against another kind and for a polynomial modulo p against a nonzero number.
bool Equal(const Word* a, const Word* b);

// Conversions other subsystems need.
void ToReal(Word* v);  // integer/rational/real -> real at `point` in place

// ---- Hooks filled by other subsystems ---------------------------------------
// Polynomial operands: called with the binary operator frame in place (right
// operand on top, at least one operand a polynomial or polynomial modulo p);
// performs the whole operation including the pop. Without it the operation
// raises "パラメータが不適当です".
using PolyBinary = void (*)(uint8_t tok);
inline PolyBinary poly_binary = nullptr;
// Negation of a polynomial or polynomial modulo p in place (a slot).
using PolyNeg = void (*)(Word* v);
inline PolyNeg poly_neg = nullptr;
// x := exp(y * log(x)) for a nonzero numeric x (a slot) and a real or complex
// y; used by `^` with a complex exponent and with the fraction of a real one.
// Without it those powers raise "パラメータが不適当です".
using PowTranscendental = void (*)(Word* x, const Word* y);
inline PowTranscendental pow_transcendental = nullptr;

}  // namespace kx::arith
