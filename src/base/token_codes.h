// Named token codes and per-code data, generated from base/tokens.def.
//
// Depends on nothing, so that every layer can use it (the number layer names
// its operators with these codes). One enum per table; tables I, A and B share the one-byte code space, C and D
// are the codes behind their prefix bytes.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

namespace kx::tok {

// KX_SAME(x, y, ...) expands to the rest when the table letters x and y agree.
#define KX_SAME(x, y, ...) KX_SAME_##x##y(__VA_ARGS__)
#define KX_SAME_II(...) __VA_ARGS__
#define KX_SAME_IA(...)
#define KX_SAME_IB(...)
#define KX_SAME_IC(...)
#define KX_SAME_ID(...)
#define KX_SAME_AI(...)
#define KX_SAME_AA(...) __VA_ARGS__
#define KX_SAME_AB(...)
#define KX_SAME_AC(...)
#define KX_SAME_AD(...)
#define KX_SAME_BI(...)
#define KX_SAME_BA(...)
#define KX_SAME_BB(...) __VA_ARGS__
#define KX_SAME_BC(...)
#define KX_SAME_BD(...)
#define KX_SAME_CI(...)
#define KX_SAME_CA(...)
#define KX_SAME_CB(...)
#define KX_SAME_CC(...) __VA_ARGS__
#define KX_SAME_CD(...)
#define KX_SAME_DI(...)
#define KX_SAME_DA(...)
#define KX_SAME_DB(...)
#define KX_SAME_DC(...)
#define KX_SAME_DD(...) __VA_ARGS__

// First bytes of items that are no keyword, and the codes without spelling.
enum Item : uint8_t {
#define KX_TOKEN(t, name, code, ...) KX_SAME(t, I, name = code, )
#include "base/tokens.def"
#undef KX_TOKEN
  kVarFirst = kVarShort,  // variable references kVarFirst..kVarLast
  kVarLast = kArrayFull,
  // Operator range kOperatorFirst..kNumZero-1 (`or` and `and` stand below it);
  // a code there without a row has no operation.
  kOperatorFirst = 0xD0,
};
enum A : uint8_t {
#define KX_TOKEN(t, name, code, ...) KX_SAME(t, A, name = code, )
#include "base/tokens.def"
#undef KX_TOKEN
};
enum B : uint8_t {
#define KX_TOKEN(t, name, code, ...) KX_SAME(t, B, name = code, )
#include "base/tokens.def"
#undef KX_TOKEN
};
// Table C codes (behind kPrefixC).
enum C : uint8_t {
#define KX_TOKEN(t, name, code, ...) KX_SAME(t, C, name = code, )
#include "base/tokens.def"
#undef KX_TOKEN
};
// Table D codes (behind kPrefixD).
enum D : uint8_t {
#define KX_TOKEN(t, name, code, ...) KX_SAME(t, D, name = code, )
#include "base/tokens.def"
#undef KX_TOKEN
};

// Length class of a stored item, by its first byte (for C and D: by the code
// behind the prefix).
enum class ItemClass : uint8_t {
  kOne,      // the byte alone
  kString,   // up to and including the closing quote
  kVar,      // kind, n, n name bytes
  kPrefixC,  // prefix and code; the code's class decides
  kPair,     // prefix and code
  kBrace,    // prefix, code and a SkipLink (`and{`, `or{`)
  kShort,    // the byte and one word
  kLong,     // the byte, a ValueHeader and N words
  kLabel,    // 0xF5/0xF6, n, n name bytes, two cache bytes
  kLinked,   // the code and a SkipLink
  kElseif,   // 0xAF, link, 0xB0, link
  kRem,      // the code, a SkipLink and raw text up to the 0x0D
  kBad,      // never begins an item
};

// Bytes of an item of a fixed-length class (kLinked and kRem: the code and its
// SkipLink; the raw text behind `rem` is no item); 0 for the classes whose own
// bytes give the length (kPrefixC: the class of the code behind it), and for
// kBad.
constexpr unsigned FixedBytes(ItemClass c) {
  switch (c) {
    case ItemClass::kOne: return 1;
    case ItemClass::kPair: return 2;
    case ItemClass::kBrace: return 4;
    case ItemClass::kShort: case ItemClass::kLinked: case ItemClass::kRem: return 3;
    case ItemClass::kElseif: return 6;
    default: return 0;
  }
}
// Bytes of a variable reference and of a label with an n-byte name, and of a
// long literal of n words.
constexpr unsigned VarBytes(unsigned n) { return 2 + n; }
constexpr unsigned LabelBytes(unsigned n) { return 4 + n; }
constexpr unsigned LongBytes(unsigned n) { return 3 + 2 * n; }

// The lister's blanks around a keyword (its special cases aside).
namespace spacing {
enum : uint8_t {
  kNone = 0,
  kLead = 1,         // the leading-blank rule
  kTrail = 2,        // one blank behind the spelling
  kWord = 3,         // both
  kCommaBlank = 4,   // one more blank when "," follows
  kWordComma = 7,
  kSep = 8,          // a separator: one blank before it is taken away
};
}  // namespace spacing

struct Info {
  ItemClass len;
  uint8_t blanks;  // spacing:: flags
  uint8_t prec;   // binding group of an operator, 0 for none
  bool defined;   // the code has a row in the token table
};

namespace detail {

struct Row {
  char table;
  uint8_t code;
  ItemClass len;
  uint8_t blanks;
  uint8_t prec;
};

inline constexpr Row kRows[] = {
#define KX_TOKEN(t, name, code, len, blanks, prec, ...) {#t[0], code, ItemClass::len, spacing::blanks, prec},
#include "base/tokens.def"
#undef KX_TOKEN
};

// `which` is '1' for the one-byte codes (tables I, A, B), 'C' or 'D'.
constexpr std::array<Info, 256> MakeInfo(char which) {
  std::array<Info, 256> a{};
  for (int c = 0; c < 256; ++c) {
    if (which == 'C') {
      a[c] = {ItemClass::kPair, uint8_t(c < 0xB0 ? spacing::kWord : spacing::kNone), 0, false};
    } else if (which == 'D') {
      a[c] = {ItemClass::kPair, uint8_t(c < 0xC0 ? spacing::kWord : spacing::kNone), 0, false};
    } else if (c < 0x80) {
      a[c] = {ItemClass::kOne, spacing::kNone, 0, false};
    } else if (c >= 0xF0) {
      a[c] = {ItemClass::kBad, spacing::kNone, 0, false};
    } else {
      // A code of the token range without a row is listed by the rules of
      // its range: keywords below 0xD1, operators above.
      a[c] = {ItemClass::kOne, uint8_t(c >= 0xD1 ? spacing::kNone : c >= 0xC0 && c <= 0xC4 ? spacing::kLead : spacing::kWord), 0, false};
    }
  }
  for (const Row& r : kRows) {
    const bool one_byte = r.table == 'I' || r.table == 'A' || r.table == 'B';
    if (which == '1' ? one_byte : r.table == which) a[r.code] = {r.len, r.blanks, r.prec, true};
  }
  return a;
}

}  // namespace detail

inline constexpr std::array<Info, 256> kOneByte = detail::MakeInfo('1');
inline constexpr std::array<Info, 256> kTableC = detail::MakeInfo('C');
inline constexpr std::array<Info, 256> kTableD = detail::MakeInfo('D');

// Tokens that end a statement: the line end, `:`, `else`, `endif`, `elseif`.
constexpr bool EndsStatement(uint8_t t) {
  return t == kEol || t == kColon || t == kElse || t == kEndif || t == kElseif;
}

// Binding group of a one-byte operator code (1 `or` .. 7 `^`), 0 for a code
// that is no operator.
constexpr uint8_t Precedence(uint8_t code) { return kOneByte[code].prec; }

}  // namespace kx::tok
