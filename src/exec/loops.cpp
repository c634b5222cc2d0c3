// Loops and conditionals. Only `for` keeps run-time state (a ForFrame); the
// other structures find their partner once by a forward scan over whole
// items and cache it in their SkipLink.
#include <cstring>

#include "eval/eval.h"
#include "exec/dispatch.h"
#include "exec/labels.h"
#include "exec/loops.h"
#include "exec/stacks.h"
#include "num/value.h"
#include "base/errors.h"
#include "base/interp.h"
#include "text/cache.h"
#include "text/tokens.h"
#include "vars/vars.h"

namespace kx::exec {
namespace {

using namespace text;
using namespace tok;

// First item of the line behind the 0x0D at eol, or 0 at the end of the text.
inline uint16_t NextLineFirst(uint16_t eol) {
  uint16_t h = uint16_t(eol + 1);
  if (DSRd16(h) == 0) return 0;
  return uint16_t(h + kHeaderBytes);
}

inline void CacheLink(uint16_t at, uint16_t target) {
  DSWr16(at, target);
  text::NoteLinksCached();
}

// Truth of the condition at PP, `not` directly in front inverting it.
bool Condition() {
  bool invert = Accept(0xB5);
  int64_t x;
  if (eval::ExprValue(x)) return (x != 0) != invert;
  bool t = !IsZero(calc::Top());
  calc::Pop();
  return t != invert;
}

// ---- for / next --------------------------------------------------------------

// |d| of at most three words divided by s (1..32767), plus one; 0 on overflow.
uint32_t IterationCount(const Word* d, unsigned s, bool step_given) {
  int n = Len(d);
  if (n > 3 || (!step_given && n > 2)) Raise(Msg::TooLarge);
  if (n == 3 && d[3] >= s) Raise(Msg::TooLarge);
  uint64_t m = 0;
  for (int i = n; i >= 1; --i) m = (m << 16) | d[i];
  uint64_t q = m / s + 1;
  if (q > 0xFFFFFFFFull) Raise(Msg::TooLarge);
  return uint32_t(q);
}

bool SameLoopVariable(const ForFrame& f, uint16_t at) {
  uint8_t t = *DS(at);
  if (t != f.kind) return false;
  uint16_t entry = vars::EntryAt(at);
  return t == 0x81 ? entry == f.variable : vars::SlotWord(entry) == f.variable;
}

// Zero iterations: continue behind the matching `next`.
void SkipToNext(uint8_t kind, uint16_t variable) {
  int level = 0;
  uint16_t p = PP();
  for (;;) {
    uint8_t t = *DS(p);
    if (t == kEol) {
      p = NextLineFirst(p);
      if (!p) Raise(Msg::NoFor);
      continue;
    }
    if (t == kFor && *DS(uint16_t(p + 1)) >= 0x81 && *DS(uint16_t(p + 1)) <= 0x86) {
      ++level;
    } else if (t == 0x94 && *DS(uint16_t(p + 1)) == kFor) {
      p = uint16_t(p + 2);
      while (*DS(p) == kComma) {
        if (*DS(uint16_t(p + 1)) != kFor) Raise(Msg::Syntax);
        p = uint16_t(p + 2);
      }
      continue;
    } else if (t == kNext) {
      if (level-- == 0) {
        p = uint16_t(p + 1);
        uint8_t v = *DS(p);
        if (v >= 0x81 && v <= 0x86) {
          ForFrame f{kind, variable, 0, 0, 0};
          if (!SameLoopVariable(f, p)) Raise(Msg::NextVariable);
          p = StepItem(p);
        }
        PP() = p;
        return;
      }
    }
    p = StepItem(p);
  }
}

}  // namespace

void For() {
  ForFrame& f = PushFor();
  uint8_t kind = PeekTok();
  if (kind != 0x81 && kind != 0x83) Raise(Msg::Syntax);
  vars::Ref r = vars::ParseRef();
  Expect(0xD1);
  eval::Expr();
  vars::StorePop(r);
  f.kind = kind;
  f.variable = kind == 0x81 ? r.entry : vars::SlotWord(r.entry);
  if (!Accept(kTo)) Raise(Msg::Syntax);
  vars::Load(r);  // a as stored
  eval::Expr();
  if (IsReal(calc::Top()) || IsReal(calc::At(1))) Raise(Msg::BadParameter);
  eval::ApplyOperator(kMinus);
  const Word* d = calc::Top();
  if (KindOf(d) != kKindInt) Raise(Msg::BadParameter);
  unsigned s = 1;
  bool neg_step = false, step_given = false;
  if (Accept(kStep)) {
    step_given = true;
    eval::Expr();
    const Word* sv = calc::Top();
    if (KindOf(sv) != kKindInt || IsZero(sv)) Raise(Msg::BadParameter);
    if (Len(sv) != 1 || sv[1] >= 0x8000) Raise(Msg::TooLarge);
    s = sv[1];
    neg_step = IsNeg(sv);
    calc::Pop();
    d = calc::Top();
  }
  f.step = Word((neg_step ? kSignBit : 0) | s);
  uint32_t count;
  if (IsZero(d)) {
    count = 1;
  } else if (IsNeg(d) == neg_step) {
    count = 0;
  } else {
    count = IterationCount(d, s, step_given);
  }
  calc::Pop();
  uint8_t t = PeekTok();
  if (t != kColon && t != kEol) Raise(Msg::Syntax);
  if (count == 0) {
    uint8_t k = f.kind;
    uint16_t v = f.variable;
    PopFor();
    SkipToNext(k, v);
    return;
  }
  f.count = count;
  if (t == kColon) {
    f.body = uint16_t(PP() + 1);
  } else {
    uint16_t first = NextLineFirst(PP());
    if (!first) {  // no next line: the text ends here
      PopFor();
      return;
    }
    if (*DS(first) == kLabel || *DS(first) == kLabelRef) first = StepItem(first);
    f.body = first;
  }
}

namespace {

// Adds a word-sized step to a long integer in place; false when the image
// is not an integer (the caller takes the general path).
bool StepLong(Word* v, Word step) {
  if (KindOf(v) != kKindInt) return false;
  unsigned s = step & 0x7FFF;
  bool sneg = step & kSignBit;
  int n = Len(v);
  if (n == 0) {
    v[0] = Word((sneg ? kSignBit : 0) | 1);
    v[1] = Word(s);
    return true;
  }
  bool vneg = IsNeg(v);
  if (vneg == sneg) {
    uint32_t carry = s;
    for (int i = 1; i <= n && carry; ++i) {
      uint32_t x = uint32_t(v[i]) + carry;
      v[i] = Word(x);
      carry = x >> 16;
    }
    if (carry) {
      if (n + 1 > g.num.word) Raise(Msg::TooLarge);
      v[++n] = 1;
      v[0] = Word((v[0] & ~kLenMask) | n);
    }
    return true;
  }
  if (n == 1 && v[1] < s) {
    v[1] = Word(s - v[1]);
    v[0] ^= kSignBit;
    return true;
  }
  uint32_t borrow = s;
  for (int i = 1; i <= n && borrow; ++i) {
    uint32_t x = uint32_t(v[i]);
    v[i] = Word(x - borrow);
    borrow = x < borrow ? 1 : 0;
  }
  Normalize(v);
  return true;
}

}  // namespace

void Next() {
  int top = ForDepth();
  if (top == 0) Raise(Msg::NoFor);
  ForFrame& f = ForAt(top - 1);
  uint8_t t = PeekTok();
  if (t >= 0x81 && t <= 0x86) {
    if (!SameLoopVariable(f, PP())) Raise(Msg::NextVariable);
    PP() = StepItem(PP());
  }
  if (f.kind == 0x81) {
    uint8_t* p = vars::VarSeg(f.variable);
    Word x = Word(p[0] | p[1] << 8);
    int32_t a = (x & kSignBit) ? -int32_t(x & 0x7FFF) : int32_t(x);
    int32_t b = (f.step & kSignBit) ? -int32_t(f.step & 0x7FFF) : int32_t(f.step);
    int32_t c = a + b;
    if (c > 32767 || c < -32767) Raise(Msg::TooLarge);
    Word y = c < 0 ? Word(kSignBit | -c) : Word(c);
    p[0] = uint8_t(y);
    p[1] = uint8_t(y >> 8);
  } else {
    Word* v = vars::Linear(vars::ParaLinear(f.variable));
    CheckImage(v);
    if (!StepLong(v, f.step)) {
      Word* w = calc::Push();
      CopyValue(w, v);
      Word* sv = calc::Push();
      sv[0] = Word((f.step & kSignBit) | 1);
      sv[1] = Word(f.step & 0x7FFF);
      eval::ApplyOperator(kPlus);
      if (Len(calc::Top()) > g.num.word) Raise(Msg::TooLarge);
      CopyValue(v, calc::Top());
      calc::Pop();
    }
  }
  if (--f.count) {
    PP() = f.body;
    return;
  }
  PopFor();
}

void Cancel() {
  if (!Accept(kFor)) Raise(Msg::Syntax);
  PopFor();
  while (Accept(kComma)) {
    if (!Accept(kFor)) Raise(Msg::Syntax);
    PopFor();
  }
}

namespace {

// ---- while / repeat / loop ---------------------------------------------------

// Position of the partner `close` of the `open` whose link is at `link`,
// counting nesting across lines; raises `missing` at the end of the text.
uint16_t FindPartner(uint16_t link, uint8_t open, uint8_t close, Msg missing) {
  int level = 0;
  uint16_t p = uint16_t(link + 2);
  for (;;) {
    uint8_t t = *DS(p);
    if (t == kEol) {
      p = NextLineFirst(p);
      if (!p) Raise(missing);
      continue;
    }
    if (t == open) {
      ++level;
    } else if (t == close) {
      if (level-- == 0) return p;
    }
    p = StepItem(p);
  }
}

}  // namespace

void While() {
  uint16_t link = PP();
  uint16_t exit = DSRd16(link);
  if (!exit) {
    uint16_t w = FindPartner(link, kWhile, kWend, Msg::NoWhile);
    exit = uint16_t(w + 3);
    CacheLink(link, exit);
    CacheLink(uint16_t(w + 1), link);
  }
  PP() = uint16_t(link + 2);
  if (!Condition()) PP() = exit;
}

void Wend() {
  uint16_t back = DSRd16(PP());
  if (!back) Raise(Msg::NoWhile);
  PP() = back;
  While();
}

void Repeat() {
  uint16_t link = PP();
  if (!DSRd16(link)) {
    uint16_t u = FindPartner(link, kRepeat, kUntil, Msg::NoRepeat);
    CacheLink(uint16_t(u + 1), uint16_t(link + 2));
    CacheLink(link, 0xFFFF);
  }
  PP() = uint16_t(link + 2);
}

void Until() {
  uint16_t body = DSRd16(PP());
  if (!body) Raise(Msg::NoRepeat);
  Advance(2);
  if (!Condition()) PP() = body;
}

void Loop() {
  uint16_t link = PP();
  if (!DSRd16(link)) {
    uint16_t e = FindPartner(link, kLoop, kEndloop, Msg::NoLoop);
    CacheLink(uint16_t(e + 1), uint16_t(link + 2));
    CacheLink(link, 0xFFFF);
  }
  PP() = uint16_t(link + 2);
}

void Endloop() {
  uint16_t body = DSRd16(PP());
  if (!body) Raise(Msg::NoLoop);
  PP() = body;
}

namespace {

// ---- if / else / elseif ------------------------------------------------------

// At a 0x0D during an if search: the first item of the next line when that
// line begins with ":" (the block goes on), else 0.
inline uint16_t BlockContinues(uint16_t eol) {
  uint16_t first = NextLineFirst(eol);
  return first && *DS(first) == kColon ? first : 0;
}

// Skips a nested `if` at p: returns where the enclosing search goes on.
uint16_t SkipIf(uint16_t p, int depth) {
  if (depth > 200) Raise(Msg::ControlStructure);
  p = uint16_t(p + 3);
  bool seen_else = false;
  for (;;) {
    uint8_t t = *DS(p);
    switch (t) {
      case kEol: {
        uint16_t c = BlockContinues(p);
        if (!c) return p;
        p = c;
        continue;
      }
      case kEvalEnd: return p;
      case kIf: p = SkipIf(p, depth + 1); continue;
      case 0x97: return uint16_t(p + 1);
      case kElse:
        if (seen_else) return p;
        seen_else = true;
        p = uint16_t(p + 3);
        continue;
      default: p = StepItem(p);
    }
  }
}

// Target of a false condition whose text ends at p.
uint16_t FalseTarget(uint16_t p) {
  for (;;) {
    uint8_t t = *DS(p);
    switch (t) {
      case kEol: {
        uint16_t c = BlockContinues(p);
        if (!c) return p;
        p = c;
        continue;
      }
      case kEvalEnd: return p;
      case kIf: p = SkipIf(p, 0); continue;
      case 0x97: return uint16_t(p + 1);
      case kElse: return uint16_t(p + 3);
      case kElseif: return uint16_t(p + 3);
      default: p = StepItem(p);
    }
  }
}

// End of an executed branch: behind the matching `endif`, or the 0x0D that
// ends the block; later `else`/`elseif` branches are passed over.
uint16_t BranchEnd(uint16_t p) {
  for (;;) {
    uint8_t t = *DS(p);
    switch (t) {
      case kEol: {
        uint16_t c = BlockContinues(p);
        if (!c) return p;
        p = c;
        continue;
      }
      case kEvalEnd: return p;
      case kIf: p = SkipIf(p, 0); continue;
      case 0x97: return uint16_t(p + 1);
      default: p = StepItem(p);
    }
  }
}

}  // namespace

void If() {
  uint16_t link = PP();
  PP() = uint16_t(link + 2);
  if (Condition()) return;
  uint16_t target = DSRd16(link);
  if (!target) {
    target = FalseTarget(PP());
    CacheLink(link, target);
  }
  PP() = target;
  // Landing behind `else` with a line number or label: `else 200`.
  if (*DS(uint16_t(target - 3)) == kElse) JumpIfTarget();
}

void Then() { JumpIfTarget(); }

void Else() {
  uint16_t link = PP();
  uint16_t target = DSRd16(link);
  if (!target) {
    target = BranchEnd(uint16_t(link + 2));
    CacheLink(link, target);
  }
  PP() = target;
}

void Elseif() {
  uint16_t link = PP();
  uint16_t target = DSRd16(link);
  if (!target) {
    target = BranchEnd(uint16_t(link + 5));
    CacheLink(link, target);
  }
  PP() = target;
}

// ---- jump / ** ---------------------------------------------------------------

void Jump() {
  uint16_t link = PP();
  uint16_t target = DSRd16(link);
  if (!target) {
    uint16_t p = uint16_t(link + 2);
    for (;;) {
      uint8_t t = *DS(p);
      if (t == kEol) {
        p = NextLineFirst(p);
        if (!p) Raise(Msg::NoMark);
        continue;
      }
      if (t == 0xB7) break;
      p = StepItem(p);
    }
    target = uint16_t(p + 1);
    CacheLink(link, target);
  }
  PP() = target;
}

}  // namespace kx::exec
