// `goto`, `gosub`, `fn` calls with their parameters, routine-entry `local`
// and `dim`, `return` and `=`, `def`, `on error goto`.
//
// Variables are global: a parameter or `local` is an ordinary variable whose
// previous value is kept on the SaveStack as a SaveRecord (restore code on
// top) and put back at `return`. A `gosub` runs in the caller's fetch loop;
// a `fn` call runs the body in a nested fetch loop that its `return` leaves,
// so host recursion is bounded by the 50 CallFrames.
#include <cstring>

#include "eval/eval.h"
#include "exec/dispatch.h"
#include "exec/flow.h"
#include "exec/labels.h"
#include "exec/routines.h"
#include "exec/stacks.h"
#include "num/value.h"
#include "base/errors.h"
#include "base/interp.h"
#include "text/position.h"
#include "text/tokens.h"
#include "vars/assign.h"
#include "vars/vars.h"

namespace kx::exec {
namespace {

using namespace text;
using namespace tok;

// Restore codes of the SaveRecords.
enum : Word {
  kRecShort = 0x8100,
  kRecLong = 0x8300,
  kRecFull = 0x8500,
  kRecSlotWord = 0x0026,  // ValueSlotWord (arrays) or label target
  kRecAlias = 0x0027,     // by-address parameter
};
// A kRecSlotWord record whose address has this bit names a LabelTable entry.
constexpr Word kLabelRecord = 0x8000;

inline bool IsVarToken(uint8_t t) { return t >= kVarFirst && t <= kVarLast; }
inline bool IsArrayToken(uint8_t t) { return t == kArrayShort || t == kArrayLong || t == kArrayFull; }
inline uint8_t& ByAddressCount(uint16_t entry) { return *vars::VarSeg(uint16_t(entry + vars::kByAddrAt)); }
inline uint16_t EntryOfToken(uint16_t at) { return vars::EntryAt(at); }
inline uint16_t BehindVar(uint16_t at) { return uint16_t(at + 2 + *DS(uint16_t(at + 1))); }

// ---- SaveRecords -------------------------------------------------------------

void SaveSimple(uint8_t kind, uint16_t entry) {
  if (kind == kVarShort) {
    Word s = vars::SlotWord(entry);
    Word img[2] = {Word(s ? (s & kSignBit) | 1 : 0), Word(s & 0x7FFF)};
    SavePushValue(img);
    SavePushRaw(entry);
    SavePushRaw(kRecShort);
    return;
  }
  uint16_t seg = vars::SlotWord(entry);
  const Word* v = vars::Linear(vars::CheckedLinear(vars::ParaLinear(seg)));
  CheckImage(v);
  SavePushValue(v);
  SavePushRaw(seg);
  SavePushRaw(kind == kVarLong ? kRecLong : kRecFull);
}

void SaveSlotWord(Word address, Word old) {
  SavePushRaw(old);
  SavePushRaw(address);
  SavePushRaw(kRecSlotWord);
}

// Stores a by-value argument into a simple variable.
void StoreParameter(uint8_t kind, uint16_t entry, const Word* v) {
  vars::Ref r{kind, uint8_t(vars::ClassOf(kind)), false, entry, 0};
  if (kind == kVarShort) {
    if (v[0] & kKindReal) Raise(Msg::BadParameter);
    if (KindOf(v) != kKindInt) Raise(Msg::TypeMismatch);
    r.lin = uint32_t(memmap::kVariableSeg) * 16 + entry;
  } else {
    r.lin = vars::CheckedLinear(vars::ParaLinear(vars::SlotWord(entry)));
  }
  vars::Store(r, v);
}

// Pops and undoes records down to and including the FrameMark.
void UndoRecords() {
  Word img[kSlotWords];
  for (;;) {
    Word code = SavePopRaw();
    if (code == 0) return;
    switch (code) {
      case kRecShort: {
        uint16_t entry = SavePopRaw();
        SavePopValue(img);
        Word s = img[0] ? Word((img[0] & kSignBit) | img[1]) : Word(0);
        vars::SetSlotWord(entry, s);
        break;
      }
      case kRecLong:
      case kRecFull: {
        // The saved image goes straight into the variable, moved once by its
        // length; one too long for a long variable is popped and refused.
        uint16_t seg = SavePopRaw();
        Word* var = vars::Linear(vars::CheckedLinear(vars::ParaLinear(seg)));
        if (code == kRecLong && (SaveTopHeader() & kLenMask) > g.num.word) {
          SavePopValue(img);
          Raise(Msg::TooLarge);
        }
        SavePopValue(var);
        break;
      }
      case kRecSlotWord: {
        Word address = SavePopRaw();
        Word old = SavePopRaw();
        if (address & kLabelRecord)
          SetLabelEntryTarget(address & ~kLabelRecord, old);
        else
          vars::SetSlotWord(address, old);
        break;
      }
      case kRecAlias: {
        uint16_t param = SavePopRaw();
        Word old = SavePopRaw();
        uint16_t caller = SavePopRaw();
        vars::SetSlotWord(param, old);
        uint8_t& c = ByAddressCount(caller);
        if (c) --c;
        break;
      }
      default: Raise(Msg::StackBroken);
    }
  }
}

// ---- arguments ---------------------------------------------------------------

enum class ArgKind : uint8_t { kValue, kAddress, kArray, kLabel };
struct Arg {
  ArgKind kind;
  uint8_t token;   // variable kind (kAddress, kArray)
  uint16_t entry;  // caller's ValueSlotWord (kAddress, kArray)
  uint16_t word;   // its current ValueSlotWord, or the label target
  uint16_t slot;   // CalcStack slot of a value
};
constexpr int kMaxArgs = 64;

// A whole array `a()` is an array token directly followed by "," or ")".
inline bool WholeArrayAt(uint16_t at) {
  if (!IsArrayToken(*DS(at))) return false;
  uint8_t n = *DS(BehindVar(at));
  return n == kComma || n == ')';
}

int ReadArguments(Arg* args) {
  int count = 0;
  if (Accept(')')) return 0;
  for (;;) {
    if (count == kMaxArgs) Raise(Msg::BadParameter);
    Arg& a = args[count++];
    uint16_t at = PP();
    if (Accept('&')) {
      at = PP();
      uint8_t t = PeekTok();
      if (t == kVarShort) Raise(Msg::ShortByAddress);
      if (t == kFn) {
        Advance();
        at = PP();
        t = PeekTok();
        if (t != kLabel && t != kLabelRef) Raise(Msg::BadParameter);
      }
      if (t == kLabel || t == kLabelRef) {
        Target tg = ReadTarget(true);
        a = {ArgKind::kLabel, 0, 0, tg.pos, 0};
      } else if (t == kVarLong || t == kVarFull || WholeArrayAt(at)) {
        uint16_t entry = EntryOfToken(at);
        uint16_t w = vars::SlotWord(entry);
        if (IsArrayToken(t) && !w) Raise(Msg::Undefined);
        a = {ArgKind::kAddress, t, entry, w, 0};
        ++ByAddressCount(entry);
        PP() = BehindVar(at);
      } else {
        Raise(Msg::BadParameter);
      }
    } else if (WholeArrayAt(at)) {
      uint16_t entry = EntryOfToken(at);
      uint16_t w = vars::SlotWord(entry);
      if (!w) Raise(Msg::Undefined);
      a = {ArgKind::kArray, *DS(at), entry, w, 0};
      PP() = BehindVar(at);
    } else {
      eval::Expr();
      a = {ArgKind::kValue, 0, 0, 0, g.num.calc_top};
    }
    if (Accept(kComma)) continue;
    if (Accept(')')) return count;
    Raise(Msg::Syntax);
  }
}

// Copies the array block of `src` to the ArrayArea free position.
uint16_t CopyArray(uint16_t src, uint8_t kind) {
  uint32_t paras = vars::ArrayParagraphs(src, kind);
  uint16_t dst = vars::ReserveArrayParagraphs(paras);
  std::memmove(vars::Linear(vars::ParaLinear(dst)), vars::Linear(vars::ParaLinear(src)), size_t(paras) * 16);
  return dst;
}

// Binds the parameter list at p (on its "(") to the arguments; returns the
// position behind the ")".
uint16_t BindParameters(uint16_t p, const Arg* args, int count) {
  p = uint16_t(p + 1);
  for (int i = 0; i < count; ++i) {
    if (i > 0) {
      if (*DS(p) != kComma) Raise(Msg::BadParameter);
      p = uint16_t(p + 1);
    }
    const Arg& a = args[i];
    uint8_t t = *DS(p);
    if (t == '&') {
      p = uint16_t(p + 1);
      t = *DS(p);
      if (t == kLabel || t == kLabelRef) {
        if (a.kind != ArgKind::kLabel) Raise(Msg::BadParameter);
        int e = LabelEntryFor(p);
        SaveSlotWord(Word(kLabelRecord | e), g.flow.labels[e].target);
        SetLabelEntryTarget(e, a.word);
        p = StepItem(p);
        continue;
      }
      if (!IsVarToken(t)) Raise(Msg::Syntax);
      if (a.kind != ArgKind::kAddress) Raise(Msg::BadParameter);
      if (a.token != t) Raise(Msg::TypeMismatch);
      uint16_t entry = EntryOfToken(p);
      SavePushRaw(a.entry);
      SavePushRaw(vars::SlotWord(entry));
      SavePushRaw(entry);
      SavePushRaw(kRecAlias);
      vars::SetSlotWord(entry, a.word);
      p = BehindVar(p);
      continue;
    }
    if (!IsVarToken(t)) Raise(Msg::Syntax);
    uint16_t entry = EntryOfToken(p);
    if (a.kind == ArgKind::kArray) {
      if (t != a.token) Raise(Msg::TypeMismatch);
      SaveSlotWord(entry, vars::SlotWord(entry));
      vars::SetSlotWord(entry, CopyArray(a.word, a.token));
    } else {
      if (IsArrayToken(t)) Raise(Msg::Syntax);
      if (a.kind != ArgKind::kValue) Raise(Msg::BadParameter);
      SaveSimple(t, entry);
      StoreParameter(t, entry, DSW(a.slot));
    }
    p = BehindVar(p);
  }
  if (*DS(p) != ')') Raise(Msg::BadParameter);
  return uint16_t(p + 1);
}

// ---- routine entry -----------------------------------------------------------

void Local() {
  for (;;) {
    uint8_t t = PeekTok();
    if (!IsVarToken(t)) Raise(Msg::Syntax);
    uint16_t entry = EntryOfToken(PP());
    if (IsArrayToken(t) || ByAddressCount(entry)) Raise(Msg::CannotLocal);
    PP() = BehindVar(PP());
    if (Accept(kEqual)) {
      eval::Expr();
    } else {
      calc::Push()[0] = 0;
    }
    SaveSimple(t, entry);
    StoreParameter(t, entry, calc::Top());
    calc::Pop();
    if (!Accept(kComma)) return;
  }
}

// `dim` at routine entry: each array's ValueSlotWord is saved and cleared,
// then the statement declares them as usual.
void EntryDim() {
  uint16_t p = PP();
  int depth = 0;
  bool item_start = true;
  for (;;) {
    uint8_t t = *DS(p);
    if (depth == 0 && (t == kEol || t == kColon)) break;
    if (item_start && depth == 0 && IsArrayToken(t)) {
      uint16_t entry = EntryOfToken(p);
      SaveSlotWord(entry, vars::SlotWord(entry));
      vars::SetSlotWord(entry, 0);
      ++depth;  // the subscript list up to its ")"
      item_start = false;
      p = BehindVar(p);
      continue;
    }
    item_start = false;
    if (t == '(') ++depth;
    else if (t == ')') --depth;
    else if (t == kComma && depth == 0) item_start = true;
    p = StepItem(p);
  }
  int saved = g.exec.call_top;
  g.exec.call_top = 0;  // the declaration itself is allowed here
  try {
    vars::DimStatement();
  } catch (...) {
    g.exec.call_top = saved;
    throw;
  }
  g.exec.call_top = saved;
}

// Processes the declarations that follow the label line ending at `eol`;
// returns the first statement of the body.
uint16_t EntryDeclarations(uint16_t p, bool& line_start) {
  line_start = false;
  for (;;) {
    uint8_t t = *DS(p);
    if (t == kEol) {
      uint16_t h = uint16_t(p + 1);
      if (DSRd16(h) == 0) return p;
      p = uint16_t(h + kHeaderBytes);
      line_start = true;
      continue;
    }
    if (t == kColon) {
      p = uint16_t(p + 1);
      continue;
    }
    if (t == kRem) {
      p = StepItemInLine(p);
      continue;
    }
    if (t == kLocal) {
      PP() = uint16_t(p + 1);
      Local();
      p = PP();
      line_start = false;
      continue;
    }
    if (t == kDim) {
      PP() = uint16_t(p + 1);
      EntryDim();
      p = PP();
      line_start = false;
      continue;
    }
    return p;
  }
}

// The call proper, with PP on the target item. Sets PP to the body.
void Call(bool is_fn) {
  CallFrame& f = PushCall();
  f.arg_level = 0;
  f.result_level = is_fn ? uint16_t(g.num.calc_top - memmap::kValueSlotBytes) : g.num.calc_top;
  f.array_free = g.vars.array_free;
  f.ema_free = 0;
  f.fn_call = is_fn;
  HostDepth(f) = is_fn ? host.exec.nest : kNoHost;
  uint8_t t = PeekTok();
  if (is_fn && t != kLabel && t != kLabelRef) Raise(Msg::Syntax);
  if (!IsTargetItem(t)) Raise(Msg::BadParameter);
  Target tg = ReadTarget(true);
  uint16_t body = tg.pos;
  if (tg.kind == TargetKind::kLine && (*DS(body) == kLabel || *DS(body) == kLabelRef))
    body = StepItem(body);
  SavePushRaw(0);  // FrameMark
  Arg args[kMaxArgs];
  int count = -1;
  if (PeekTok() == '(') {
    f.arg_level = g.num.calc_top;
    Advance();
    count = ReadArguments(args);
  }
  f.return_point = PP();
  if (count < 0) {
    if (*DS(body) == '(') Raise(Msg::BadParameter);
  } else {
    if (*DS(body) != '(') Raise(Msg::BadParameter);
    calc::SetTop(f.arg_level);
    body = BindParameters(body, args, count);
  }
  bool line_start = false;
  if (tg.kind == TargetKind::kLabel) {
    uint8_t b = *DS(body);
    if (b == kEol || (b == kColon && *DS(uint16_t(body + 1)) == kRem)) {
      uint16_t eol = b == kEol ? body : StepItemInLine(uint16_t(body + 1));
      if (DSRd16(uint16_t(eol + 1)) == 0) Raise(Msg::BadParameter);
      body = EntryDeclarations(eol, line_start);
    }
  } else {
    line_start = true;
  }
  f.save_level = SaveLevel();
  PP() = body;
  // The body starts through the line start step even on the label line.
  (void)line_start;
  LineStart();
}

void Return(bool with_value) {
  if (CallDepth() == 0) Raise(Msg::NoGosub);
  CallFrame& f = CallTop();
  if (HostDepth(f) == kAbandoned) Raise(Msg::CannotDo);
  if (SaveLevel() != f.save_level) Raise(Msg::StackBroken);
  if (with_value) eval::Expr();
  UndoRecords();
  if (g.num.calc_top != f.result_level) Raise(Msg::NoReturnValue);
  vars::ReleaseArraysFrom(f.array_free);
  PP() = f.return_point;
  bool nested = HostDepth(f) >= 0;
  PopCall();
  if (nested) LeaveNested();
}

// ---- statements --------------------------------------------------------------

}  // namespace

void Goto() {
  if (!IsTargetItem(PeekTok())) Raise(Msg::Syntax);
  JumpTo(ReadTarget(false));
}

void Gosub() { Call(false); }

void ReturnStatement() {
  if (PeekTok() == '(') {
    if (CallDepth() == 0) Raise(Msg::NoGosub);
    if (HostDepth(CallTop()) == kAbandoned) Raise(Msg::CannotDo);
    if (SaveLevel() != CallTop().save_level) Raise(Msg::StackBroken);
    Advance();
    eval::Bracketed();
    UndoRecords();
    CallFrame& f = CallTop();
    if (g.num.calc_top != f.result_level) Raise(Msg::NoReturnValue);
    vars::ReleaseArraysFrom(f.array_free);
    PP() = f.return_point;
    bool nested = HostDepth(f) >= 0;
    PopCall();
    if (nested) LeaveNested();
    return;
  }
  Return(false);
}

void ValueReturn() { Return(true); }

void LocalOutsideEntry() { Raise(Msg::Syntax); }

// `dim` as a statement: inside a routine body it is refused (core's `dim`
// raises "できません" while a call is active).
void Def() {
  if (!text::InTextArea(PP())) Raise(Msg::Syntax);
  uint16_t p = PP();
  while (*DS(p) != kEol && *DS(p) != kColon) p = StepItem(p);
  PP() = p;
}

void OnError() {
  if (!(PeekTok() == kPrefixD && PeekTok(1) == kDError && PeekTok(2) == kGoto)) Raise(Msg::Syntax);
  Advance(3);
  uint16_t at = PP();
  uint8_t t = PeekTok();
  uint16_t target;
  if (t == kNumShort || t == kLineRef) {
    uint16_t first;
    if (t == kNumShort) {
      FoundLine fl = FindLine(DSRd16(uint16_t(at + 1)));
      if (!fl.exact) Raise(Msg::NoSuchLine);
      first = uint16_t(fl.header + kHeaderBytes);
    } else {
      first = DSRd16(uint16_t(at + 1));
    }
    if (*DS(first) == kLabel || *DS(first) == kLabelRef) first = StepItem(first);
    target = first;
    Advance(3);
  } else if (t == kLabel || t == kLabelRef) {
    target = LabelTarget(at);
    PP() = StepItem(at);
  } else {
    Raise(Msg::Syntax);
  }
  g.flow.error_handler = target;
}

void FnCall() {
  Call(true);
  const int frame = g.exec.call_top - 1;
  try {
    ExecuteNested(PP());
  } catch (...) {
    // The evaluation waiting for the result is gone: its frame, if the
    // stacks were not reset, can no longer be returned to.
    CallFrame& f = g.exec.call_stack[frame];
    if (frame < g.exec.call_top && HostDepth(f) == host.exec.nest) HostDepth(f) = kAbandoned;
    throw;
  }
}

void RegisterRoutines() {
  eval::fn_call = FnCall;
}

}  // namespace kx::exec
