// The general evaluation of `S = S + e` copies S onto the CalcStack, appends
// e there and copies the result back. Here S's slot gets the same images at
// the same moments (S before e runs, S+e after), but the variable only has
// e's bytes appended, and the evaluator's operator machinery is skipped.
#include "vars/string_append.h"

#include <array>
#include <cstring>
#include <span>

#include "eval/eval.h"
#include "num/arith.h"
#include "num/value.h"
#include "text/tokens.h"
#include "vars/vars.h"

namespace kx::vars {
namespace {

using Opens = std::array<bool, 256>;
Opens OpensBracket(std::span<const text::Keyword> table) {
  Opens o{};
  for (const text::Keyword& k : table) {
    size_t n = std::strlen(k.spelling);
    if (n && k.spelling[n - 1] == '(') o[k.code] = true;
  }
  return o;
}

// The length of an item an argument list may hold here (a literal, a simple
// variable, a bracket, a comma, a binary operator), or 0 for any other.
int PlainItemLength(const uint8_t* p) {
  switch (p[0]) {
    case tok::kComma: case '(': case tok::kNumZero:
    case tok::kPlus: case tok::kMinus: case tok::kTimes: case tok::kDivide: case tok::kMod:
    case tok::kIntDiv: case tok::kRatDiv: case tok::kPower: case tok::kEqual: case tok::kNe:
    case tok::kGt: case tok::kGe: case tok::kLt: case tok::kLe: case tok::kOr: case tok::kAnd:
      return 1;
    case tok::kNumShort: return 3;
    case tok::kNumLong: return 3 + 2 * ((p[1] | p[2] << 8) & kLenMask);
    case tok::kVarShort: case tok::kVarLong: case tok::kVarFull: return 2 + p[1];
    case tok::kQuote: {
      const void* q = std::memchr(p + 1, tok::kQuote, 256);
      return q ? int(static_cast<const uint8_t*>(q) - p) + 1 : 0;
    }
    default: return 0;
  }
}

// Behind the one operand at p when it is a string literal, a simple
// variable or a built-in function whose arguments hold plain items only
// (nothing there can change a variable); 0 otherwise.
uint16_t OperandEnd(uint16_t p) {
  const uint8_t* s = DS(p);
  switch (s[0]) {
    case tok::kQuote:
    case tok::kVarLong:
    case tok::kVarFull: {
      int n = PlainItemLength(s);
      return n ? uint16_t(p + n) : 0;
    }
    case tok::kPrefixC:
    case tok::kPrefixD: {
      static const Opens c = OpensBracket(text::TableC()), d = OpensBracket(text::TableD());
      if (!(s[0] == tok::kPrefixC ? c : d)[s[1]]) return uint16_t(p + 2);
      int depth = 0;
      for (int i = 2; i < 256;) {
        if (s[i] == ')') {
          if (depth == 0) return uint16_t(p + i + 1);
          --depth;
          ++i;
          continue;
        }
        if (s[i] == '(') ++depth;
        int n = PlainItemLength(s + i);
        if (!n) return 0;
        i += n;
      }
      return 0;
    }
    default: return 0;
  }
}

// OperandEnd by position, kept with the bytes it read (the operand and the
// byte behind it): a use whose bytes match has the same end. Host memory,
// never part of the image; a changed text simply fails the match.
struct Scan {
  uint16_t at = 0;
  uint8_t n = 0;  // 0: empty
  uint8_t bytes[32];
};
Scan g_scans[16];

uint16_t CachedOperandEnd(uint16_t p) {
  Scan& c = g_scans[(p ^ (p >> 4)) & 15];
  if (c.n && c.at == p && std::memcmp(c.bytes, DS(p), c.n) == 0) return uint16_t(p + c.n - 1);
  uint16_t end = OperandEnd(p);
  int n = end - p + 1;
  if (end && n <= int(sizeof c.bytes)) {
    c.at = p;
    c.n = uint8_t(n);
    std::memcpy(c.bytes, DS(p), size_t(n));
  }
  return end;
}

// A string image CheckImage passes without its slow path.
bool PlainString(const Word* v) {
  Word h = v[0];
  int n = h & kLenMask;
  return (h & kKindMask) == kKindString && (n > 0 || !(h & kSignBit)) && n <= kMaxWords;
}

// Appends the bytes of string b behind the la bytes of the string at a.
void AppendBytes(Word* a, int la, const Word* b, int lb) {
  uint8_t* bytes = reinterpret_cast<uint8_t*>(a + 1);
  std::memmove(bytes + la, StringData(b), size_t(lb));
  int l = la + lb, n = (l + 1) / 2;
  if (l & 1) bytes[l] = 0;
  a[0] = Word(kKindString | n | ((l & 1) ? kSignBit : 0));
}

}  // namespace

bool AppendString(uint32_t lin, uint8_t kind) {
  Word* var = Linear(lin);
  if (!PlainString(var) || !fast_string_append || !eval::fast_expressions) return false;
  uint16_t at = PP();
  const uint8_t* p = DS(at);
  if (p[0] != kind || ParaLinear(SlotWord(Word(p[2] | p[3] << 8))) != lin) return false;
  uint16_t plus = uint16_t(at + 2 + p[1]);
  if (*DS(plus) != tok::kPlus) return false;
  uint16_t e = uint16_t(plus + 1);
  uint16_t end = CachedOperandEnd(e);
  if (!end || (*DS(end) != tok::kEol && *DS(end) != tok::kColon)) return false;
  // The general evaluation holds S and e at once, and nests one level.
  if (int32_t(g.num.calc_top) - 2 * int32_t(memmap::kValueSlotBytes) < int32_t(calc::StackFloor()) ||
      eval::NestingFull())
    return false;
  const uint16_t top = g.num.calc_top;
  Word* slot = calc::Push();
  CopyValue(slot, var);
  PP() = e;
  eval::NestedPrimary();
  const Word* v = calc::Top();
  int la = StringBytes(slot), lb = 0;
  bool plain = KindOf(v) == kKindString && (lb = StringBytes(v), la + lb <= kMaxStringBytes);
  if (plain) {
    AppendBytes(slot, la, v, lb);
    calc::Pop();
  } else {
    arith::Binary(tok::kPlus);  // raises as the general addition does
  }
  if (kind == tok::kVarLong && Len(slot) > g.num.word) Raise(Msg::TooLarge);
  if (plain) {
    AppendBytes(var, la, v, lb);
  } else {
    CopyValue(var, slot);
  }
  calc::SetTop(top);
  return true;
}

}  // namespace kx::vars
