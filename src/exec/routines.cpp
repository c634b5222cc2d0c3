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
#include "num/arith.h"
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

// SaveSimple, then StoreParameter, for a long or full variable in one pass:
// the same record, the same stored value and the same errors in the same
// order. A record that would not fit goes the general way, so that the
// SaveStack ends exactly as it does there.
void SaveAndStoreLong(uint8_t kind, uint16_t entry, const Word* v) {
  uint16_t seg = vars::SlotWord(entry);
  uint32_t lin = vars::ParaLinear(seg);
  uint16_t top = g.exec.save_top;
  Word* var = vars::Linear(lin);
  if (lin > kMemorySize - 2 * memmap::kValueSlotBytes || top + ImageWords(var) + 2 > kSaveStackWords) {
    SaveSimple(kind, entry);
    StoreParameter(kind, entry, v);
    return;
  }
  CheckImage(var);
  int n = Len(var);
  Word* dst = SaveWord(top);
  for (int i = 0; i < n; ++i) dst[i] = var[i + 1];
  dst[n] = var[0];
  dst[n + 1] = seg;
  dst[n + 2] = kind == kVarLong ? kRecLong : kRecFull;
  g.exec.save_top = uint16_t(top + n + 3);
  if (kind == kVarLong && Len(v) > g.num.word) Raise(Msg::TooLarge);
  CopyValue(var, v);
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

// The value of a by-value argument at p that is one simple variable or word
// literal, directly followed by "," or ")", as the evaluator's register path
// reads it; its length in bytes, or 0 where Expr() would take another path.
int SimpleOperand(const uint8_t* p, int64_t& x) {
  int bytes;
  switch (p[0]) {
    case kVarShort: {
      Word w = vars::SlotWord(Word(p[2] | p[3] << 8));
      int64_t sign = -int64_t(w >> 15);
      x = (int64_t(w & 0x7FFF) ^ sign) - sign;  // a poked 0x8000 is 0
      bytes = 2 + p[1];
      break;
    }
    case kVarLong:
    case kVarFull: {
      uint32_t lin = vars::ParaLinear(vars::SlotWord(Word(p[2] | p[3] << 8)));
      if (lin > kMemorySize - 2 * memmap::kValueSlotBytes || !arith::SmallInt(vars::Linear(lin), x)) return 0;
      bytes = 2 + p[1];
      break;
    }
    case kNumShort:
      x = p[1] | p[2] << 8;
      bytes = 3;
      break;
    case kNumZero:
      x = 0;
      bytes = 1;
      break;
    default: return 0;
  }
  return p[bytes] == kComma || p[bytes] == ')' ? bytes : 0;
}

// Such an argument at PP: pushes the image Expr() leaves for it, by the
// checks of the register path. False, with nothing changed, wherever Expr()
// would take another path; Expr() then does it.
bool SimpleArgument() {
  if (!fast_calls || !eval::fast_expressions) return false;
  int64_t x;
  int bytes = SimpleOperand(DS(PP()), x);
  if (!bytes || int32_t(g.num.calc_top) - int32_t(memmap::kValueSlotBytes) < int32_t(calc::StackFloor()) ||
      eval::NestingFull())
    return false;
  arith::SetSmallInt(calc::Push(), x);
  PP() = uint16_t(PP() + bytes);
  return true;
}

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
      if (!SimpleArgument()) eval::Expr();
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
      if (t == kVarShort) {
        SaveSimple(t, entry);
        StoreParameter(t, entry, DSW(a.slot));
      } else {
        SaveAndStoreLong(t, entry, DSW(a.slot));
      }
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

// The common call in one pass: a resolved label, arguments that are simple
// variables or word literals (SimpleOperand), parameters that are simple
// variables, and no declarations at the entry. Everything that decides the
// path is read first; then the frame, the CalcStack slots, the SaveRecords,
// the stored values and PP end exactly as Call() leaves them, by the same
// binding steps. False, with nothing changed, for any other call: Call()
// then does it, errors included.
constexpr int kFastArgs = 8;
bool FastCall(bool is_fn) {
  if (!fast_calls || !eval::fast_expressions || g.exec.call_top >= kCallFrames || g.exec.save_top + 1 > kSaveStackWords) return false;
  const uint8_t* ds = DS(0);
  uint16_t at = PP();
  if (ds[at] != kLabelRef) return false;
  uint16_t cache = uint16_t(at + 2 + ds[uint16_t(at + 1)]);
  int index = DSRd16(cache) - 1;
  if (index < 0 || index >= g.flow.label_count || g.flow.labels[index].target == 0) return false;
  uint16_t body = g.flow.labels[index].target;
  uint16_t p = uint16_t(cache + 2);
  int64_t val[kFastArgs];
  int count = -1;
  if (ds[p] == '(') {
    p = uint16_t(p + 1);
    count = 0;
    if (ds[p] == ')') {
      p = uint16_t(p + 1);
    } else {
      for (;;) {
        if (count == kFastArgs) return false;
        int bytes = SimpleOperand(ds + p, val[count]);
        if (!bytes) return false;
        ++count;
        p = uint16_t(p + bytes);
        uint8_t t = ds[p];
        p = uint16_t(p + 1);
        if (t == ')') break;
      }
      if (int32_t(g.num.calc_top) - count * int32_t(memmap::kValueSlotBytes) < int32_t(calc::StackFloor()) ||
          eval::NestingFull())
        return false;
    }
  }
  // The parameter list and the body behind it.
  uint8_t kind[kFastArgs];
  uint16_t entry[kFastArgs];
  uint16_t q = body;
  if (count < 0) {
    if (ds[q] == '(') return false;
  } else {
    if (ds[q] != '(') return false;
    q = uint16_t(q + 1);
    for (int i = 0; i < count; ++i) {
      if (i > 0) {
        if (ds[q] != kComma) return false;
        q = uint16_t(q + 1);
      }
      uint8_t t = ds[q];
      if (t != kVarShort && t != kVarLong && t != kVarFull) return false;
      kind[i] = t;
      entry[i] = EntryOfToken(q);
      q = BehindVar(q);
    }
    if (ds[q] != ')') return false;
    q = uint16_t(q + 1);
  }
  if (ds[q] == kEol) {
    uint16_t h = uint16_t(q + 1);
    if (DSRd16(h) == 0) return false;
    q = uint16_t(h + kHeaderBytes);
    uint8_t t = ds[q];
    if (t == kEol || t == kColon || t == kRem || t == kLocal || t == kDim) return false;
  } else if (ds[q] == kColon && ds[uint16_t(q + 1)] == kRem) {
    return false;
  }
  // From here as Call().
  CallFrame& f = PushCall();
  f.arg_level = count < 0 ? 0 : g.num.calc_top;
  f.result_level = is_fn ? uint16_t(g.num.calc_top - memmap::kValueSlotBytes) : g.num.calc_top;
  f.array_free = g.vars.array_free;
  f.ema_free = 0;
  f.fn_call = is_fn;
  HostDepth(f) = is_fn ? host.exec.nest : kNoHost;
  SavePushRaw(0);  // FrameMark
  uint16_t slot = g.num.calc_top;
  for (int i = 0; i < count; ++i) {
    slot = uint16_t(slot - memmap::kValueSlotBytes);
    arith::SetSmallInt(DSW(slot), val[i]);
  }
  PP() = f.return_point = p;
  slot = g.num.calc_top;
  for (int i = 0; i < count; ++i) {
    slot = uint16_t(slot - memmap::kValueSlotBytes);
    if (kind[i] == kVarShort) {
      SaveSimple(kind[i], entry[i]);
      StoreParameter(kind[i], entry[i], DSW(slot));
    } else {
      SaveAndStoreLong(kind[i], entry[i], DSW(slot));
    }
  }
  f.save_level = SaveLevel();
  PP() = q;
  LineStart();
  return true;
}

// The call proper, with PP on the target item. Sets PP to the body.
void Call(bool is_fn) {
  if (FastCall(is_fn)) return;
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
    ExecuteFrom(PP());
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
