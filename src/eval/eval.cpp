// Operator-precedence parsing of the tokenized text into a cached postfix
// form, and its evaluator. Every level of the parse (the expression, each
// bracket) keeps its own OperatorStack, whose bottom is the marker (0 for a
// full expression, 1 for a bracketed one).
#include "eval/eval.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "base/token_codes.h"
#include "num/arith.h"
#include "platform/assert.h"
#include "num/convert.h"
#include "num/operands.h"
#include "platform/stack.h"
#include "vars/vars.h"

namespace kx {

namespace eval {
namespace {

constexpr FunctionTables kNoFunctions{};
const FunctionTables* g_functions = &kNoFunctions;

constexpr int kOpStack = 24;
// Binding groups (tokens.def): a pending unary minus binds like `+` and `-`,
// so -a+b is (-a)+b and -a*b is -(a*b).
constexpr uint8_t kRelationGroup = tok::Precedence(tok::kEqual);
constexpr uint8_t kUnaryGroup = tok::Precedence(tok::kUnaryMinus);
static_assert(kUnaryGroup == tok::Precedence(tok::kPlus) && kRelationGroup > tok::Precedence(tok::kAnd) &&
              kRelationGroup < kUnaryGroup);

// A code of the operator range without an operation (only a damaged or
// poked text holds one) raises Syntax where it stands.
inline bool IsOperatorRange(uint8_t t) { return t >= tok::kOperatorFirst && t < tok::kNumZero; }

using arith::SetSmallInt;

// A numeric literal may be followed by "." and a fraction literal, and by #i.
void NumberSuffix() {
  if (PeekTok() == tok::kFracMark) {
    Advance();
    const uint8_t* p = DS(PP());
    Word* f = calc::Push();
    if (p[0] == tok::kNumShort) {
      Word w = Word(p[1] | p[2] << 8);
      f[0] = w ? 1 : 0;
      f[1] = w;
      Advance(3);
    } else if (p[0] == tok::kNumLong) {
      int n = (p[1] | p[2] << 8) & kLenMask;
      if (n > kMaxWords) Raise(Msg::TooLarge);  // only a damaged line has more
      std::memcpy(f, p + 1, size_t(n + 1) * 2);
      Advance(3 + 2 * n);
    } else if (p[0] == tok::kNumZero) {
      f[0] = 0;
      Advance();
    } else {
      Raise(Msg::Syntax);
    }
    convert::ApplyFraction(calc::At(1), f);
    calc::Pop();
  }
  if (PeekTok() == tok::kImagUnit) {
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
  const void* q = std::memchr(start, tok::kQuote, 0x10000 - PP() - 1);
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

// Every nesting construct of an expression (a bracket, a function's
// arguments, an array subscript, a `fn` call, eval of text) enters the
// evaluator again. A stored line can nest far deeper than a typed one (a
// binary program file holds lines of 30 KB), so the depth is bounded here,
// and, whatever the frames of the functions in between cost, so is the host
// stack itself.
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

// ---- The postfix form ---------------------------------------------------------
//
// The parser turns an expression into postfix items and runs each item as it
// emits it, so the first evaluation is the translation. The items are cached
// by text position together with a copy of the token bytes; a use whose bytes
// match (same text, same binding) runs the items again without parsing.
//
// Operands that registers can hold (word and four-word literals, simple
// variables) are items of their own; any other operand is a general item: the
// evaluator sets PP to it and calls Primary(), which leaves its value on the
// CalcStack. Brackets dissolve into the postfix order.
enum Op : uint8_t {
  kLit,      // lit
  kShort,    // the short variable at `entry`
  kLong,     // the long or full variable at `entry`
  kOperand,  // Primary() at `at`
  kNeg,
  // Binary operators with a 64-bit case.
  kAdd, kSub, kMul, kMod, kIntDiv, kOr, kAnd, kEq, kNe, kGt, kGe, kLt, kLe,
  kGeneral,  // any other binary operator: the general arithmetic alone
};
struct Item {
  Op op;
  uint8_t tok;    // operators: the token
  uint16_t at;    // PP where the general parse stands when it runs this item
  uint16_t entry;
  uint8_t nest;   // general operands: the bracket levels around them
  int64_t lit;
};

inline Op OpOf(uint8_t tok) {
  switch (tok) {
    case tok::kUnaryMinus: return kNeg;
    case tok::kPlus: return kAdd;
    case tok::kMinus: return kSub;
    case tok::kTimes: return kMul;
    case tok::kMod: return kMod;
    case tok::kIntDiv: return kIntDiv;
    case tok::kOr: return kOr;
    case tok::kAnd: return kAnd;
    case tok::kEqual: return kEq;
    case tok::kNe: return kNe;
    case tok::kGt: return kGt;
    case tok::kGe: return kGe;
    case tok::kLt: return kLt;
    case tok::kLe: return kLe;
    default: return kGeneral;
  }
}

// An operand image as the 64-bit operations read it. A short array element
// holding a poked 0x8000 loads as a signed zero image, which print shows as
// -0; arithmetic and relations read it by its value, 0, while `and`/`or`
// test the image itself and see it nonzero.
inline bool OperandValue(Op what, const Word* v, int64_t& x) {
  if (arith::SmallInt(v, x)) return true;
  if (what == kOr || what == kAnd || v[0] != (kSignBit | 1) || v[1] != 0) return false;
  x = 0;
  return true;
}

// The CalcStack holds at most 50 slots, so one expression never holds more
// entries than a 64-bit mask has bits.
constexpr int kMaxDepth = 64;
static_assert((memmap::kRemainderCell - memmap::kTextArea) / memmap::kValueSlotBytes < kMaxDepth);
constexpr int kMaxItems = 40, kMaxBytes = 128;

// A binary operator takes its right operand from the stack (kFromStack) or,
// fused with the operand item that preceded it, straight from the item.
enum Source : uint8_t { kFromStack, kFromLit, kFromShort, kFromLong };
constexpr int Dispatch(Op what, Source src) { return what <= kNeg ? what : kNeg + 1 + (what - kAdd) * 4 + src; }
struct Fused {
  uint8_t op;  // Dispatch(what, src), or kFusedElement
  uint16_t entry;
  int64_t lit;
};
// An array element (entry: the array's) addressed by the subscripts on top;
// lit: the array token, the subscript count in bits 8 up.
constexpr uint8_t kFusedElement = Dispatch(kLe, kFromLong) + 1;

// A use matches its entry by one key: the position, whether the form is a
// bracket's content, and a bit that marks the entry as filled.
constexpr uint32_t Key(uint16_t pp, bool bracketed) { return pp | uint32_t(bracketed) << 16 | uint32_t(1) << 17; }

struct Compiled {
  uint32_t key = 0;    // 0: empty entry
  int32_t room = 0;    // CalcStack bytes the general parse holds at once
  int32_t nest_max = 0;  // deepest nesting at which a use stays within the bound
  uint16_t pp = 0;
  uint16_t end = 0;
  uint8_t nbytes = 0;
  uint8_t nitems = 0;
  uint8_t depth = 0;   // entries held at once
  uint8_t nest = 0;    // bracket levels below the expression's own
  uint8_t busy = 0;    // runs in progress (a general item may evaluate again)
  // Forms of register operands and 64-bit operators alone have a second,
  // fused copy for Registers(): an operator takes the operand item in front
  // of it along.
  uint8_t nfused = 0;  // 0: the form has a general item
  bool truth = false;  // the result is a relation's image
  Fused fused[kMaxItems];
  uint64_t mask[2] = {};  // the bytes of the first two 8-byte groups that count
  uint8_t bytes[kMaxBytes + 8];  // room for whole 8-byte groups
  Item items[kMaxItems];
};
// Constant-initialised: the cache starts as zero pages, untouched by start-up.
constinit Compiled g_cache[256] = {};

inline Compiled& Slot(uint16_t pp) { return g_cache[(pp ^ (pp >> 8)) & 255]; }

// The cached bytes against the text (the data segment lies inside the
// memory with room behind it, so whole 8-byte groups may be read).
// The differing bits of the first 16 bytes that count.
template <class C>
inline uint64_t HeadDiff(const C& c, const uint8_t* p) {
  uint64_t a0, b0, a1, b1;
  std::memcpy(&a0, c.bytes, 8);
  std::memcpy(&b0, p, 8);
  std::memcpy(&a1, c.bytes + 8, 8);
  std::memcpy(&b1, p + 8, 8);
  return ((a0 ^ b0) & c.mask[0]) | ((a1 ^ b1) & c.mask[1]);
}
template <class C>
inline bool SameHead(const C& c, const uint8_t* p) {
  return HeadDiff(c, p) == 0;
}
template <class C>
inline bool SameBytes(const C& c, const uint8_t* p) {
  uint64_t a0, b0;
  uint64_t diff = HeadDiff(c, p);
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

template <class C>
inline void SetBytes(C& c, const uint8_t* p, int n) {
  c.nbytes = uint8_t(n);
  std::memcpy(c.bytes, p, size_t(n));
  for (int g = 0; g < 2; ++g) {
    int k = n - 8 * g;
    c.mask[g] = k >= 8 ? ~uint64_t(0) : k <= 0 ? 0 : (uint64_t(1) << (8 * k)) - 1;
  }
}

// ---- The evaluator ------------------------------------------------------------
//
// Every entry of the expression owns the CalcStack slot the general parse
// would give it, but an integer below 2^63 stays in a register and its slot is
// written only when a general operation needs the image. Each operation
// tries the 64-bit case and falls back to the general arithmetic.

__attribute__((always_inline)) inline bool ShortAt(uint16_t entry, int64_t& x) {
  Word w = vars::SlotWord(entry);
  int64_t sign = -int64_t(w >> 15);
  x = (int64_t(w & 0x7FFF) ^ sign) - sign;  // a poked 0x8000 is 0
  return true;
}
__attribute__((always_inline)) inline bool LongAt(uint16_t entry, int64_t& x) {
  uint32_t lin = vars::ParaLinear(vars::SlotWord(entry));
  return lin <= kMemorySize - 2 * memmap::kValueSlotBytes && arith::SmallInt(vars::Linear(lin), x);
}

// The linear address of the element of the array at `entry` for the n
// subscripts s, where the general reference finds it; false where it would
// raise (no array, a subscript out of its bound or the wrong count, storage
// past the memory).
__attribute__((always_inline)) inline bool ElementAt(uint16_t entry, uint8_t kind, int n, const int64_t* s,
                                                     uint32_t& lin) {
  uint16_t seg = vars::SlotWord(entry);
  if (!seg) return false;
  const Word* h = vars::Linear(vars::ParaLinear(seg));
  if (h[0] != n) return false;
  uint32_t number = 0;
  for (int i = 0; i < n; ++i) {
    if (uint64_t(s[i]) > h[2 + 2 * i]) return false;
    number += uint32_t(s[i]) * h[3 + 2 * i];
  }
  lin = vars::ParaLinear(seg) + 32 + number * vars::ElementWords(kind) * 2;
  return lin <= kMemorySize - 2 * memmap::kValueSlotBytes;
}
// The element's value when a register holds it as the general load would
// give it (a poked short -0 loads as an unnormalised image).
__attribute__((always_inline)) inline bool ElementValue(uint16_t entry, uint8_t kind, int n, const int64_t* s,
                                                        int64_t& x) {
  uint32_t lin;
  if (!ElementAt(entry, kind, n, s, lin)) return false;
  if (kind != tok::kArrayShort) return arith::SmallInt(vars::Linear(lin), x);
  Word w = vars::RdShort(lin);
  if (w == kSignBit) return false;
  x = w & kSignBit ? -int64_t(w & 0x7FFF) : int64_t(w);
  return true;
}

// One binary operation on registers; false when the result leaves the range
// or the operation would raise (the general arithmetic then does it).
// kWrite: the remainder goes to the RemainderCell at once; else into rem.
template <bool kWrite = true>
__attribute__((always_inline)) inline bool Binary64(Op what, int64_t x, int64_t y, int64_t& r, int64_t& rem,
                                                    bool& have_rem) {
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
      if constexpr (kWrite) SetSmallInt(calc::RemainderCell(), rem);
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
    case kLe: r = x <= y; return true;
    default: return false;
  }
}

class Machine {
 public:
  Machine() : base_(g.num.calc_top) {}

  // Runs one item. kReplay: the text is not being parsed, so PP is set for
  // each item that can raise, and the room on the CalcStack was checked
  // before the run.
  template <bool kReplay>
  __attribute__((always_inline)) void Step(const Item& it) {
    int64_t y;
    switch (it.op) {
      case kLit: return Push<kReplay>(it, it.lit);
      case kShort:
        ShortAt(it.entry, y);
        return Push<kReplay>(it, y);
      case kLong:
        if (fast_expressions && LongAt(it.entry, y)) return Push<kReplay>(it, y);
        if (kReplay && fast_expressions) return Defer<kReplay>(it);
        [[fallthrough]];
      case kOperand: return General<kReplay>(it);
      case kNeg: {
        int i = vp_ - 1;
        if (!(inslot_ >> i & 1)) {
          val_[i] = -val_[i];
          return;
        }
        if constexpr (kReplay) PP() = it.at;
        Resolve(i);
        Sync();
        arith::Neg(calc::Top());
        return;
      }
      default: break;
    }
    int i = vp_ - 2;
    if (fast_expressions && it.op != kGeneral) {
      int64_t x, r, rem;
      bool have_rem;
      if (Register(i, x, it.op) && Register(i + 1, y, it.op) && Binary64(it.op, x, y, r, rem, have_rem)) {
        val_[i] = r;
        uint64_t bit = uint64_t(1) << i;
        inslot_ &= ~(bit | bit << 1);
        truth_ = (truth_ & ~(bit | bit << 1)) | (it.op >= kOr ? bit : 0);
        vp_ = i + 1;
        return;
      }
    }
    if constexpr (kReplay) PP() = it.at;
    if (invar_ >> i & 3) [[unlikely]] {
      if (InPlace(it.tok, i)) return;
    }
    Materialize(i);
    Materialize(i + 1);
    Sync();
    arith::Binary(it.tok);
    vp_ = i + 1;
    inslot_ = (inslot_ & ~(uint64_t(2) << i)) | uint64_t(1) << i;
    truth_ &= ~(uint64_t(3) << i);
  }

  // The one entry left: true and its value when it is in a register (no slot
  // taken), else false with the value as one new CalcStack entry.
  bool Finish(int64_t& x) {
    KX_ASSERT(vp_ == 1);
    if (!(inslot_ & 1)) {
      calc::SetTop(base_);
      x = val_[0];
      return true;
    }
    Resolve(0);
    Sync();
    return false;
  }
  // The same, always as a CalcStack entry.
  void Finish() {
    KX_ASSERT(vp_ == 1);
    Materialize(0);
    Sync();
  }

 private:
  template <bool kReplay>
  __attribute__((always_inline)) void Push(const Item& it, int64_t x) {
    if (!fast_expressions) return General<kReplay>(it);
    if constexpr (!kReplay) {
      if (int32_t(base_) - (vp_ + 1) * int32_t(memmap::kValueSlotBytes) < int32_t(calc::StackFloor()))
        Raise(Msg::CalcStackFull);
    }
    KX_ASSERT(vp_ < kMaxDepth);
    val_[vp_++] = x;
  }
  // Primary() at the item's text.
  template <bool kReplay>
  void General(const Item& it) {
    // The item may run code that assigns a variable still read in place.
    while (invar_) Resolve(std::countr_zero(invar_));
    Sync();
    if constexpr (kReplay) {
      // The bracket levels the parse would hold around it count as they did.
      PP() = it.at;
      g_nesting += it.nest;
      struct Restore {
        int n;
        ~Restore() { g_nesting -= n; }
      } restore{it.nest};
      Primary();
    } else {
      Primary();
    }
    uint64_t bit = uint64_t(1) << vp_++;
    inslot_ |= bit;
    truth_ &= ~bit;
  }
  Word* SlotOf(int i) const { return DSW(uint16_t(base_ - (i + 1) * memmap::kValueSlotBytes)); }
  // CalcStack top as the general parse has it: one slot per entry.
  void Sync() { calc::SetTop(uint16_t(base_ - vp_ * memmap::kValueSlotBytes)); }
  bool Register(int i, int64_t& x, Op what) const {
    if (!(inslot_ >> i & 1)) {
      x = val_[i];
      return true;
    }
    return OperandValue(what, Image(i), x);
  }
  void Materialize(int i) {
    uint64_t bit = uint64_t(1) << i;
    Resolve(i);
    if (inslot_ & bit) return;
    Word* v = SlotOf(i);
    int64_t x = val_[i];
    if (truth_ & bit) {
      v[0] = Word(x ? ((x < 0 ? kSignBit : 0) | 1) : 0);
      v[1] = 1;
    } else {
      SetSmallInt(v, x);
    }
    inslot_ |= bit;
  }

  // A long or full variable's operand is read where it lies until an
  // operation needs it in its slot: the checks are the load's, made at once.
  template <bool kReplay>
  void Defer(const Item& it) {
    PP() = it.at;
    uint32_t lin = vars::CheckedLinear(vars::ParaLinear(vars::SlotWord(it.entry)));
    // Storage a poke has moved into the data segment (where the slots are
    // written) is copied at once, as the load does.
    if (lin < memmap::kDataBase + 0x10000 && lin + 2 * memmap::kValueSlotBytes > memmap::kDataBase) return General<kReplay>(it);
    const Word* v = vars::Linear(lin);
    CheckImage(v);
    KX_ASSERT(vp_ < kMaxDepth);
    uint64_t bit = uint64_t(1) << vp_;
    src_[vp_++] = v;
    inslot_ |= bit;
    invar_ |= bit;
    truth_ &= ~bit;
  }
  void Resolve(int i) {
    uint64_t bit = uint64_t(1) << i;
    if (!(invar_ & bit)) return;
    CopyValue(SlotOf(i), src_[i]);
    invar_ &= ~bit;
  }
  const Word* Image(int i) const { return invar_ >> i & 1 ? src_[i] : SlotOf(i); }
  // Entries i and i + 1 (one at least still in its variable) by the
  // operations that read their operands in place; false: nothing done.
  bool InPlace(uint8_t tok, int i) {
    Materialize(i + 1);
    // Left in a register: written to its slot, which then is the operand.
    if (!(inslot_ >> i & 1)) Materialize(i);
    Sync();
    const Word* a = Image(i);
    const Word* b = Image(i + 1);
    uint64_t pair = uint64_t(3) << i;
    int t = operands::Truth(tok, a, b);
    if (t >= 0) {
      val_[i] = t;
      inslot_ &= ~pair;
      invar_ &= ~pair;
      truth_ = (truth_ & ~pair) | uint64_t(1) << i;
      vp_ = i + 1;
      return true;
    }
    if (!((tok == tok::kPlus || tok == tok::kMinus) && operands::AddSub(SlotOf(i), a, b, tok == tok::kMinus))) {
      Resolve(i);
      if (!operands::Arith(tok, SlotOf(i), b)) return false;
    }
    inslot_ = (inslot_ & ~pair) | uint64_t(1) << i;
    invar_ &= ~pair;
    truth_ &= ~pair;
    vp_ = i + 1;
    return true;
  }

  uint16_t base_;
  int vp_ = 0;
  uint64_t inslot_ = 0;  // bit i: entry i lives in its slot
  uint64_t invar_ = 0;   // bit i: entry i (inslot too) still lies in its variable, at src_[i]
  uint64_t truth_ = 0;   // bit i: entry i (a register) is a relation's result
  int64_t val_[kMaxDepth];
  const Word* src_[kMaxDepth];
};

// ---- Fused array references ---------------------------------------------------

// The subscripts of the array reference whose token is at `at`, when each is a
// register form in the cache: their fused items appended at out, the count in
// n, PP's place behind the `)` in behind. room and nest_max take the bounds
// the subscripts' own uses check.
bool FuseSubscripts(Fused* fused, int& out, uint16_t at, int& n, uint16_t& behind, int32_t& room,
                    int32_t& nest_max) {
  const uint8_t* p = DS(at);
  if (p[0] != tok::kArrayShort && p[0] != tok::kArrayLong && p[0] != tok::kArrayFull) return false;
  uint16_t q = uint16_t(at + 2 + p[1]);
  for (n = 0;;) {
    const Compiled& s = Slot(q);
    if (s.key != Key(q, false) || !s.nfused || !SameBytes(s, DS(q)) || out + s.nfused + 1 > kMaxItems) return false;
    std::memcpy(fused + out, s.fused, sizeof(Fused) * s.nfused);
    out += s.nfused;
    room = std::max(room, s.room);
    nest_max = std::min(nest_max, s.nest_max);
    ++n;
    uint8_t t = *DS(s.end);
    if (t == ')') {
      behind = uint16_t(s.end + 1);
      return true;
    }
    if (t != tok::kComma || n == 3) return false;
    q = uint16_t(s.end + 1);
  }
}

// An array element operand at `at`: its subscripts, then kFusedElement.
bool FuseElement(Fused* fused, int& out, uint16_t at, int32_t& room, int32_t& nest_max) {
  int n;
  uint16_t behind;
  if (!FuseSubscripts(fused, out, at, n, behind, room, nest_max)) return false;
  fused[out].op = kFusedElement;
  fused[out].entry = vars::EntryAt(at);
  fused[out].lit = *DS(at) | n << 8;
  ++out;
  return true;
}

// ---- The parser ---------------------------------------------------------------

class Parser {
 public:
  Parser(Machine& m, uint16_t start) : m_(m), start_(start) {}

  // One level: the whole expression, or a bracket's content up to and
  // including its `)`.
  void Level(bool bracketed, int nest) {
    if (nest > nest_) nest_ = nest;
    // Pending operators and their binding groups; the bottom entry binds
    // less than any operator.
    uint8_t ops[kOpStack], bind[kOpStack];
    int sp = 0;
    ops[0] = 0;
    bind[0] = 0;
    for (;;) {
      // Operand position: unary signs, then one operand.
      for (;;) {
        uint8_t t = PeekTok();
        if (t == tok::kPlus) {
          Advance();
          continue;
        }
        if (t == tok::kMinus) {
          // A sign follows only the start, `or`, `and` or a relation.
          if (bind[sp] > kRelationGroup) Raise(Msg::Syntax);
          Advance();
          ops[++sp] = tok::kUnaryMinus;
          bind[sp] = kUnaryGroup;
          continue;
        }
        break;
      }
      Operand(nest);
      // Operator position.
      uint8_t t = PeekTok();
      const uint8_t group = tok::Precedence(t);
      if (!group) {
        if (IsOperatorRange(t) || (bracketed ? t != ')' : t >= tok::kNumZero)) Raise(Msg::Syntax);
        while (sp > 0) Emit(Item{OpOf(ops[sp]), ops[sp], PP(), 0, 0, 0}), --sp;
        if (bracketed) Advance();
        return;
      }
      // Every group is left-associative.
      while (bind[sp] >= group) Emit(Item{OpOf(ops[sp]), ops[sp], PP(), 0, 0, 0}), --sp;
      if (sp + 1 >= kOpStack) Raise(Msg::CalcStackFull);
      ops[++sp] = t;
      bind[sp] = group;
      Advance();
    }
  }

  // Into the cache entry c, unless the form did not fit.
  void Store(Compiled& c, bool bracketed) const {
    int n = PP() - start_ + 1;  // the terminator belongs to the form
    if (!fits_ || n > kMaxBytes || n <= 0) return;
    c.key = Key(start_, bracketed);
    c.pp = start_;
    c.end = PP();
    SetBytes(c, DS(start_), n);
    c.nitems = uint8_t(ni_);
    std::memcpy(c.items, items_, sizeof(Item) * size_t(ni_));
    c.depth = uint8_t(depth_);
    c.nest = uint8_t(nest_ > 255 ? 255 : nest_);
    c.room = depth_ * int32_t(memmap::kValueSlotBytes);
    c.nest_max = kMaxNesting - 1 - c.nest;
    c.nfused = 0;
    bool truth[kMaxDepth];
    int vp = 0, out = 0;
    int32_t room = c.room, nest_max = c.nest_max;
    for (int i = 0; i < ni_; ++i) {
      const Item& it = items_[i];
      if (it.op == kGeneral) return;
      if (it.op == kOperand) {
        // While the subscripts are held, the general parse holds the entries
        // below the element, inside the element's bracket levels and its
        // own evaluation.
        int32_t sub_room = 0, sub_nest = kMaxNesting;
        if (!FuseElement(c.fused, out, it.at, sub_room, sub_nest)) return;
        room = std::max(room, vp * int32_t(memmap::kValueSlotBytes) + sub_room);
        nest_max = std::min(nest_max, sub_nest - 1 - it.nest);
        truth[vp++] = false;
        continue;
      }
      if (it.op <= kLong) {
        truth[vp++] = false;
      } else if (it.op != kNeg) {
        truth[--vp - 1] = it.op >= kOr;
      }
      if (out >= kMaxItems) return;  // elements took room
      Source src = kFromStack;
      if (it.op > kNeg && out > 0 && c.fused[out - 1].op <= kLong) {
        src = Source(c.fused[out - 1].op + 1);
        --out;
      } else {
        c.fused[out].entry = it.entry;
        c.fused[out].lit = it.lit;
      }
      c.fused[out++].op = uint8_t(Dispatch(it.op, src));
    }
    c.truth = truth[0];
    c.room = room;
    c.nest_max = nest_max;
    c.nfused = uint8_t(out);
  }

 private:
  // An operand of `bytes` bytes at PP (0: Primary() moves PP itself).
  void Emit(const Item& it, int bytes = 0) {
    if (ni_ < kMaxItems) items_[ni_++] = it;
    else fits_ = false;
    if (it.op <= kOperand) {
      if (++vp_ > depth_) depth_ = vp_;
    } else if (it.op != kNeg) {
      --vp_;
    }
    m_.Step<false>(it);
    // A register operand that turned out general has moved PP already.
    if (bytes) PP() = uint16_t(it.at + bytes);
  }
  void Operand(int nest) {
    const uint8_t* p = DS(PP());
    uint16_t at = PP();
    switch (p[0]) {
      case tok::kNumZero:
        if (p[1] == tok::kFracMark || p[1] == tok::kImagUnit) break;
        return Emit(Item{kLit, 0, at, 0, 0, 0}, 1);
      case tok::kNumShort:
        if (p[3] == tok::kFracMark || p[3] == tok::kImagUnit) break;
        return Emit(Item{kLit, 0, at, 0, 0, p[1] | p[2] << 8}, 3);
      case tok::kNumLong: {
        int n = (p[1] | p[2] << 8) & kLenMask;
        if (n > 4) break;
        uint64_t m = 0;
        for (int i = n; i >= 1; --i) m = m << 16 | uint64_t(p[1 + 2 * i] | p[2 + 2 * i] << 8);
        const uint8_t after = p[3 + 2 * n];
        if (m >> 63 || after == tok::kFracMark || after == tok::kImagUnit) break;
        return Emit(Item{kLit, 0, at, 0, 0, int64_t(m)}, 3 + 2 * n);
      }
      case tok::kVarShort:
      case tok::kVarLong:
      case tok::kVarFull:
        return Emit(Item{p[0] == tok::kVarShort ? kShort : kLong, 0, at, Word(p[2] | p[3] << 8), Nest(nest), 0}, 2 + p[1]);
      case '(': {
        Advance();
        NestingLevel level;
        Level(true, nest + 1);
        return;
      }
      default: break;
    }
    Emit(Item{kOperand, 0, at, 0, Nest(nest), 0});
  }
  static uint8_t Nest(int n) { return uint8_t(n > 255 ? 255 : n); }

  Machine& m_;
  uint16_t start_;
  int ni_ = 0, vp_ = 0, depth_ = 0, nest_ = 0;
  bool fits_ = true;
  Item items_[kMaxItems];
};

// Runs fused items on registers: the top entry lives in acc, val holds the
// ones below it from val[1] up (val[0] takes the empty acc of the start).
// False, with nothing written, when a value leaves the range or an
// operation or reference would raise; the remainder is left in rem.
__attribute__((always_inline)) inline bool Run(const Fused* it, const Fused* end, int64_t* val, int& vp,
                                               int64_t& acc, int64_t& rem, bool& have_rem) {
  for (; it != end; ++it) {
    int64_t y;
    switch (it->op) {
      case kLit:
        val[vp++] = acc;
        acc = it->lit;
        continue;
      case kShort:
        ShortAt(it->entry, y);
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
      case kFusedElement: {
        int n = int(it->lit >> 8);
        val[vp] = acc;
        vp -= n - 1;
        if (!ElementValue(it->entry, uint8_t(it->lit), n, val + vp, acc)) return false;
        continue;
      }
#define KX_REGISTER_BINARY(W)                                                          \
  case Dispatch(W, kFromStack): {                                                       \
    int64_t x = val[--vp];                                                              \
    if (!Binary64<false>(W, x, acc, acc, rem, have_rem)) return false;                  \
    continue;                                                                           \
  }                                                                                     \
  case Dispatch(W, kFromLit):                                                           \
    if (!Binary64<false>(W, acc, it->lit, acc, rem, have_rem)) return false;            \
    continue;                                                                           \
  case Dispatch(W, kFromShort):                                                         \
    ShortAt(it->entry, y);                                                              \
    if (!Binary64<false>(W, acc, y, acc, rem, have_rem)) return false;                  \
    continue;                                                                           \
  case Dispatch(W, kFromLong):                                                          \
    if (!LongAt(it->entry, y) || !Binary64<false>(W, acc, y, acc, rem, have_rem)) return false; \
    continue;
      KX_REGISTER_BINARY(kAdd)
      KX_REGISTER_BINARY(kSub)
      KX_REGISTER_BINARY(kMul)
      KX_REGISTER_BINARY(kMod)
      KX_REGISTER_BINARY(kIntDiv)
      KX_REGISTER_BINARY(kOr)
      KX_REGISTER_BINARY(kAnd)
      KX_REGISTER_BINARY(kEq)
      KX_REGISTER_BINARY(kNe)
      KX_REGISTER_BINARY(kGt)
      KX_REGISTER_BINARY(kGe)
      KX_REGISTER_BINARY(kLt)
      KX_REGISTER_BINARY(kLe)
#undef KX_REGISTER_BINARY
      default: return false;
    }
  }
  return true;
}

// A form without general items run in registers alone: true and the value,
// or false with nothing changed (then the Machine runs it). The general parse
// would hold `room` bytes at once; the caller has checked them.
__attribute__((always_inline)) inline bool Registers(const Compiled& c, int64_t& result) {
  int64_t val[kMaxItems + 1];
  int vp = 0;
  int64_t acc = 0, rem = 0;
  bool have_rem = false;
  if (!Run(c.fused, c.fused + c.nfused, val, vp, acc, rem, have_rem)) return false;
  if (have_rem) SetSmallInt(calc::RemainderCell(), rem);
  result = acc;
  return true;
}

struct Busy {
  explicit Busy(Compiled& c) : c_(c) { ++c_.busy; }
  ~Busy() { --c_.busy; }
  Busy(const Busy&) = delete;
  Busy& operator=(const Busy&) = delete;
  Compiled& c_;
};

// The Machine's run of the cached items, or the parse.
template <bool kBracketed, bool kWantValue>
__attribute__((noinline)) bool Slow(Compiled& c, bool cached, int64_t& x) {
  NestingLevel level;
  Machine m;
  if (cached) {
    Busy busy(c);
    for (const Item *it = c.items, *end = it + c.nitems; it != end; ++it) m.Step<true>(*it);
    PP() = c.end;
  } else {
    Parser p(m, PP());
    p.Level(kBracketed, 0);
    if (!c.busy) p.Store(c, kBracketed);
  }
  if constexpr (kWantValue) return m.Finish(x);
  m.Finish();
  return false;
}

// The expression at PP, by its cached items when they match the text, else
// parsed (and cached for the next time). Returns Machine::Finish(x) when
// want_value, else leaves the value on the CalcStack and returns false.
template <bool kBracketed, bool kWantValue>
__attribute__((always_inline)) inline bool Evaluate(int64_t& x) {
  const uint16_t pp = PP();
  Compiled& c = Slot(pp);
  bool cached = c.key == Key(pp, kBracketed) && SameBytes(c, DS(pp)) &&
                int32_t(g.num.calc_top) - c.room >= int32_t(calc::StackFloor()) && g_nesting <= c.nest_max;
  // Registers alone: nothing in the form can nest further.
  if (cached && c.nfused && fast_expressions && Registers(c, x)) [[likely]] {
    PP() = c.end;
    if constexpr (kWantValue) return true;
    Word* v = calc::Push();
    if (c.truth) {
      v[0] = Word(x ? ((x < 0 ? kSignBit : 0) | 1) : 0);
      v[1] = 1;
    } else {
      SetSmallInt(v, x);
    }
    return false;
  }
  return Slow<kBracketed, kWantValue>(c, cached, x);
}

// ---- Compiled assignments ------------------------------------------------------
//
// An assignment `v = e` or `a(i, j) = e` whose subscripts and value are
// register forms keeps one fused program: the subscripts, then the value.
// It is keyed and validated like the expressions (position and the bytes of
// the whole statement up to its terminator) and runs only when it can do
// everything the general assignment would do without raising; otherwise
// the general assignment runs from the start.
struct CompiledAssignment {
  uint32_t key = 0;  // position | 1 << 16; 0: empty
  int32_t room = 0;
  int32_t nest_max = 0;
  uint16_t end = 0;    // the terminator
  uint16_t entry = 0;  // the target's entry
  uint8_t kind = 0;    // the target's token
  uint8_t nsub = 0;
  uint8_t nfused = 0;
  uint8_t nbytes = 0;
  uint64_t mask[2] = {};
  uint8_t bytes[kMaxBytes + 8];
  Fused fused[kMaxItems];
};
constinit CompiledAssignment g_assignments[128] = {};
inline CompiledAssignment& AssignmentSlot(uint16_t at) { return g_assignments[(at ^ (at >> 7)) & 127]; }
constexpr uint32_t AssignmentKey(uint16_t at) { return at | uint32_t(1) << 16; }

inline Word ShortOf(int64_t x) { return x < 0 ? Word(kSignBit | -x) : Word(x); }
inline int WordsOf(int64_t x) {
  uint64_t m = x < 0 ? -uint64_t(x) : uint64_t(x);
  return m ? (79 - __builtin_clzll(m)) / 16 : 0;
}

__attribute__((always_inline)) inline bool RunCompiled(const CompiledAssignment& a) {
  if (int32_t(g.num.calc_top) - a.room < int32_t(calc::StackFloor()) || g_nesting > a.nest_max || !fast_expressions ||
      !compiled_statements)
    return false;
  int64_t val[kMaxItems + 1];
  int vp = 0;
  int64_t x = 0, rem = 0;
  bool have_rem = false;
  if (!Run(a.fused, a.fused + a.nfused, val, vp, x, rem, have_rem)) return false;
  uint32_t lin;
  switch (a.kind) {
    case tok::kVarShort:
      if (x < -32767 || x > 32767) return false;
      if (have_rem) SetSmallInt(calc::RemainderCell(), rem);
      vars::SetSlotWord(a.entry, ShortOf(x));
      break;
    case tok::kVarLong:
    case tok::kVarFull:
      lin = vars::ParaLinear(vars::SlotWord(a.entry));
      if (lin > kMemorySize - 2 * memmap::kValueSlotBytes || (a.kind == tok::kVarLong && WordsOf(x) > g.num.word))
        return false;
      if (have_rem) SetSmallInt(calc::RemainderCell(), rem);
      SetSmallInt(vars::Linear(lin), x);
      break;
    default:
      if (!ElementAt(a.entry, a.kind, a.nsub, val + 1, lin)) return false;
      if (a.kind == tok::kArrayShort ? x < -32767 || x > 32767 : a.kind == tok::kArrayLong && WordsOf(x) > g.num.word)
        return false;
      if (have_rem) SetSmallInt(calc::RemainderCell(), rem);
      if (a.kind == tok::kArrayShort) vars::WrShort(lin, ShortOf(x));
      else SetSmallInt(vars::Linear(lin), x);
  }
  PP() = a.end;
  return true;
}

}  // namespace

Form RunAssignment(uint16_t at) {
  const CompiledAssignment& a = AssignmentSlot(at);
  if (a.key != AssignmentKey(at)) return Form::kCompile;
  // An entry without items marks a statement that has no form; its head
  // tells it from another statement there after an edit. (Running one the
  // general way is never wrong.)
  if (!a.nfused) return SameHead(a, DS(at)) ? Form::kGeneral : Form::kCompile;
  if (!SameBytes(a, DS(at))) return Form::kCompile;
  return RunCompiled(a) ? Form::kRan : Form::kGeneral;
}

void CompileAssignment(uint16_t at) {
  CompiledAssignment& a = AssignmentSlot(at);
  const uint8_t* p = DS(at);
  const uint8_t kind = p[0];
  Fused fused[kMaxItems];
  int out = 0, n = 0;
  int32_t room = 0, nest_max = kMaxNesting;
  uint16_t q = uint16_t(at + 2 + p[1]);
  if (vars::IsArrayKind(kind) && !FuseSubscripts(fused, out, at, n, q, room, nest_max)) return;
  if (*DS(q) != tok::kEqual) return;
  q = uint16_t(q + 1);
  const Compiled& e = Slot(q);
  if (e.key != Key(q, false) || !SameBytes(e, DS(q)) || !compiled_statements) return;
  const int nbytes = e.end - at + 1;
  const uint8_t t = *DS(e.end);
  if (nbytes > kMaxBytes || (t != tok::kColon && t != tok::kEol)) return;
  // `v = w` of long or full variables copies the image as it is.
  const uint8_t v = *DS(q);
  const bool lone = (kind == tok::kVarLong || kind == tok::kVarFull) && (v == tok::kVarLong || v == tok::kVarFull) &&
                    uint16_t(q + 2 + *DS(uint16_t(q + 1))) == e.end;
  if (lone || !e.nfused || out + e.nfused > kMaxItems) out = 0;  // no form: an empty entry says so
  else std::memcpy(fused + out, e.fused, sizeof(Fused) * e.nfused), out += e.nfused;
  a.key = AssignmentKey(at);
  a.room = std::max(room, e.room);
  a.nest_max = std::min(nest_max, e.nest_max);
  a.end = e.end;
  a.entry = vars::EntryAt(at);
  a.kind = kind;
  a.nsub = uint8_t(n);
  a.nfused = uint8_t(out);
  SetBytes(a, p, nbytes);
  std::memcpy(a.fused, fused, sizeof(Fused) * size_t(out));
}

void Primary() {
  const uint8_t* p = DS(PP());
  switch (p[0]) {
    case tok::kNumZero:
      calc::Push()[0] = 0;
      Advance();
      NumberSuffix();
      return;
    case tok::kNumShort: {
      Word w = Word(p[1] | p[2] << 8);
      Word* v = calc::Push();
      v[0] = w ? 1 : 0;
      v[1] = w;
      Advance(3);
      if (PeekTok() == tok::kFracMark || PeekTok() == tok::kImagUnit) NumberSuffix();
      return;
    }
    case tok::kNumLong: {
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
    case tok::kHex: {
      if (p[1] != tok::kNumLong) Raise(Msg::Syntax);
      int n = (p[2] | p[3] << 8) & kLenMask;
      if (n > kMaxWords) Raise(Msg::TooLarge);
      Word* v = calc::Push();
      std::memcpy(v, p + 2, size_t(n + 1) * 2);
      v[0] = Word(n);
      Normalize(v);
      Advance(4 + 2 * n);
      if (PeekTok() == tok::kImagUnit) NumberSuffix();
      return;
    }
    case tok::kImagUnit: {
      Word* v = calc::Push();
      v[0] = 0x2003;
      v[1] = 0;
      v[2] = 1;
      v[3] = 1;
      Advance();
      return;
    }
    case tok::kQuote: StringLiteral(); return;
    case tok::kPolyVariable: PolyVariable(); return;
    case '(':
      Advance();
      Bracketed();
      return;
    case tok::kVarShort: {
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
    case tok::kVarLong:
    case tok::kVarFull: {
      const Word* src = vars::Linear(vars::CheckedLinear(vars::ParaLinear(vars::SlotWord(Word(p[2] | p[3] << 8)))));
      CopyChecked(calc::Push(), src);
      Advance(2 + p[1]);
      return;
    }
    case tok::kArrayShort:
    case tok::kArrayLong:
    case tok::kArrayFull: {
      Advance();
      vars::Load(vars::ParseRefAfter(p[0]));
      return;
    }
    case tok::kPrefixC: CallBuiltin(g_functions->c); return;
    case tok::kPrefixD: CallBuiltin(g_functions->d); return;
    case tok::kFn:
      if (!fn_call) Raise(Msg::Syntax);
      Advance();
      fn_call();
      return;
    case tok::kRes:
      Advance();
      CopyChecked(calc::Push(), calc::RemainderCell());
      return;
    default:
      Raise(p[0] < tok::kPrefixC ? Msg::BadParameter : Msg::Syntax);
  }
}

void Expr() {
  int64_t x;
  Evaluate<false, false>(x);
}
void Bracketed() {
  int64_t x;
  Evaluate<true, false>(x);
}
bool ExprValue(int64_t& x) { return Evaluate<false, true>(x); }

void ApplyOperator(uint8_t tok) {
  Word* a = calc::At(1);
  Word* b = calc::Top();
  int64_t x, y, r, rem;
  bool have_rem;
  Op what = OpOf(tok);
  if (fast_expressions && what != kGeneral && what != kNeg && OperandValue(what, a, x) && OperandValue(what, b, y) &&
      Binary64(what, x, y, r, rem, have_rem)) {
    if (what >= kOr) {
      a[0] = Word(r);
      a[1] = 1;
    } else {
      SetSmallInt(a, r);
    }
    calc::Pop();
    return;
  }
  arith::Binary(tok);
}

bool IntValue(const Word* v, int64_t& out) {
  int64_t x;
  if (!arith::SmallInt(v, x) || x >= int64_t(1) << 48 || x <= -(int64_t(1) << 48)) return false;
  out = x;
  return true;
}

Word BracketedWord(bool& ok) {
  Bracketed();
  const Word* v = calc::Top();
  ok = v[0] == 0 || v[0] == 1;
  return ok && v[0] ? v[1] : 0;
}

int64_t ExprInt(int64_t lo, int64_t hi) {
  int64_t x;
  if (ExprValue(x)) {
    if (x >= int64_t(1) << 48 || x <= -(int64_t(1) << 48) || x < lo || x > hi) Raise(Msg::BadParameter);
    return x;
  }
  if (!IntValue(calc::Top(), x) || x < lo || x > hi) Raise(Msg::BadParameter);
  calc::Pop();
  return x;
}

bool NestingFull() { return g_nesting + 1 > kMaxNesting || platform::StackNearlyFull(); }

void UseFunctionTables(const FunctionTables& tables) { g_functions = &tables; }

void NestedPrimary() {
  NestingLevel level;
  Primary();
}

}  // namespace eval
}  // namespace kx
