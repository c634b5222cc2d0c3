// Operator-precedence evaluation straight from the tokenized text. Every
// Expr/Bracketed call keeps its own OperatorStack, whose bottom is the marker
// (0 for a full expression, 1 for a bracketed one).
#include "eval/eval.h"

#include <cstring>

#include "num/arith.h"
#include "num/convert.h"
#include "vars/vars.h"

namespace kx {

void Expect(uint8_t tok) {
  if (!Accept(tok)) Raise(Msg::Syntax);
}

namespace eval {
namespace {

Builtin g_fn_c[256];
Builtin g_fn_d[256];

constexpr int kOpStack = 24;

inline bool IsOperatorToken(uint8_t t) { return t == 0xBE || t == 0xC5 || (t >= 0xD0 && t < 0xF0); }

inline void SetSmall(Word* v, int64_t x) {
  if (x == 0) {
    v[0] = 0;
    return;
  }
  Word sign = x < 0 ? kSignBit : 0;
  uint64_t m = x < 0 ? uint64_t(-x) : uint64_t(x);
  v[1] = Word(m);
  if (m >> 16) {
    v[2] = Word(m >> 16);
    v[0] = Word(sign | 2);
  } else {
    v[0] = Word(sign | 1);
  }
}

inline void SetTruth(Word* v, bool t) {
  v[0] = t;
  v[1] = 1;
}

// A numeric literal may be followed by "." and a fraction literal, and by #i.
void NumberSuffix() {
  if (PeekTok() == 0x2E) {
    Advance();
    const uint8_t* p = DS(PP());
    Word* f = calc::Push();
    if (p[0] == 0xF1) {
      Word w = Word(p[1] | p[2] << 8);
      f[0] = w ? 1 : 0;
      f[1] = w;
      Advance(3);
    } else if (p[0] == 0xF2) {
      int n = (p[1] | p[2] << 8) & kLenMask;
      std::memcpy(f, p + 1, size_t(n + 1) * 2);
      Advance(3 + 2 * n);
    } else if (p[0] == 0xF0) {
      f[0] = 0;
      Advance();
    } else {
      Raise(Msg::Syntax);
    }
    convert::ApplyFraction(calc::At(1), f);
    calc::Pop();
  }
  if (PeekTok() == 0x9E) {
    Advance();
    Word* v = calc::Top();
    if (IsZero(v)) return;
    int n = ImageWords(v);
    if (1 + n > kMaxWords) Raise(Msg::TooLarge);
    std::memmove(v + 2, v, size_t(n) * 2);
    v[1] = 0;
    v[0] = Word(kKindComplex | (1 + n));
  }
}

void StringLiteral() {
  const uint8_t* start = DS(uint16_t(PP() + 1));
  const void* q = std::memchr(start, 0x22, 0x10000 - PP() - 1);
  if (!q) Raise(Msg::Syntax);
  size_t len = size_t(static_cast<const uint8_t*>(q) - start);
  if (len > size_t(kMaxStringBytes)) Raise(Msg::TooLarge);
  Word* v = calc::Push();
  size_t words = (len + 1) / 2;
  v[0] = Word(kKindString | words | (len & 1 ? kSignBit : 0));
  if (words) v[words] = 0;
  std::memcpy(v + 1, start, len);
  Advance(int(len) + 2);
}

void PolyVariable() {
  Advance(PeekTok(1) == 'X' ? 2 : 1);
  Word m = current_modulus ? current_modulus() : 0;
  Word* v = calc::Push();
  if (m == 0) {
    const Word img[] = {0x0C04, 2, 0, 1, 1};
    std::memcpy(v, img, sizeof img);
  } else {
    const Word img[] = {0x1803, m, 0, 1};
    std::memcpy(v, img, sizeof img);
  }
}

void CallBuiltin(Builtin* table) {
  uint8_t code = PeekTok(1);
  Builtin fn = table[code];
  if (!fn) Raise(Msg::Syntax);
  Advance(2);
  fn();
}

// Relation results: ordering codes 4 (less), 2 (greater), 1 (equal) that mean true.
inline bool OrderTrue(uint8_t tok, int code) {
  static constexpr uint8_t kTrue[4] = {2, 3, 4, 5};  // > >= < <=
  return (code & kTrue[tok - 0xD2]) != 0;
}

// One-word integers (and zero) on both sides: no kernel call, no scratch.
inline bool SmallPair(const Word* a, const Word* b) { return ((a[0] | b[0]) & 0x7FFE) == 0; }
inline int64_t SmallOf(const Word* v) { return v[0] == 0 ? 0 : (v[0] & kSignBit) ? -int64_t(v[1]) : int64_t(v[1]); }

bool ApplySmall(uint8_t tok, Word* a, const Word* b) {
  int64_t x = SmallOf(a), y = SmallOf(b);
  switch (tok) {
    case 0xDD: SetSmall(a, x + y); return true;
    case 0xDE: SetSmall(a, x - y); return true;
    case 0xE5: SetSmall(a, x * y); return true;
    case 0xE7:
    case 0xE8: {
      if (y == 0) return false;
      int64_t ay = y < 0 ? -y : y;
      int64_t r = x % ay;
      if (r < 0) r += ay;
      SetSmall(calc::RemainderCell(), r);
      SetSmall(a, tok == 0xE7 ? r : (x - r) / y);
      return true;
    }
    case 0xD1: SetTruth(a, x == y); return true;
    case 0xD6: SetTruth(a, x != y); return true;
    case 0xD2: SetTruth(a, x > y); return true;
    case 0xD3: SetTruth(a, x >= y); return true;
    case 0xD4: SetTruth(a, x < y); return true;
    case 0xD5: SetTruth(a, x <= y); return true;
    default: return false;
  }
}

inline void Reduce(uint8_t op) {
  if (op == 0xDC) arith::Neg(calc::Top());
  else ApplyOperator(op);
}

// The common operands inline; everything else through Primary().
inline void Operand() {
  const uint8_t* p = DS(PP());
  switch (p[0]) {
    case 0xF1: {
      if (p[3] == 0x2E || p[3] == 0x9E) break;
      Word w = Word(p[1] | p[2] << 8);
      Word* v = calc::Push();
      v[0] = w ? 1 : 0;
      v[1] = w;
      PP() = uint16_t(PP() + 3);
      return;
    }
    case 0x81: {
      Word s = vars::SlotWord(Word(p[2] | p[3] << 8));
      Word* v = calc::Push();
      v[0] = s ? Word((s & kSignBit) | 1) : 0;
      v[1] = Word(s & 0x7FFF);
      PP() = uint16_t(PP() + 2 + p[1]);
      return;
    }
    case 0x83:
    case 0x85: {
      const Word* src = vars::Linear(vars::CheckedLinear(vars::ParaLinear(vars::SlotWord(Word(p[2] | p[3] << 8)))));
      CopyValue(calc::Push(), src);
      PP() = uint16_t(PP() + 2 + p[1]);
      return;
    }
    default: break;
  }
  Primary();
}

template <bool kBracketed>
void Parse() {
  uint8_t ops[kOpStack];
  int sp = 0;
  ops[0] = kBracketed ? 1 : 0;
  for (;;) {
    // Operand position: unary signs, then one operand.
    for (;;) {
      uint8_t t = PeekTok();
      if (t == 0xDD) {
        Advance();
        continue;
      }
      if (t == 0xDE) {
        uint8_t top = ops[sp];
        if (!(top <= 1 || top == 0xBE || top == 0xC5 || (top >= 0xD1 && top <= 0xD6))) Raise(Msg::Syntax);
        Advance();
        ops[++sp] = 0xDC;
        continue;
      }
      break;
    }
    Operand();
    // Operator position.
    uint8_t t = PeekTok();
    if (!IsOperatorToken(t)) {
      if (kBracketed ? t != ')' : t >= 0xF0) Raise(Msg::Syntax);
      while (sp > 0) Reduce(ops[sp--]);
      if (kBracketed) Advance();
      return;
    }
    while (int(t) - 6 < int(ops[sp])) Reduce(ops[sp--]);
    if (sp + 1 >= kOpStack) Raise(Msg::CalcStackFull);
    ops[++sp] = t;
    Advance();
  }
}

}  // namespace

void Primary() {
  const uint8_t* p = DS(PP());
  switch (p[0]) {
    case 0xF0:
      calc::Push()[0] = 0;
      Advance();
      NumberSuffix();
      return;
    case 0xF1: {
      Word w = Word(p[1] | p[2] << 8);
      Word* v = calc::Push();
      v[0] = w ? 1 : 0;
      v[1] = w;
      Advance(3);
      if (PeekTok() == 0x2E || PeekTok() == 0x9E) NumberSuffix();
      return;
    }
    case 0xF2: {
      int n = (p[1] | p[2] << 8) & kLenMask;
      Word* v = calc::Push();
      std::memcpy(v, p + 1, size_t(n + 1) * 2);
      v[0] = Word(n);
      Normalize(v);
      Advance(3 + 2 * n);
      NumberSuffix();
      return;
    }
    case 0xBB: {
      if (p[1] != 0xF2) Raise(Msg::Syntax);
      int n = (p[2] | p[3] << 8) & kLenMask;
      Word* v = calc::Push();
      std::memcpy(v, p + 2, size_t(n + 1) * 2);
      v[0] = Word(n);
      Normalize(v);
      Advance(4 + 2 * n);
      if (PeekTok() == 0x9E) NumberSuffix();
      return;
    }
    case 0x9E: {
      Word* v = calc::Push();
      v[0] = 0x2003;
      v[1] = 0;
      v[2] = 1;
      v[3] = 1;
      Advance();
      return;
    }
    case 0x22: StringLiteral(); return;
    case 0x5F: PolyVariable(); return;
    case '(':
      Advance();
      Parse<true>();
      return;
    case 0x81: {
      Word s = vars::SlotWord(Word(p[2] | p[3] << 8));
      Word* v = calc::Push();
      if (s == 0) {
        v[0] = 0;
      } else {
        v[0] = Word((s & kSignBit) | 1);
        v[1] = Word(s & 0x7FFF);
      }
      Advance(2 + p[1]);
      return;
    }
    case 0x83:
    case 0x85: {
      const Word* src = vars::Linear(vars::CheckedLinear(vars::ParaLinear(vars::SlotWord(Word(p[2] | p[3] << 8)))));
      CopyValue(calc::Push(), src);
      Advance(2 + p[1]);
      return;
    }
    case 0x82:
    case 0x84:
    case 0x86: {
      Advance();
      vars::Load(vars::ParseRefAfter(p[0]));
      return;
    }
    case 0x80: CallBuiltin(g_fn_c); return;
    case 0xB2: CallBuiltin(g_fn_d); return;
    case 0xB3:
      if (!fn_call) Raise(Msg::Syntax);
      Advance();
      fn_call();
      return;
    case 0xA3:
      Advance();
      CopyValue(calc::Push(), calc::RemainderCell());
      return;
    default:
      Raise(p[0] < 0x80 ? Msg::BadParameter : Msg::Syntax);
  }
}

void Expr() { Parse<false>(); }
void Bracketed() { Parse<true>(); }

void ApplyOperator(uint8_t tok) {
  Word* b = calc::Top();
  Word* a = calc::At(1);
  if (SmallPair(a, b) && ApplySmall(tok, a, b)) {
    calc::Pop();
    return;
  }
  switch (tok) {
    case 0xDD: arith::Add(); return;
    case 0xDE: arith::Sub(); return;
    case 0xE5: arith::Mul(); return;
    case 0xE6: arith::Div(); return;
    case 0xE7: arith::Mod(); return;
    case 0xE8: arith::IntDiv(); return;
    case 0xE9: arith::RatDiv(); return;
    case 0xEF: arith::Pow(); return;
    case 0xBE: SetTruth(a, !IsZero(a) || !IsZero(b)); break;
    case 0xC5: SetTruth(a, !IsZero(a) && !IsZero(b)); break;
    case 0xD1: SetTruth(a, arith::Equal(a, b)); break;
    case 0xD6: SetTruth(a, !arith::Equal(a, b)); break;
    case 0xD2:
    case 0xD3:
    case 0xD4:
    case 0xD5: SetTruth(a, OrderTrue(tok, arith::Order(a, b))); break;
    default: Raise(Msg::Syntax);
  }
  calc::Pop();
}

bool IntValue(const Word* v, int64_t& out) {
  if (KindOf(v) != kKindInt || Len(v) > 3) return false;
  int64_t m = 0;
  for (int i = Len(v); i >= 1; --i) m = (m << 16) | v[i];
  out = IsNeg(v) ? -m : m;
  return true;
}

Word BracketedWord(bool& ok) {
  Bracketed();
  const Word* v = calc::Top();
  ok = v[0] == 0 || v[0] == 1;
  return ok && v[0] ? v[1] : 0;
}

Word BracketedShort(bool& ok) {
  Bracketed();
  const Word* v = calc::Top();
  if (v[0] == 0) {
    ok = true;
    return 0;
  }
  ok = (v[0] == 1 || v[0] == 0x8001) && v[1] <= 0x7FFF;
  return ok ? Word((v[0] & kSignBit) | v[1]) : 0;
}

int64_t ExprInt(int64_t lo, int64_t hi) {
  Expr();
  int64_t x;
  if (!IntValue(calc::Top(), x) || x < lo || x > hi) Raise(Msg::BadParameter);
  calc::Pop();
  return x;
}

void RegisterFunction(uint8_t prefix, uint8_t code, Builtin fn) {
  (prefix == 0xB2 ? g_fn_d : g_fn_c)[code] = fn;
}

}  // namespace eval
}  // namespace kx
