/*
 * Keeps up to sixteen `ema(` arrays in expanded memory, as slots of one common size that each hold
 * a value image. An access parses subscripts to an address, copies the slot to the CalcStack,
 * works there and writes it back. The state in g_ema is shared: Connect must come first, through
 * useema, emaword or dim, and a new element size empties the table, because addresses depend on
 * it. RegisterEma installs Hook, through which dim, block, clr, neg, swap, inc and dec reach the
 * handlers here.
 */
#include "vars/ema.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "screen/output.h"
#include "eval/eval.h"
#include "num/arith.h"
#include "num/value.h"
#include "platform/ems.h"
#include "base/errors.h"
#include "base/interp.h"
#include "vars/assign.h"
#include "vars/vars.h"

namespace kx::vars {
namespace {

constexpr uint32_t kLimit = 1u << 27;     // 128 MB of expanded memory
constexpr uint32_t kPageGroup = 4 * 16384;  // the store grows by four 16 KB pages
// Declared bases stay below kLimit, so their upper 16 bits can never be all ones and cannot be
// taken for this mark.
constexpr uint32_t kUndeclared = 0xFFFF0000;

struct Descriptor {
  // d1 and d2 are the highest valid subscripts, not counts; d2 is 0 for an array with one
  // dimension.
  uint32_t base = kUndeclared;
  uint32_t d1 = 0, d2 = 0;
  bool Declared() const { return (base & 0xFFFF0000) != 0xFFFF0000; }
};

// The connection ("handle held"), the next free address and the element size.
struct EmaState {
  bool connected = false;
  uint32_t next_free = 0;
  int shift = 10;        // elements are 1 << shift bytes
  int capacity = 511;    // payload words an element holds
  Descriptor arrays[16];
};
EmaState g_ema;

// Picks the smallest power of two, from 4 to 1024 bytes, that holds the header word and the
// payload. 100 words need 202 bytes, so the slot is 256 bytes and the capacity 127. 540 words
// would need 1082 bytes and are capped at 1024, capacity 511.
void SetElementSize(int words) {
  int shift = 2;
  while ((1 << shift) < 2 * (words + 1) && shift < 10) ++shift;
  g_ema.shift = shift;
  g_ema.capacity = (1 << shift) / 2 - 1;
}

// Forgets the arrays but keeps the memory; the next declaration starts again at address 0.
void EmptyTable() {
  g_ema.next_free = 0;
  for (Descriptor& d : g_ema.arrays) d = Descriptor{};
}

void Connect() {
  // A second call must do nothing, since connecting drops existing arrays and resets the element
  // size.
  if (g_ema.connected) return;
  platform::Ems().Release();
  g_ema.connected = true;
  EmptyTable();
  SetElementSize(g.num.word);
}

// A nonnegative integer of at most two words, or `bad`.
uint32_t Index(Msg bad) {
  eval::Expr();
  const Word* v = calc::Top();
  uint32_t x = 0;
  if (IsZero(v)) {
  } else if (KindOf(v) == kKindInt && !IsNeg(v) && Len(v) <= 2) {
    // The low word comes first: 65541 is held as v[1] = 5 and v[2] = 1.
    x = v[1] | (Len(v) == 2 ? uint32_t(v[2]) << 16 : 0);
  } else {
    Raise(bad);
  }
  calc::Pop();
  return x;
}

uint8_t* Element(uint32_t addr) {
  // An element lies wholly inside the allocation; anything else is damage.
  if (uint64_t(addr) + (1u << g_ema.shift) > platform::Ems().Size()) {
    // The connection is dropped before the error is raised, so the arrays must be declared anew
    // afterwards.
    ReleaseEma();
    Raise(Msg::EmaFull);
  }
  return platform::Ems().At(addr);
}

// The destination needs room for the header and `capacity` payload words.
void ReadElement(uint32_t addr, Word* dst) {
  const uint8_t* p = Element(addr);
  Word h;
  std::memcpy(&h, p, 2);
  const int n = std::min<int>(h & kLenMask, g_ema.capacity);
  std::memcpy(dst, p, size_t(2 * (n + 1)));
  if (n != (h & kLenMask)) dst[0] = Word((h & ~kLenMask) | n);  // a damaged header stays inside its element
}

void WriteElement(uint32_t addr, const Word* v) {
  // The length is checked before anything is copied, so a value that is too long leaves the
  // element unchanged.
  if (Len(v) > g_ema.capacity) Raise(Msg::TooLarge);
  std::memcpy(Element(addr), v, size_t(2 * ImageWords(v)));
}

// ---- element references ---------------------------------------------------------

// Parses "[n;] i[, j])" behind `ema(` and returns the element address.
uint32_t ElementAddress() {
  if (!g_ema.connected) Raise(Msg::Undefined);
  uint32_t n = 0;
  uint32_t i = Index(Msg::BadParameter);
  // The first number is the array number only if a semicolon follows; otherwise it is the first
  // subscript of array 0.
  if (Accept(tok::kSemicolon)) {
    n = i;
    if (n > 15) Raise(Msg::BadParameter);
    i = Index(Msg::BadParameter);
  }
  const Descriptor& d = g_ema.arrays[n];
  if (!d.Declared()) Raise(Msg::Undefined);
  bool two = false;
  uint32_t j = 0;
  if (Accept(tok::kComma)) {
    j = Index(Msg::BadParameter);
    two = true;
  }
  if (!Accept(')')) Raise(Msg::Syntax);
  // An array with two dimensions demands both subscripts, while one with a single dimension also
  // accepts a second subscript of 0.
  if (i > d.d1 || j > d.d2 || (!two && d.d2 != 0)) Raise(Msg::BadParameter);
  // Row by row, the second subscript fastest: with d2 = 4 and 256-byte elements, (2,3) is element
  // 2 * 5 + 3 = 13, 3328 bytes behind base.
  return d.base + uint32_t((uint64_t(i) * (d.d2 + 1) + j) << g_ema.shift);
}

}  // namespace

void ElementValue() {
  // The address is worked out before the Push, because parsing the subscripts uses the CalcStack
  // itself.
  const uint32_t a = ElementAddress();
  ReadElement(a, calc::Push());
}

namespace {

bool IsBlockOperator(uint8_t t) {
  return t == tok::kPlus || t == tok::kMinus || t == tok::kTimes || t == tok::kDivide ||
         t == tok::kMod || t == tok::kIntDiv || t == tok::kRatDiv;
}

}  // namespace

// `ema(`...`) = e` and `ema(`...`) op= e` as a statement (behind 0x80 0xF5).
void ElementAssignStatement() {
  const uint32_t a = ElementAddress();
  const uint8_t t = PeekTok();
  if (t == tok::kEqual) {
    Advance();
    eval::Expr();
    WriteElement(a, calc::Top());
    calc::Pop();
    return;
  }
  // Power is allowed for a single element but not in the block form, which tests IsBlockOperator
  // alone.
  if ((IsBlockOperator(t) || t == tok::kPower) && PeekTok(1) == tok::kEqual) {
    Advance(2);
    // The old value goes on the stack before the right side is evaluated, as the left operand of
    // the operator.
    ReadElement(a, calc::Push());
    eval::Expr();
    eval::ApplyOperator(t);
    WriteElement(a, calc::Top());
    calc::Pop();
    return;
  }
  Raise(Msg::Syntax);
}

namespace {

bool AtEma() { return PeekTok() == tok::kPrefixC && PeekTok(1) == tok::kCEma; }
void ExpectEma() {
  if (!AtEma()) Raise(Msg::Syntax);
  Advance(2);
}

void Step(int delta) {
  ExpectEma();
  const uint32_t a = ElementAddress();
  Word* v = calc::Push();
  ReadElement(a, v);
  if (!IsZero(v) && KindOf(v) != kKindInt) Raise(Msg::BadParameter);
  Word* one = calc::Push();
  SetInt(one, 1);
  // ApplyOperator replaces the two operands by one result, hence the single Pop. If that result
  // has outgrown the slot, WriteElement raises and the element keeps its old value.
  eval::ApplyOperator(delta > 0 ? tok::kPlus : tok::kMinus);
  WriteElement(a, calc::Top());
  calc::Pop();
}

// ---- sections ----------------------------------------------------------------------

struct Range {
  uint32_t lo = 0, hi = 0;
};

struct Section {
  uint32_t base = 0, d2 = 0;
  Range r1, r2;
  // An unused second range is 0 to 0 and counts as one column.
  uint64_t Count() const { return uint64_t(r1.hi - r1.lo + 1) * (r2.hi - r2.lo + 1); }
  // Visits the elements row by row, the second index fastest.
  template <class F>
  void ForEach(F fn) const {
    // The 64-bit counters can pass any 32-bit upper bound, so the loops end even at the highest
    // one.
    for (uint64_t i = r1.lo; i <= r1.hi; ++i)
      for (uint64_t j = r2.lo; j <= r2.hi; ++j) fn(base + uint32_t((i * (d2 + 1) + j) << g_ema.shift));
  }
};

Range ParseRange(uint32_t bound) {
  Range r;
  if (PeekTok() == tok::kTimes && (PeekTok(1) == tok::kComma || PeekTok(1) == ')')) {
    Advance();
    r.hi = bound;
    return r;
  }
  r.lo = r.hi = Index(Msg::BadSubscript);
  if (Accept(tok::kRange)) r.hi = Index(Msg::BadSubscript);
  if (r.hi > bound || r.hi < r.lo) Raise(Msg::BadSubscript);
  return r;
}

// "ema(" [n;] r1 [, r2] ")"; `ema(` itself at PP.
Section ParseSection() {
  ExpectEma();
  if (!g_ema.connected) Raise(Msg::Undefined);
  uint32_t n = 0;
  // `*` right behind `ema(` is array 0 whole; a number followed by ";" is the
  // array number; otherwise the number starts the first range.
  bool first_parsed = false;
  uint32_t first = 0;
  // The number has to be evaluated before its role is known: in `ema(3;*)` it selects array 3, in
  // `ema(3,*)` it is row 3 of array 0. In the second case it is already consumed and must not be
  // parsed again as a range.
  if (!(PeekTok() == tok::kTimes && (PeekTok(1) == tok::kComma || PeekTok(1) == ')'))) {
    first = Index(Msg::BadSubscript);
    if (Accept(tok::kSemicolon)) {
      if (first > 15) Raise(Msg::BadParameter);
      n = first;
    } else {
      first_parsed = true;
    }
  }
  const Descriptor& d = g_ema.arrays[n];
  if (!d.Declared()) Raise(Msg::Undefined);
  Section s;
  s.base = d.base;
  s.d2 = d.d2;
  if (!first_parsed) {
    s.r1 = ParseRange(d.d1);
  } else {
    s.r1.lo = s.r1.hi = first;
    if (Accept(tok::kRange)) s.r1.hi = Index(Msg::BadSubscript);
    if (s.r1.hi > d.d1 || s.r1.hi < s.r1.lo) Raise(Msg::BadSubscript);
  }
  // An omitted second range stays 0 to 0, which covers a one-dimensional array fully.
  if (Accept(tok::kComma)) s.r2 = ParseRange(d.d2);
  if (!Accept(')')) Raise(Msg::Syntax);
  return s;
}

// The second section of a two-section form: `block` (optional only for swap)
// then an EMA section; an ordinary array there is the syntax error.
Section SecondSection(bool block_optional) {
  if (!Accept(tok::kBlock) && !block_optional) Raise(Msg::Syntax);
  if (!AtEma()) Raise(Msg::Syntax);
  return ParseSection();
}

void Pair(const Section& a, const Section& b, void (*fn)(uint32_t, uint32_t, uint8_t), uint8_t op) {
  // Counts are compared before the first element is touched, so a mismatch changes nothing. Only
  // the totals matter: 2 by 3 pairs with 6 by 1.
  if (a.Count() != b.Count()) Raise(Msg::BlockCount);
  // ForEach runs to its end and cannot be stepped, so the addresses of one section are listed
  // first and then taken by position.
  std::vector<uint32_t> second;
  second.reserve(size_t(b.Count()));
  b.ForEach([&](uint32_t y) { second.push_back(y); });
  size_t k = 0;
  a.ForEach([&](uint32_t x) { fn(x, second[k++], op); });
}

void CopyPair(uint32_t x, uint32_t y, uint8_t) {
  Word* v = calc::Push();
  ReadElement(y, v);
  WriteElement(x, v);
  calc::Pop();
}

void OperatePair(uint32_t x, uint32_t y, uint8_t op) {
  ReadElement(x, calc::Push());
  ReadElement(y, calc::Push());
  eval::ApplyOperator(op);
  WriteElement(x, calc::Top());
  calc::Pop();
}

// Both values are read before either is written. Each came from a slot of the same size, so
// neither write can fail for length.
void SwapPair(uint32_t x, uint32_t y, uint8_t) {
  Word* a = calc::Push();
  ReadElement(x, a);
  Word* b = calc::Push();
  ReadElement(y, b);
  WriteElement(x, b);
  WriteElement(y, a);
  calc::Pop();
  calc::Pop();
}

// Three free CalcStack slots before anything is done.
void NeedThreeSlots() {
  // The scalar form of the compound assignment has three values on the stack at its deepest;
  // checking first avoids stopping with part of the section changed.
  if (uint32_t(g.num.calc_top) < uint32_t(calc::StackFloor()) + 3u * memmap::kValueSlotBytes) Raise(Msg::ControlStructure);
}

// `block ema(`...`)` ... (the block guard is held by the caller).
void SectionBlockStatement() {
  const Section a = ParseSection();
  const uint8_t t = PeekTok();
  if (t == tok::kEqual) {
    Advance();
    if (PeekTok() == tok::kBlock) {
      Pair(a, SecondSection(false), CopyPair, 0);
      return;
    }
    eval::Expr();
    // The same value goes to each element, so one that is too long already raises at the first
    // write, with the section unchanged.
    a.ForEach([&](uint32_t x) { WriteElement(x, calc::Top()); });
    calc::Pop();
    return;
  }
  if (IsBlockOperator(t) && PeekTok(1) == tok::kEqual) {
    NeedThreeSlots();
    Advance(2);
    if (PeekTok() == tok::kBlock) {
      Pair(a, SecondSection(false), OperatePair, t);
      return;
    }
    eval::Expr();
    a.ForEach([&](uint32_t x) {
      ReadElement(x, calc::Push());
      CopyValue(calc::Push(), calc::At(1));
      eval::ApplyOperator(t);
      WriteElement(x, calc::Top());
      calc::Pop();
    });
    calc::Pop();
    return;
  }
  Raise(Msg::Syntax);
}

void ClearSection() {
  const Section a = ParseSection();
  // A zero header word reads back as the value zero, so the payload can stay.
  a.ForEach([](uint32_t x) { std::memset(Element(x), 0, 2); });
}

void NegateSection() {
  const Section a = ParseSection();
  a.ForEach([](uint32_t x) {
    Word* v = calc::Push();
    ReadElement(x, v);
    if (!IsZero(v)) {
      const Word k = KindOf(v);
      // Raised on reaching such an element; those before it are already negated.
      if (k == kKindString || k == kKindPacked) Raise(Msg::BadParameter);
      arith::Neg(v);
      WriteElement(x, v);
    }
    calc::Pop();
  });
}

void SwapElements() {
  ExpectEma();
  const uint32_t a = ElementAddress();
  if (!Accept(tok::kComma) || !AtEma()) Raise(Msg::Syntax);
  Advance(2);
  SwapPair(a, ElementAddress(), 0);
}

void SwapSections() {
  const Section a = ParseSection();
  if (!Accept(tok::kComma)) Raise(Msg::Syntax);
  Pair(a, SecondSection(true), SwapPair, 0);
}

// ---- declarations and settings ---------------------------------------------------

void Declare() {
  ExpectEma();
  // Connecting here makes a preceding useema unnecessary.
  Connect();
  uint32_t n = 0;
  uint32_t d1 = Index(Msg::BadParameter);
  if (Accept(tok::kSemicolon)) {
    if (d1 > 15) Raise(Msg::BadParameter);
    n = d1;
    d1 = Index(Msg::BadParameter);
  }
  uint32_t d2 = 0;
  if (Accept(tok::kComma)) d2 = Index(Msg::BadParameter);
  if (!Accept(')')) Raise(Msg::BadParameter);
  Descriptor& d = g_ema.arrays[n];
  if (d.Declared()) Raise(Msg::DuplicateArray);
  // For subscripts up to (9,4) and 256-byte elements this is 10 * 5 * 256 = 12800 bytes.
  const uint64_t bytes = (uint64_t(d1) + 1) * (uint64_t(d2) + 1) << g_ema.shift;
  if (bytes > 0xFFFFFFFFu) Raise(Msg::EmaFull);
  const uint64_t end = uint64_t(g_ema.next_free) + bytes;
  if (end >= kLimit) Raise(Msg::EmaFull);
  // The store grows to the end of this array only: memory follows the arrays.
  const uint32_t want = uint32_t((end + kPageGroup - 1) / kPageGroup * kPageGroup);
  // `want` is a multiple of 64 KB: an end at 12800 asks for 65536, and further small arrays then
  // fit without resizing. The descriptor is filled in only after this succeeds, so a refused
  // resize leaves the array undeclared.
  if (want > platform::Ems().Size() && !platform::Ems().Resize(want)) Raise(Msg::EmaFull);
  d.base = g_ema.next_free;
  d.d1 = d1;
  d.d2 = d2;
  g_ema.next_free = uint32_t(end);
  // Clears the header word of each slot, since memory reused after EmptyTable may still hold old
  // values.
  for (uint64_t a = d.base; a < end; a += 1u << g_ema.shift) std::memset(platform::Ems().At(uint32_t(a)), 0, 2);
}

}  // namespace

void UseemaStatement() { Connect(); }

void EmawordStatement() {
  Connect();
  // Without an operand the current capacity is kept, and SetElementSize arrives at the same slot
  // size again.
  int w = g_ema.capacity;
  bool print = false;
  if (PeekTok() == tok::kTimes) {
    Advance();
    w = g.num.word;
  } else if (!AtStatementEnd()) {
    eval::Expr();
    const Word* v = calc::Top();
    if (IsZero(v) || KindOf(v) != kKindInt || IsNeg(v) || Len(v) != 1 || v[1] > 540) Raise(Msg::BadParameter);
    w = v[1];
    calc::Pop();
    print = true;
  }
  SetElementSize(w);
  if (print) {
    output::NewLineIfNeeded();
    output::Write(host.shell.english ? "Words of an EMA array element: "
                                  : "\x82""d\x82l\x82`\x94z\x97\xF1\x82\xCC\x97v\x91""f\x82\xCC\x83\x8F\x81[\x83h\x90\x94\x82\xCD ");  // ＥＭＡ配列の要素のワード数は
    // Prints the capacity reached after rounding, not the number asked for: 100 gives 127.
    output::WriteU16(unsigned(g_ema.capacity));
    output::NewLine();
  }
  // Runs for all forms, even if the size is unchanged, so existing arrays are lost.
  EmptyTable();
}

namespace {

// PP is still at `ema(` on entry; the handlers consume those two tokens through ExpectEma.
void Hook(EmaUse use) {
  switch (use) {
    case EmaUse::kDim: Declare(); return;
    case EmaUse::kBlock: SectionBlockStatement(); return;
    case EmaUse::kClrBlock: ClearSection(); return;
    case EmaUse::kNegBlock: NegateSection(); return;
    case EmaUse::kSwapBlock: SwapSections(); return;
    case EmaUse::kSwap: SwapElements(); return;
    case EmaUse::kInc: Step(1); return;
    case EmaUse::kDec: Step(-1); return;
  }
}

}  // namespace

void ReleaseEma() {
  g_ema.connected = false;
  EmptyTable();
  platform::Ems().Release();
}

bool EmaHeld() { return g_ema.connected; }

bool AtEmaElement() { return AtEma(); }
// The address holds only while the arrays and the element size stay as they are; emptying the
// table ends its meaning.
uint32_t ParseEmaElement() {
  ExpectEma();
  return ElementAddress();
}
void StoreEmaElement(uint32_t addr, const uint16_t* v) { WriteElement(addr, v); }

void RegisterEma() {
  ema_statement = Hook;
}

}  // namespace kx::vars
