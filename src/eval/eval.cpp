// Operator-precedence evaluation straight from the tokenized text. Every
// Expr/Bracketed call keeps its own OperatorStack, whose bottom is the marker
// (0 for a full expression, 1 for a bracketed one).
#include "eval/eval.h"

#include <bit>
#include <cstring>

#include "num/arith.h"
#include "num/convert.h"
#include "platform/stack.h"
#include "vars/vars.h"

namespace kx {

namespace eval {
namespace {

constexpr FunctionTables kNoFunctions{};
const FunctionTables* g_functions = &kNoFunctions;

constexpr int kOpStack = 24;

inline bool IsOperatorToken(uint8_t t) { return t == 0xBE || t == 0xC5 || (t >= 0xD0 && t < 0xF0); }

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
      if (n > kMaxWords) Raise(Msg::TooLarge);  // only a damaged line has more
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

void CallBuiltin(const Builtin* table) {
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

}  // namespace

// Integers below 2^63 in magnitude (at most four words) on both sides: no
// kernel call, no scratch. The result is written as a normalized image of at
// most eight words; zero is always header 0.
namespace fast {

inline bool Fits(const Word* v) {
  Word h = v[0] & 0x7FFF;
  return h <= 3 || (h == 4 && v[4] < 0x8000);
}

inline int64_t Get(const Word* v) {
  uint64_t m = 0;
  switch (v[0] & 7) {
    case 4: m = uint64_t(v[4]) << 48; [[fallthrough]];
    case 3: m |= uint64_t(v[3]) << 32; [[fallthrough]];
    case 2: m |= uint64_t(v[2]) << 16; [[fallthrough]];
    case 1: m |= v[1]; break;
    default: break;
  }
  return (v[0] & kSignBit) ? -int64_t(m) : int64_t(m);
}

// v := the integer with magnitude hi:lo (below 2^128) and the given sign;
// only the image's own words are written.
inline void SetMag(Word* v, bool neg, uint64_t lo, uint64_t hi) {
  int n;
  if (hi) {
    n = 4 + (79 - __builtin_clzll(hi)) / 16;
    switch (n) {
      case 8: v[8] = Word(hi >> 48); [[fallthrough]];
      case 7: v[7] = Word(hi >> 32); [[fallthrough]];
      case 6: v[6] = Word(hi >> 16); [[fallthrough]];
      default: v[5] = Word(hi);
    }
    v[4] = Word(lo >> 48);
    v[3] = Word(lo >> 32);
    v[2] = Word(lo >> 16);
    v[1] = Word(lo);
  } else if (lo) {
    n = (79 - __builtin_clzll(lo)) / 16;
    switch (n) {
      case 4: v[4] = Word(lo >> 48); [[fallthrough]];
      case 3: v[3] = Word(lo >> 32); [[fallthrough]];
      case 2: v[2] = Word(lo >> 16); [[fallthrough]];
      default: v[1] = Word(lo);
    }
  } else {
    v[0] = 0;
    return;
  }
  v[0] = Word((neg ? kSignBit : 0) | n);
}

inline void Set64(Word* v, int64_t x) { SetMag(v, x < 0, x < 0 ? -uint64_t(x) : uint64_t(x), 0); }

// x + y for |x|, |y| < 2^63: the magnitude fits 64 bits.
inline void SetSum(Word* v, int64_t x, int64_t y) {
  __int128 r = __int128(x) + y;
  bool neg = r < 0;
  SetMag(v, neg, uint64_t(neg ? -r : r), 0);
}

inline void SetProduct(Word* v, int64_t x, int64_t y) {
  bool neg = (x < 0) != (y < 0);
  unsigned __int128 m = static_cast<unsigned __int128>(x < 0 ? -uint64_t(x) : uint64_t(x)) *
                        (y < 0 ? -uint64_t(y) : uint64_t(y));
  SetMag(v, neg, uint64_t(m), uint64_t(m >> 64));
}

// Applies tok to a and b when both fit and the operator has a fast form;
// false leaves both untouched for the general path.
inline bool Apply(uint8_t tok, Word* a, const Word* b) {
  if (!Fits(a) || !Fits(b)) return false;
  int64_t x = Get(a), y = Get(b);
  switch (tok) {
    case 0xDD: SetSum(a, x, y); return true;
    case 0xDE: SetSum(a, x, -y); return true;
    case 0xE5: SetProduct(a, x, y); return true;
    case 0xE7:
    case 0xE8: {
      if (y == 0) return false;
      int64_t ay = y < 0 ? -y : y;
      int64_t q = x / ay, r = x % ay;
      if (r < 0) {
        r += ay;
        --q;
      }
      Set64(calc::RemainderCell(), r);
      Set64(a, tok == 0xE7 ? r : (y < 0 ? -q : q));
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

// A whole expression of simple variables, word literals and the operators
// Apply handles, in registers: only the result's slot is written (the
// operands' slots are free space once the expression is done).
//
// The expression is translated once into postfix items, cached by its text
// position together with a copy of its token bytes: a use whose bytes differ
// (an edited or poked text, another direct-mode line, another binding)
// translates again. Values are read when the items run.
enum Code : uint8_t { kLit, kShort, kLong, kNeg, kAdd, kSub, kMul, kMod, kIntDiv, kOr, kAnd, kEq, kNe, kGt, kGe, kLt, kLe };
// A binary operator takes its right operand from the stack (kFromStack) or,
// fused with the operand item that preceded it, straight from the item.
enum Source : uint8_t { kFromStack, kFromLit, kFromShort, kFromLong };
struct Item {
  Code what;
  Source src = kFromStack;
  uint8_t op = 0;  // Dispatch(what, src)
  uint16_t entry;  // variables: the ValueSlotWord offset
  int64_t lit;
};
// The dispatch code of an item: operands and kNeg by their code, binary
// operators by operator and operand source together.
constexpr int Dispatch(Code what, Source src) { return what <= kNeg ? what : kNeg + 1 + (what - kAdd) * 4 + src; }
// The code of an operator token; kLit for one without a fast form.
inline Code OpCode(uint8_t tok) {
  switch (tok) {
    case 0xDC: return kNeg;
    case 0xDD: return kAdd;
    case 0xDE: return kSub;
    case 0xE5: return kMul;
    case 0xE7: return kMod;
    case 0xE8: return kIntDiv;
    case 0xBE: return kOr;
    case 0xC5: return kAnd;
    case 0xD1: return kEq;
    case 0xD6: return kNe;
    case 0xD2: return kGt;
    case 0xD3: return kGe;
    case 0xD4: return kLt;
    case 0xD5: return kLe;
    default: return kLit;
  }
}
constexpr int kMaxItems = 24, kMaxBytes = 48;
struct Compiled {
  uint16_t pp = 0;
  uint8_t nbytes = 0;  // 0: empty entry
  uint8_t nitems = 0;  // 0: the general parse must do it
  uint8_t depth = 0;
  bool lone = false;  // a lone variable or word literal
  bool truth = false;  // the result is a relation's image (word 1 is 1)
  uint16_t end = 0;
  uint64_t mask[2] = {};  // the bytes of the first two 8-byte groups that count
  uint8_t bytes[kMaxBytes + 8];  // room for whole 8-byte groups
  Item items[kMaxItems];
};
// Constant-initialised: the cache starts as zero pages, untouched by start-up.
constinit Compiled g_cache[256] = {};

inline void SetBytes(Compiled& c, const uint8_t* p, int n) {
  c.nbytes = uint8_t(n);
  std::memcpy(c.bytes, p, size_t(n));
  for (int g = 0; g < 2; ++g) {
    int k = n - 8 * g;
    c.mask[g] = k >= 8 ? ~uint64_t(0) : k <= 0 ? 0 : (uint64_t(1) << (8 * k)) - 1;
  }
}

// Translates the expression at pp into c; false when it is not of the
// fast form (then c.nbytes covers the text read so far, c.nitems is 0).
bool Compile(uint16_t pp, Compiled& c) {
  const uint8_t* ds = DS(0);
  const uint16_t start = pp;
  uint8_t ops[kOpStack + 1];
  int sp = 0, vp = 0, depth = 0, binary = 0, ni = 0;
  ops[0] = 0;
  c.pp = start;
  c.nitems = 0;
  auto fail = [&]() __attribute__((always_inline)) {
    int n = pp - start + 1;
    SetBytes(c, ds + start, n > kMaxBytes ? kMaxBytes : n);
    return false;
  };
  auto emit = [&](Code what, uint16_t entry, int64_t lit) __attribute__((always_inline)) {
    if (ni == kMaxItems) return false;
    c.items[ni++] = Item{what, kFromStack, 0, entry, lit};
    return true;
  };
  // An operator; false for one without a fast form.
  auto emit_op = [&](uint8_t tok) __attribute__((always_inline)) {
    Code k = OpCode(tok);
    return k != kLit && emit(k, 0, 0);
  };
  for (;;) {
    uint8_t t;
    for (;;) {
      t = ds[pp];
      if (t == 0xDD) {
        ++pp;
        continue;
      }
      if (t == 0xDE) {
        uint8_t top = ops[sp];
        if (!(top <= 1 || top == 0xBE || top == 0xC5 || (top >= 0xD1 && top <= 0xD6))) return fail();
        if (sp + 1 >= kOpStack) return fail();
        ++pp;
        ops[++sp] = 0xDC;
        continue;
      }
      break;
    }
    bool ok;
    switch (t) {
      case 0xF0:
        if (ds[pp + 1] == 0x2E || ds[pp + 1] == 0x9E) return fail();
        ok = emit(kLit, 0, 0);
        pp = uint16_t(pp + 1);
        break;
      case 0xF1:
        if (ds[pp + 3] == 0x2E || ds[pp + 3] == 0x9E) return fail();
        ok = emit(kLit, 0, ds[pp + 1] | ds[pp + 2] << 8);
        pp = uint16_t(pp + 3);
        break;
      case 0xF2: {
        int n = (ds[pp + 1] | ds[pp + 2] << 8) & kLenMask;
        if (n > 4) return fail();
        uint64_t m = 0;
        for (int i = n; i >= 1; --i) m = m << 16 | uint64_t(ds[pp + 1 + 2 * i] | ds[pp + 2 + 2 * i] << 8);
        if (m >> 63) return fail();
        uint16_t after = uint16_t(pp + 3 + 2 * n);
        if (ds[after] == 0x2E || ds[after] == 0x9E) return fail();
        ok = emit(kLit, 0, int64_t(m));
        pp = after;
        break;
      }
      case 0x81:
      case 0x83:
      case 0x85:
        ok = emit(t == 0x81 ? kShort : kLong, Word(ds[pp + 2] | ds[pp + 3] << 8), 0);
        pp = uint16_t(pp + 2 + ds[pp + 1]);
        break;
      default: return fail();
    }
    if (!ok) return fail();
    if (++vp > depth) depth = vp;
    t = ds[pp];
    if (!IsOperatorToken(t)) {
      if (t >= 0xF0 || binary == 0) return fail();
      while (sp > 0) {
        uint8_t op = ops[sp--];
        if (op != 0xDC) --vp;
        if (!emit_op(op)) return fail();
      }
      break;
    }
    while (int(t) - 6 < int(ops[sp])) {
      uint8_t op = ops[sp--];
      if (op != 0xDC) --vp;
      if (!emit_op(op)) return fail();
    }
    if (sp + 1 >= kOpStack) return fail();
    ops[++sp] = t;
    ++binary;
    pp = uint16_t(pp + 1);
  }
  int n = pp - start + 1;  // the terminator belongs to the form
  if (n > kMaxBytes) return fail();
  SetBytes(c, ds + start, n);
  c.nitems = uint8_t(ni);
  c.depth = uint8_t(depth);
  // Whether the result is a relation's image follows from the items alone:
  // the last operation that left a single entry decides it.
  bool truth = false;
  for (int i = 0, n = 0; i < ni; ++i) {
    Code k = c.items[i].what;
    if (k <= kLong) {
      if (n++ == 0) truth = false;
    } else if (k != kNeg && --n == 1) {
      truth = k >= kOr;
    }
  }
  c.truth = truth;
  // A binary operator right behind an operand item takes that operand itself.
  int out = 0;
  for (int i = 0; i < ni; ++i) {
    Item it = c.items[i];
    if (it.what > kNeg && out > 0 && c.items[out - 1].what <= kLong) {
      const Item& o = c.items[out - 1];
      it.src = Source(o.what + 1);
      it.entry = o.entry;
      it.lit = o.lit;
      c.items[out - 1] = it;
      continue;
    }
    c.items[out++] = it;
  }
  c.nitems = uint8_t(out);
  for (int i = 0; i < out; ++i) c.items[i].op = uint8_t(Dispatch(c.items[i].what, c.items[i].src));
  c.end = pp;
  return true;
}

// The value of a normalized integer image below 2^63 in magnitude; false for
// any other image (Fits also admits images with a leading zero word or a
// signed zero, which only the operators normalize). The image lies at most two slots below the end of memory,
// so the four words behind its header may be read whole.
static_assert(std::endian::native == std::endian::little);
inline bool Load(const Word* v, int64_t& x) {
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

// Runs translated items into x; false, with nothing changed, when a value
// leaves the fast form or an operation would raise; have_rem: the remainder
// cell is to be written.
__attribute__((always_inline)) inline bool ShortAt(uint16_t entry, int64_t& x) {
  Word w = vars::SlotWord(entry);
  if (w == kSignBit) return false;
  int64_t sign = -int64_t(w >> 15);
  x = (int64_t(w & 0x7FFF) ^ sign) - sign;
  return true;
}
__attribute__((always_inline)) inline bool LongAt(uint16_t entry, int64_t& x) {
  uint32_t lin = vars::ParaLinear(vars::SlotWord(entry));
  return lin <= kMemorySize - 2 * memmap::kValueSlotBytes && Load(vars::Linear(lin), x);
}

// One binary operation; what is a constant wherever this is expanded.
__attribute__((always_inline)) inline bool Binary(Code what, int64_t x, int64_t y, int64_t& r, bool& have_rem,
                                                  int64_t& rem) {
  switch (what) {
    case kAdd: return !__builtin_add_overflow(x, y, &r) && r != INT64_MIN;
    case kSub: return !__builtin_sub_overflow(x, y, &r) && r != INT64_MIN;
    case kMul: return !__builtin_mul_overflow(x, y, &r) && r != INT64_MIN;
    case kMod:
    case kIntDiv: {
      if (y == 0) return false;
      int64_t ay = y < 0 ? -y : y;
      int64_t q = x / ay;
      rem = x % ay;
      if (rem < 0) {
        rem += ay;
        --q;
      }
      have_rem = true;
      r = what == kMod ? rem : (y < 0 ? -q : q);
      return true;
    }
    case kOr: r = x || y; return true;
    case kAnd: r = x && y; return true;
    case kEq: r = x == y; return true;
    case kNe: r = x != y; return true;
    case kGt: r = x > y; return true;
    case kGe: r = x >= y; return true;
    case kLt: r = x < y; return true;
    default: r = x <= y; return true;
  }
}


__attribute__((always_inline)) inline bool Eval(const Compiled& c, int64_t& result, bool& have_rem, int64_t& rem) {
  // The top entry lives in acc; val holds the ones below it.
  int64_t val[kMaxItems];
  int vp = 0;
  int64_t acc = 0;
  have_rem = false;
  const Item* it = c.items;
  const Item* end = it + c.nitems;
  for (; it != end; ++it) {
    int64_t y;
    switch (it->op) {
      case kLit:
        val[vp++] = acc;
        acc = it->lit;
        continue;
      case kShort:
        if (!ShortAt(it->entry, y)) return false;
        val[vp++] = acc;
        acc = y;
        continue;
      case kLong:
        if (!LongAt(it->entry, y)) return false;
        val[vp++] = acc;
        acc = y;
        continue;
      case kNeg:
        acc = -acc;
        continue;
#define KX_FAST_BINARY(W)                                                                   \
  case Dispatch(W, kFromStack): {                                                            \
    int64_t x = val[--vp];                                                                   \
    if (!Binary(W, x, acc, acc, have_rem, rem)) return false;                                \
    continue;                                                                                \
  }                                                                                          \
  case Dispatch(W, kFromLit):                                                                \
    if (!Binary(W, acc, it->lit, acc, have_rem, rem)) return false;                          \
    continue;                                                                                \
  case Dispatch(W, kFromShort):                                                              \
    if (!ShortAt(it->entry, y) || !Binary(W, acc, y, acc, have_rem, rem)) return false;      \
    continue;                                                                                \
  case Dispatch(W, kFromLong):                                                               \
    if (!LongAt(it->entry, y) || !Binary(W, acc, y, acc, have_rem, rem)) return false;       \
    continue;
      KX_FAST_BINARY(kAdd)
      KX_FAST_BINARY(kSub)
      KX_FAST_BINARY(kMul)
      KX_FAST_BINARY(kMod)
      KX_FAST_BINARY(kIntDiv)
      KX_FAST_BINARY(kOr)
      KX_FAST_BINARY(kAnd)
      KX_FAST_BINARY(kEq)
      KX_FAST_BINARY(kNe)
      KX_FAST_BINARY(kGt)
      KX_FAST_BINARY(kGe)
      KX_FAST_BINARY(kLt)
      KX_FAST_BINARY(kLe)
#undef KX_FAST_BINARY
      default: return false;
    }
  }
  // The general parse would hold `depth` slots at once.
  if (int32_t(g.num.calc_top) - c.depth * int32_t(memmap::kValueSlotBytes) < int32_t(calc::StackFloor()))
    return false;
  result = acc;
  return true;
}

bool Run(const Compiled& c) {
  int64_t x, rem;
  bool have_rem;
  if (!Eval(c, x, have_rem, rem)) return false;
  Word* v = calc::Push();
  if (c.truth) {
    v[0] = Word(x ? ((x < 0 ? kSignBit : 0) | 1) : 0);
    v[1] = 1;
  } else {
    Set64(v, x);
  }
  if (have_rem) Set64(calc::RemainderCell(), rem);
  PP() = c.end;
  return true;
}

// The cached bytes against the text (the data segment lies inside the
// memory with room behind it, so whole 8-byte groups may be read).
inline bool SameBytes(const Compiled& c, const uint8_t* p) {
  uint64_t a0, b0, a1, b1;
  std::memcpy(&a0, c.bytes, 8);
  std::memcpy(&b0, p, 8);
  std::memcpy(&a1, c.bytes + 8, 8);
  std::memcpy(&b1, p + 8, 8);
  uint64_t diff = ((a0 ^ b0) & c.mask[0]) | ((a1 ^ b1) & c.mask[1]);
  int n = c.nbytes;
  if (n > 16) [[unlikely]] {
    int i = 16;
    for (; i + 8 <= n; i += 8) {
      std::memcpy(&a0, c.bytes + i, 8);
      std::memcpy(&b0, p + i, 8);
      diff |= a0 ^ b0;
    }
    if (i < n) {
      std::memcpy(&a0, c.bytes + i, 8);
      std::memcpy(&b0, p + i, 8);
      diff |= (a0 ^ b0) & ((uint64_t(1) << (8 * (n - i))) - 1);
    }
  }
  return diff == 0;
}

// The translation of the expression at pp, made when the cache holds none
// for its text; nullptr for a lone operand or text not of the fast form.
__attribute__((always_inline)) inline const Compiled* Lookup(const uint8_t* ds, uint16_t pp, bool& lone) {
  Compiled& c = g_cache[(pp ^ (pp >> 8)) & 255];
  lone = false;
  if (c.nbytes == 0 || c.pp != pp || !SameBytes(c, ds + pp)) {
    uint8_t t = ds[pp];
    uint16_t after = t == 0xF1 ? uint16_t(pp + 3) : t >= 0x81 && t <= 0x85 && (t & 1) ? uint16_t(pp + 2 + ds[pp + 1]) : 0;
    if (after && !IsOperatorToken(ds[after]) && ds[after] < 0xF0 && ds[after] != 0x2E && ds[after] != 0x9E) {
      // The operand and its terminator decide it.
      lone = true;
      int n = after - pp + 1;
      if (n > kMaxBytes) return nullptr;
      c.pp = pp;
      SetBytes(c, ds + pp, n);
      c.nitems = 0;
      c.lone = true;
      return nullptr;
    }
    c.lone = false;
    if (!Compile(pp, c)) return nullptr;
  }
  if (c.lone) {
    lone = true;
    return nullptr;
  }
  return c.nitems ? &c : nullptr;
}

// 1: done; 2: a lone variable or word literal, which the caller copies as
// the general parse would; 0: the general parse must do it.
int Expression() {
  bool lone;
  const Compiled* c = Lookup(DS(0), PP(), lone);
  if (lone) return 2;
  return c && Run(*c) ? 1 : 0;
}

}  // namespace fast

namespace {

inline void Reduce(uint8_t op) {
  if (op == 0xDC) {
    Word* v = calc::Top();
    if (KindOf(v) == kKindInt) FlipSign(v);
    else arith::Neg(v);
    return;
  }
  Word* b = calc::Top();
  Word* a = calc::At(1);
  if (fast::Apply(op, a, b)) {
    calc::Pop();
    return;
  }
  ApplyGeneral(op);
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
      v[0] = (s & 0x7FFF) ? Word((s & kSignBit) | 1) : 0;  // a poked 0x8000 is 0
      v[1] = Word(s & 0x7FFF);
      PP() = uint16_t(PP() + 2 + p[1]);
      return;
    }
    case 0x83:
    case 0x85: {
      const Word* src = vars::Linear(vars::CheckedLinear(vars::ParaLinear(vars::SlotWord(Word(p[2] | p[3] << 8)))));
      CopyChecked(calc::Push(), src);
      PP() = uint16_t(PP() + 2 + p[1]);
      return;
    }
    default: break;
  }
  Primary();
}

// Every nesting construct of an expression (a bracket, a function's
// arguments, an array subscript, a `fn` call, eval of text) enters Parse
// again on the host stack. A stored line can nest far deeper than a typed
// one (a binary program file holds lines of 30 KB), so the depth is bounded
// here, and, whatever the frames of the functions in between cost, so is
// the host stack itself.
constexpr int kMaxNesting = 1000;
int g_nesting = 0;
struct NestingLevel {
  NestingLevel() {
    if (++g_nesting > kMaxNesting || platform::StackNearlyFull()) {
      --g_nesting;
      Raise(Msg::CalcStackFull);
    }
  }
  ~NestingLevel() { --g_nesting; }
  NestingLevel(const NestingLevel&) = delete;
  NestingLevel& operator=(const NestingLevel&) = delete;
};

template <bool kBracketed>
void Parse() {
  NestingLevel level;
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
      if (n > kMaxWords) Raise(Msg::TooLarge);  // only a damaged line has more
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
      if (n > kMaxWords) Raise(Msg::TooLarge);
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
      if ((s & 0x7FFF) == 0) {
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
      CopyChecked(calc::Push(), src);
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
    case 0x80: CallBuiltin(g_functions->c); return;
    case 0xB2: CallBuiltin(g_functions->d); return;
    case 0xB3:
      if (!fn_call) Raise(Msg::Syntax);
      Advance();
      fn_call();
      return;
    case 0xA3:
      Advance();
      CopyChecked(calc::Push(), calc::RemainderCell());
      return;
    default:
      Raise(p[0] < 0x80 ? Msg::BadParameter : Msg::Syntax);
  }
}

void Expr() {
  if (fast_expressions) {
    int r = fast::Expression();
    if (r == 1) return;
    if (r == 2) {
      Operand();
      return;
    }
  }
  Parse<false>();
}
void Bracketed() { Parse<true>(); }

namespace fast {
namespace {

// The value of the expression at PP when it is of the fast form: PP moves
// behind it and the RemainderCell is written as the general parse would.
__attribute__((always_inline)) inline bool Value(int64_t& x) {
  if (!fast_expressions) return false;
  bool lone;
  const uint8_t* ds = DS(0);
  uint16_t pp = PP();
  const Compiled* c = Lookup(ds, pp, lone);
  if (c) {
    int64_t rem;
    bool have_rem;
    if (!Eval(*c, x, have_rem, rem)) return false;
    if (have_rem) Set64(calc::RemainderCell(), rem);
    PP() = c->end;
    return true;
  }
  if (!lone) return false;
  uint8_t t = ds[pp];
  if (t == 0xF1) {
    x = ds[pp + 1] | ds[pp + 2] << 8;
    PP() = uint16_t(pp + 3);
    return true;
  }
  Word w = vars::SlotWord(Word(ds[pp + 2] | ds[pp + 3] << 8));
  if (t == 0x81) {
    if (w == kSignBit) return false;
    int64_t sign = -int64_t(w >> 15);
    x = (int64_t(w & 0x7FFF) ^ sign) - sign;
  } else {
    uint32_t lin = vars::ParaLinear(w);
    if (lin > kMemorySize - 2 * memmap::kValueSlotBytes || !Load(vars::Linear(lin), x)) return false;
  }
  PP() = uint16_t(pp + 2 + ds[pp + 1]);
  return true;
}

}  // namespace
}  // namespace fast

bool FastStore(Word* dst, int words) {
  // Every fast value fits four words; `word` settings below that go the general way.
  int64_t x;
  if (words < 4 || !fast::Value(x)) return false;
  fast::Set64(dst, x);
  return true;
}

bool FastInt(int64_t& x) { return fast::Value(x); }

void ApplyOperator(uint8_t tok) {
  if (fast::Apply(tok, calc::At(1), calc::Top())) {
    calc::Pop();
    return;
  }
  ApplyGeneral(tok);
}

void ApplyGeneral(uint8_t tok) {
  Word* b = calc::Top();
  Word* a = calc::At(1);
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

void UseFunctionTables(const FunctionTables& tables) { g_functions = &tables; }

}  // namespace eval
}  // namespace kx
