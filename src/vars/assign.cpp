/*
 * Runs the statements that change variables, reading tokens at PP and raising an error where the
 * text or a value does not fit. A target becomes a Ref, values pass over the CalcStack, and the
 * store takes the result off again; plain assignments try shorter ways first. Short variables (cls
 * 0) are sign-and-magnitude words, the others images with a header word. Block forms turn an array
 * section into a Section that yields addresses, while a BlockGuard marks the block as active.
 * Operands starting with `ema(` go to the ema_statement hook. Dim and erase share one array area,
 * kept packed below array_free.
 */
#include "vars/assign.h"
#include "vars/string_append.h"

#include <algorithm>
#include <cstring>

#include "eval/eval.h"
#include "eval/sum_into.h"
#include "num/arith.h"
#include "num/integer.h"
#include "vars/vars.h"

namespace kx::vars {
namespace {

bool IsVariableToken(uint8_t t) { return t >= tok::kVarFirst && t <= tok::kVarLast; }
// Without an installed hook this is false, and `ema(` is left to the ordinary parsers.
bool AtEma() { return PeekTok() == tok::kPrefixC && PeekTok(1) == tok::kCEma && ema_statement; }
bool IsArrayToken(uint8_t t) { return t == tok::kArrayShort || t == tok::kArrayLong || t == tok::kArrayFull; }

// Operator tokens that have an operation (the compound assignment applies any of them).
bool IsOperator(uint8_t t) {
  return t == tok::kOr || t == tok::kAnd || (t >= tok::kEqual && t <= tok::kNe) || t == tok::kPlus ||
         t == tok::kMinus || (t >= tok::kTimes && t <= tok::kRatDiv) || t == tok::kPower;
}

// Bit 15 is the sign, the low 15 bits the magnitude: -5 becomes 0x8005. The caller keeps x within
// -32767..32767. Zero gets no sign bit, so a short can be tested for zero by its whole word.
Word ShortOf(int32_t x) { return x == 0 ? Word(0) : x < 0 ? Word(0x8000 | -x) : Word(x); }
int32_t ShortValue(Word s) { return (s & 0x8000) ? -int32_t(s & 0x7FFF) : int32_t(s); }

Ref ParseVariable() {
  if (!IsVariableToken(PeekTok())) Raise(Msg::Syntax);
  return ParseRef();
}

// Calls fn(ref) for every variable of a `,` list.
template <class F>
void ForEachInList(F fn) {
  for (;;) {
    fn(ParseVariable());
    if (!Accept(tok::kComma)) return;
  }
}

// Only the first operand may be an EMA element; what follows its comma is a list of ordinary
// variables.
void StepBy(int delta) {
  if (AtEma()) {
    ema_statement(delta > 0 ? EmaUse::kInc : EmaUse::kDec);
    if (!Accept(tok::kComma)) return;
  }
  ForEachInList([&](const Ref& r) {
    if (r.cls == 0) {
      int32_t x = ShortValue(RdShort(r.lin)) + delta;
      // The range is symmetric because the sign-and-magnitude form cannot hold -32768. The test
      // comes before the write, so 32767 plus 1 raises and leaves the variable at 32767.
      if (x > 32767 || x < -32767) Raise(Msg::TooLarge);
      WrShort(r.lin, ShortOf(x));
      return;
    }
    const Word* v = Linear(r.lin);
    if (KindOf(v) != kKindInt) Raise(Msg::BadParameter);
    Load(r);
    if (delta > 0) ki::AddWord(calc::Top(), 1);
    else ki::SubWord(calc::Top(), 1);
    StorePop(r);
  });
}

// ---- block sections ---------------------------------------------------------

struct Section {
  // Bounds are inclusive. `cur` holds the subscripts of the element that Next will deliver next,
  // and `stride` counts elements, not bytes.
  uint8_t kind = 0;
  uint32_t base = 0;  // linear address of element 0
  uint32_t ew = 0;    // element words
  int dims = 0;
  uint32_t lo[3] = {}, hi[3] = {}, cur[3] = {}, stride[3] = {};
  bool done = false;

  uint32_t Count() const {
    uint32_t n = 1;
    for (int i = 0; i < dims; ++i) n *= hi[i] - lo[i] + 1;
    return n;
  }
  // Address of the next element in row-major order; false when exhausted.
  bool Next(uint32_t& lin) {
    if (done) return false;
    uint32_t number = 0;
    for (int i = 0; i < dims; ++i) number += cur[i] * stride[i];
    // Element words times 2 gives bytes. With strides 5 and 1, subscripts (2,3) make number 13, so
    // a short element lies 26 bytes behind base.
    lin = CheckedLinear(base + number * ew * 2);
    int i = dims - 1;
    // Counts like an odometer: an index at its upper bound returns to its lower one and carries to
    // the left. When the carry leaves the first index, `lin` already holds the last element, so
    // this call still returns true and the next one returns false.
    for (; i >= 0; --i) {
      if (cur[i] < hi[i]) {
        ++cur[i];
        break;
      }
      cur[i] = lo[i];
    }
    if (i < 0) done = true;
    return true;
  }
};

uint32_t RangeBound() {
  eval::Expr();
  const Word* v = calc::Top();
  // A header of 0 is the value zero and 1 a positive integer of one word, so this single test
  // turns away negative, longer and non-integer values. The result lies in 0..65535.
  if (v[0] != 0 && v[0] != 1) Raise(Msg::BadSubscript);
  uint32_t s = v[0] ? v[1] : 0;
  calc::Pop();
  return s;
}

Section ParseSection() {
  uint8_t kind = PeekTok();
  if (!IsArrayToken(kind)) Raise(Msg::Syntax);
  uint16_t entry = EntryAt(PP());
  // Steps over the token, the length byte and the name, which leaves PP at the first subscript.
  PP() = uint16_t(PP() + 2 + *DS(uint16_t(PP() + 1)));
  uint16_t seg = SlotWord(entry);
  if (!seg) Raise(Msg::Undefined);
  const Word* h = Linear(ParaLinear(seg));
  Section s;
  s.kind = kind;
  // The slot holds a paragraph number. The array header takes 32 bytes there and element 0 follows
  // it.
  s.base = ParaLinear(seg) + 32;
  s.ew = ElementWords(kind);
  s.dims = h[0];
  for (int i = 0;; ++i) {
    if (i >= s.dims) Raise(Msg::BadSubscript);
    // Bound and stride alternate in the header from word 2 on, as DimStatement writes them.
    uint32_t bound = h[2 + 2 * i];
    s.stride[i] = h[3 + 2 * i];
    uint32_t lo, hi;
    // A `*` means the whole dimension only when a comma or the closing bracket follows.
    if (PeekTok() == tok::kTimes && (PeekTok(1) == tok::kComma || PeekTok(1) == ')')) {
      Advance();
      lo = 0;
      hi = bound;
    } else {
      lo = hi = RangeBound();
      if (Accept(tok::kRange)) hi = RangeBound();
    }
    if (lo > hi || hi > bound) Raise(Msg::BadSubscript);
    s.lo[i] = s.cur[i] = lo;
    s.hi[i] = hi;
    if (Accept(')')) {
      // Too few subscripts fail here, too many at the top of the loop.
      if (i + 1 != s.dims) Raise(Msg::BadSubscript);
      break;
    }
    if (!Accept(tok::kComma)) Raise(Msg::Syntax);
  }
  return s;
}

Ref ElementRef(const Section& s, uint32_t lin) {
  return Ref{s.kind, uint8_t(ClassOf(s.kind)), true, 0, lin};
}

// Walks two sections pairwise; "block の個数が違います" as soon as one ends first.
template <class F>
void Pairwise(Section& a, Section& b, F fn) {
  uint32_t x, y;
  for (;;) {
    // Both sections advance before the comparison. With 3 elements against 2, two pairs are
    // processed and stay changed, and the third round raises.
    bool ha = a.Next(x), hb = b.Next(y);
    if (!ha && !hb) return;
    if (ha != hb) Raise(Msg::BlockCount);
    fn(x, y);
  }
}

struct BlockGuard {
  BlockGuard() {
    // The test precedes the assignment, so a nested block raises without touching the flag of the
    // outer one.
    if (g.vars.block_active) Raise(Msg::BlockNesting);
    g.vars.block_active = true;
  }
  ~BlockGuard() { CancelBlock(); }
};

bool IsBlockOperator(uint8_t t) {
  return t == tok::kPlus || t == tok::kMinus || t == tok::kTimes || t == tok::kDivide || t == tok::kMod ||
         t == tok::kIntDiv || t == tok::kRatDiv;
}

void NegateRef(const Ref& r) {
  if (r.cls == 0) {
    Word s = RdShort(r.lin);
    // A zero short is skipped because flipping its sign would give 0x8000, a second form of zero.
    if (s) WrShort(r.lin, Word(s ^ 0x8000));
    return;
  }
  const Word* v = Linear(r.lin);
  if (IsZero(v)) return;
  Word k = KindOf(v);
  if (k == kKindString || k == kKindPacked) Raise(Msg::BadParameter);
  Load(r);
  arith::Neg(calc::Top());
  StorePop(r);
}

void ClearRef(const Ref& r) {
  if (r.cls == 0) WrShort(r.lin, 0);
  else *Linear(r.lin) = 0;
}

void SwapRefs(const Ref& a, const Ref& b) {
  if (a.cls != b.cls) Raise(Msg::TypeMismatch);
  if (a.cls == 0) {
    Word t = RdShort(a.lin);
    WrShort(a.lin, RdShort(b.lin));
    WrShort(b.lin, t);
    return;
  }
  Word* x = Linear(a.lin);
  Word* y = Linear(b.lin);
  CheckImage(x);
  CheckImage(y);
  // The longer image decides how much moves, plus one header word: lengths 2 and 5 exchange 6
  // words each. Words beyond the shorter image travel along but are outside its length.
  int n = std::max(Len(x), Len(y)) + 1;
  for (int i = 0; i < n; ++i) std::swap(x[i], y[i]);
}

void BlockAssign(Section& a) {
  if (Accept(tok::kBlock)) {
    Section b = ParseSection();
    // Each pair is stored before the next is loaded, so a source element that overlaps an earlier
    // target is read with its new value.
    Pairwise(a, b, [&](uint32_t x, uint32_t y) {
      Ref rb = ElementRef(b, y);
      Load(rb);
      StorePop(ElementRef(a, x));
    });
    return;
  }
  // The right side is evaluated once. Store leaves it on the CalcStack for the next element, and
  // the Pop after the loop removes it.
  eval::Expr();
  Ref ra = ElementRef(a, 0);
  uint32_t x;
  while (a.Next(x)) {
    ra.lin = x;
    Store(ra, calc::Top());
  }
  calc::Pop();
}

void BlockCompound(Section& a, uint8_t op) {
  if (Accept(tok::kBlock)) {
    Section b = ParseSection();
    calc::Scratch(2);
    Pairwise(a, b, [&](uint32_t x, uint32_t y) {
      Ref ra = ElementRef(a, x);
      Load(ra);
      Load(ElementRef(b, y));
      eval::ApplyOperator(op);
      StorePop(ra);
    });
    return;
  }
  eval::Expr();
  calc::Scratch(2);
  uint32_t x;
  while (a.Next(x)) {
    Ref ra = ElementRef(a, x);
    Load(ra);
    CopyValue(calc::Push(), calc::At(1));
    eval::ApplyOperator(op);
    StorePop(ra);
  }
  calc::Pop();
}

// `v = w` with w a simple long or full variable and nothing behind it: the
// image moves once, by its length, instead of onto the CalcStack and off
// again. The checks and messages are the evaluator's and the store's; a
// CalcStack without room for the operand leaves it to the evaluator, which
// reports that.
bool CopyLoneVariable(Word* dst, uint8_t dst_kind) {
  // PP stays put until the copy is certain, so each `false` lets the caller parse the same text
  // from its start.
  const uint16_t at = PP();
  const uint8_t t = *DS(at);
  if (t != tok::kVarLong && t != tok::kVarFull) return false;
  const uint16_t behind = uint16_t(at + 2 + *DS(uint16_t(at + 1)));
  if (*DS(behind) != tok::kEol && *DS(behind) != tok::kColon) return false;
  // The CalcStack grows downwards; this asks whether one more slot fits above its floor.
  if (uint32_t(g.num.calc_top) < uint32_t(calc::StackFloor()) + memmap::kValueSlotBytes) return false;
  const Word* src = Linear(CheckedLinear(ParaLinear(SlotWord(EntryAt(at)))));
  CheckImage(src);
  PP() = behind;
  if (dst_kind == tok::kVarLong && Len(src) > g.num.word) Raise(Msg::TooLarge);
  CopyValue(dst, src);
  return true;
}

// Entered with PP one behind the variable token, on the length byte of its name. Simple variables
// followed by `=` take the two short ways; array elements and compound assignments go through a
// Ref.
void GeneralAssignment() {
  uint8_t kind = *DS(uint16_t(PP() - 1));
  // With a name length of 3, the `=` is at PP+4 and the expression starts at PP+5, hence the `1 +`
  // here and the `2 +` in Advance.
  if (kind == tok::kVarShort && PeekTok(1 + PeekTok()) == tok::kEqual) {
    // v% = e: the common short store without a Ref.
    uint16_t entry = EntryAt(uint16_t(PP() - 1));
    Advance(2 + PeekTok());
    int64_t x;
    // On true the result is in x and there is nothing to pop; on false it is on the CalcStack and
    // is checked and popped below.
    if (eval::ExprValue(x)) {
      if (x < -32767 || x > 32767) Raise(Msg::TooLarge);
      SetSlotWord(entry, ShortOf(int32_t(x)));
      return;
    }
    const Word* v = calc::Top();
    if (v[0] & kKindReal) Raise(Msg::ShortFraction);
    int n = Len(v);
    if (n > 1 || (n == 1 && v[1] >= 0x8000)) Raise(Msg::TooLarge);
    // A zero magnitude is stored as plain 0, whatever the sign in the header.
    SetSlotWord(entry, n == 0 || v[1] == 0 ? Word(0) : Word((v[0] & kSignBit) | v[1]));
    calc::Pop();
    return;
  }
  if ((kind == tok::kVarLong || kind == tok::kVarFull) && PeekTok(1 + PeekTok()) == tok::kEqual) {
    // v = e for a simple long or full variable, as StorePop would do it.
    uint32_t lin = CheckedLinear(ParaLinear(SlotWord(EntryAt(uint16_t(PP() - 1)))));
    Advance(2 + PeekTok());
    // Each of these three has completed the assignment when it returns true. On false PP must
    // still be at the start of the expression, since the next attempt parses it again.
    if (CopyLoneVariable(Linear(lin), kind)) return;
    if (eval::SumInto(Linear(lin), kind == tok::kVarLong ? g.num.word : kMaxWords)) return;
    if (AppendString(lin, kind)) return;
    int64_t x;
    if (eval::ExprValue(x)) {
      // Negating as unsigned gives the right magnitude even for the smallest int64_t. The size
      // test is limited to fewer than 4 words because x always fits in 4 and a shift by 64 would
      // be undefined. With 2 words, 4294967296 >> 32 is 1 and raises, while 4294967295 passes.
      uint64_t m = x < 0 ? -uint64_t(x) : uint64_t(x);
      if (kind == tok::kVarLong && g.num.word < 4 && (m >> (16 * g.num.word)) != 0) Raise(Msg::TooLarge);
      arith::SetSmallInt(Linear(lin), x);
      return;
    }
    const Word* v = calc::Top();
    if (kind == tok::kVarLong && Len(v) > g.num.word) Raise(Msg::TooLarge);
    CopyValue(Linear(lin), v);
    calc::Pop();
    return;
  }
  Ref r = ParseRefAfter(kind);
  uint8_t t = PeekTok();
  if (t == tok::kEqual) {
    Advance();
    eval::Expr();
    StorePop(r);
    return;
  }
  if (IsOperator(t) && PeekTok(1) == tok::kEqual) {
    // The old value is loaded before the right side is evaluated, which makes it the left operand:
    // `v -= e` computes v - e.
    Load(r);
    Advance(2);
    eval::Expr();
    eval::ApplyOperator(t);
    StorePop(r);
    return;
  }
  Raise(Msg::Syntax);
}

}  // namespace

void AssignStatement() {
  // The position of the variable token is kept because the assignment moves PP, and
  // CompileAssignment needs the start. Compilation comes after the general run, so the statement
  // has run to its end once by then.
  const uint16_t at = uint16_t(PP() - 1);
  const eval::Form f = eval::RunAssignment(at);
  if (f == eval::Form::kRan) return;
  GeneralAssignment();
  if (f == eval::Form::kCompile) eval::CompileAssignment(at);
}

void DimStatement() {
  for (;;) {
    if (AtEma()) {
      ema_statement(EmaUse::kDim);
      if (!Accept(tok::kComma)) return;
      continue;
    }
    uint8_t kind = PeekTok();
    if (!IsArrayToken(kind)) Raise(Msg::Syntax);
    if (g.exec.call_top) Raise(Msg::CannotDo);
    uint16_t entry = EntryAt(PP());
    PP() = uint16_t(PP() + 2 + *DS(uint16_t(PP() + 1)));
    if (SlotWord(entry)) Raise(Msg::DuplicateArray);
    uint32_t b[3] = {0, 0, 0};
    int dims = 0;
    for (;;) {
      if (dims == 3) Raise(Msg::Syntax);
      eval::Expr();
      const Word* v = calc::Top();
      // 0xFFFF is refused because the number of elements, bound + 1, must itself fit in a word.
      if ((v[0] != 0 && v[0] != 1) || (v[0] && v[1] == 0xFFFF)) Raise(Msg::BadSubscript);
      b[dims++] = v[0] ? v[1] : 0;
      calc::Pop();
      if (Accept(')')) break;
      if (!Accept(tok::kComma)) Raise(Msg::Syntax);
    }
    // Missing dimensions count as bound 0, so one calculation serves all forms. For bounds (2,3),
    // stride2 is 1, stride1 is 4 and there are 3 * 4 = 12 elements. A stride must fit in a header
    // word, hence the limit.
    uint32_t stride2 = b[2] + 1;
    uint32_t stride1 = (b[1] + 1) * (b[2] + 1);
    if (stride1 > 0xFFFF) Raise(Msg::BadSubscript);
    uint64_t elements = uint64_t(b[0] + 1) * stride1;
    uint32_t ew = ElementWords(kind);
    // Two paragraphs hold the header and the third covers the division's remainder: 12 short
    // elements take 12 / 8 + 3 = 4 paragraphs, 64 bytes for the 56 needed.
    uint64_t paragraphs = elements * ew / 8 + 3;
    auto& vs = g.vars;
    if (uint64_t(vs.array_free) + paragraphs >= varmap::Top()) Raise(Msg::VariableAreaFull);
    uint16_t seg = vs.array_free;
    vs.array_free = uint16_t(vs.array_free + paragraphs);
    // The slot is set only after the space check, so a dim that fails there leaves the array
    // undeclared.
    SetSlotWord(entry, seg);
    uint32_t lin = ParaLinear(seg);
    Word* h = Linear(lin);
    std::memset(h, 0, 32);
    h[0] = Word(dims);
    h[2] = Word(b[0]);
    h[3] = Word(stride1);
    h[4] = Word(b[1]);
    h[5] = Word(stride2);
    h[6] = Word(b[2]);
    h[7] = 1;
    if (ew == 1) {
      std::memset(g.mem.At(lin + 32), 0, size_t(elements * 2));
    } else {
      // For wider elements a zero header word is enough; payloads keep their old contents.
      for (uint64_t k = 0; k < elements; ++k) *Linear(uint32_t(lin + 32 + k * ew * 2)) = 0;
    }
    if (!Accept(tok::kComma)) return;
  }
}

void EraseStatement() {
  if (g.exec.call_top) Raise(Msg::CannotDo);
  for (;;) {
    uint8_t kind = PeekTok();
    if (!IsArrayToken(kind)) Raise(Msg::Syntax);
    uint16_t entry = EntryAt(PP());
    PP() = uint16_t(PP() + 2 + *DS(uint16_t(PP() + 1)));
    uint16_t seg = SlotWord(entry);
    if (!seg) Raise(Msg::Undefined);
    uint32_t size = ArrayParagraphs(seg, kind);
    auto& vs = g.vars;
    uint32_t end = uint32_t(seg) + size;
    if (end > vs.array_free) Raise(Msg::Unknown);
    SetSlotWord(entry, 0);
    // The arrays above move down over the gap, and each slot pointing above `seg` drops by the
    // same size: after erasing 16 paragraphs at 0x2000, an array at 0x2010 is found at 0x2000.
    // Undeclared arrays have slot 0 and are not touched. The table ends at the first entry of kind
    // 0.
    if (end < vs.array_free) {
      std::memmove(g.mem.At(ParaLinear(seg)), g.mem.At(ParaLinear(uint16_t(end))),
                   (vs.array_free - end) * 16u);
      for (int i = 0; i < memmap::kVariableEntries; ++i) {
        uint16_t e = EntryOffset(i);
        uint8_t k = EntryKind(e);
        if (k == 0) break;
        if (IsArrayKind(k) && SlotWord(e) > seg) SetSlotWord(e, uint16_t(SlotWord(e) - size));
      }
    }
    vs.array_free = uint16_t(vs.array_free - size);
    if (!Accept(tok::kComma)) return;
  }
}

void ClrStatement() {
  if (Accept(tok::kBlock)) {
    BlockGuard guard;
    if (AtEma()) {
      ema_statement(EmaUse::kClrBlock);
      if (Accept(tok::kComma)) ForEachInList(ClearRef);
      return;
    }
    // Writing one zero word per element suits short and wide elements alike.
    Section s = ParseSection();
    uint32_t x;
    while (s.Next(x)) *Linear(x) = 0;
    return;
  }
  if (PeekTok() == tok::kPrefixC && PeekTok(1) == tok::kCTime) {
    Advance(2);
    if (!clr_time) Raise(Msg::Syntax);
    clr_time();
    return;
  }
  ForEachInList(ClearRef);
}

void IncStatement() { StepBy(1); }
void DecStatement() { StepBy(-1); }

void NegStatement() {
  if (Accept(tok::kBlock)) {
    BlockGuard guard;
    if (AtEma()) {
      ema_statement(EmaUse::kNegBlock);
      if (Accept(tok::kComma)) ForEachInList(NegateRef);
      return;
    }
    Section s = ParseSection();
    uint32_t x;
    while (s.Next(x)) NegateRef(ElementRef(s, x));
    return;
  }
  ForEachInList(NegateRef);
}

void SwapStatement() {
  if (AtEma()) {
    ema_statement(EmaUse::kSwap);
    return;
  }
  if (Accept(tok::kBlock)) {
    BlockGuard guard;
    if (AtEma()) {
      ema_statement(EmaUse::kSwapBlock);
      return;
    }
    Section a = ParseSection();
    if (!Accept(tok::kComma)) Raise(Msg::Syntax);
    if (PeekTok() == tok::kBlock) Advance();
    Section b = ParseSection();
    // Kinds must match exactly here, while the single swap below compares only classes.
    if (a.kind != b.kind) Raise(Msg::TypeMismatch);
    Pairwise(a, b, [&](uint32_t x, uint32_t y) { SwapRefs(ElementRef(a, x), ElementRef(b, y)); });
    return;
  }
  if (!IsVariableToken(PeekTok())) Raise(Msg::BadParameter);
  Ref a = ParseRef();
  if (!Accept(tok::kComma)) Raise(Msg::Syntax);
  if (!IsVariableToken(PeekTok())) Raise(Msg::BadParameter);
  Ref b = ParseRef();
  SwapRefs(a, b);
}

void ReduceStatement() {
  Ref n = ParseVariable();
  if (!Accept(tok::kComma)) Raise(Msg::Syntax);
  Ref d = ParseVariable();
  Load(n);
  Load(d);
  Word* nv = calc::At(1);
  Word* dv = calc::Top();
  if (KindOf(nv) != kKindInt || KindOf(dv) != kKindInt) Raise(Msg::BadParameter);
  // Zero operands never reach the division: 5 and 0 become 1 and 0, 0 and 7 become 0 and 1, and
  // two zeros stay as they are.
  if (IsZero(dv)) {
    if (!IsZero(nv)) {
      nv[0] = 1;
      nv[1] = 1;
      Store(n, nv);
    }
  } else if (IsZero(nv)) {
    dv[0] = 1;
    dv[1] = 1;
    Store(d, dv);
  } else {
    // The sign moves to the numerator, so the denominator ends up positive: 6 and -4 become -6 and
    // 4, then -3 and 2.
    if (IsNeg(dv)) {
      nv[0] ^= kSignBit;
      dv[0] ^= kSignBit;
    }
    Word* gcd = calc::Push();
    Word* rem = calc::Push();
    ki::Gcd(gcd, nv, dv);
    ki::IntDiv(nv, gcd, rem);
    ki::IntDiv(dv, gcd, rem);
    calc::Pop();
    calc::Pop();
    Store(n, nv);
    Store(d, dv);
  }
  calc::Pop();
  calc::Pop();
}

void MidAssignStatement() {
  uint8_t t = PeekTok();
  if (t < tok::kVarLong || t > tok::kVarLast) Raise(Msg::BadParameter);
  Ref s = ParseRef();
  if (!Accept(tok::kComma)) Raise(Msg::Syntax);
  eval::Expr();
  int64_t k;
  if (!eval::IntValue(calc::Top(), k) || k < 1 || k > 0xFFFF) Raise(Msg::BadParameter);
  calc::Pop();
  // Without a count one byte is replaced; `*` selects everything from position k to the end.
  int64_t count = 1;
  bool all = false;
  if (Accept(tok::kComma)) {
    if (PeekTok() == tok::kTimes && PeekTok(1) == ')') {
      Advance(2);
      all = true;
    } else {
      eval::Bracketed();
      if (!eval::IntValue(calc::Top(), count) || count < 0) Raise(Msg::BadParameter);
      calc::Pop();
    }
  } else {
    Expect(')');
  }
  Expect(tok::kEqual);
  eval::Expr();
  const Word* src = calc::Top();
  Word* dst = Image(s);
  if (KindOf(src) != kKindString || KindOf(dst) != kKindString) Raise(Msg::BadParameter);
  int64_t len = StringBytes(dst);
  // The target keeps its length. With 10 bytes and k = 8, 3 are available; a count of 5 is cut to
  // 3, and a 2-byte source then replaces bytes 8 and 9 only. A k beyond the end changes nothing.
  int64_t avail = k > len ? 0 : len - k + 1;
  int64_t selected = all ? avail : std::min(count, avail);
  int64_t n = std::min<int64_t>(selected, StringBytes(src));
  if (n > 0) std::memcpy(reinterpret_cast<uint8_t*>(dst + 1) + (k - 1), StringData(src), size_t(n));
  calc::Pop();
}

void BlockStatement() {
  // Taken before the EMA branch too, since the hook's block handlers take no guard of their own.
  BlockGuard guard;
  if (AtEma()) {
    ema_statement(EmaUse::kBlock);
    return;
  }
  Section a = ParseSection();
  uint8_t t = PeekTok();
  if (t == tok::kEqual) {
    Advance();
    BlockAssign(a);
    return;
  }
  if (IsBlockOperator(t) && PeekTok(1) == tok::kEqual) {
    Advance(2);
    BlockCompound(a, t);
    return;
  }
  Raise(Msg::Syntax);
}

}  // namespace kx::vars
