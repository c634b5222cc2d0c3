// All scans step over whole items of the canonical text, so bytes inside
// literals, names and comments are never taken for references.
#include "text/xref.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "screen/output.h"
#include "screen/screen.h"
#include "platform/memory.h"
#include "platform/sjis.h"
#include "base/errors.h"
#include "base/interp.h"
#include "text/cache.h"
#include "text/linestore.h"
#include "text/position.h"
#include "text/reader.h"
#include "text/state.h"
#include "text/tokens.h"

namespace kx::text {

using namespace tok;
namespace {

void Call(void (*hook)()) {
  if (hook) hook();
}

// A variable as the list holds it: kind byte and stored name (padding kept).
struct Var {
  uint8_t kind;
  std::string name;
};

uint8_t Fold(uint8_t c) { return c >= 'a' && c <= 'z' ? uint8_t(c - 32) : c; }

// Name order: letters without regard to case, double-byte characters exactly.
int CompareNames(const std::string& a, const std::string& b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    uint8_t x = uint8_t(a[i]), y = uint8_t(b[i]);
    if (sjis::IsLead(x) && x == y && i + 1 < n) {
      ++i;
      x = uint8_t(a[i]);
      y = uint8_t(b[i]);
      if (x != y) return x < y ? -1 : 1;
      continue;
    }
    x = Fold(x);
    y = Fold(y);
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : a.size() < b.size() ? -1 : 1;
}

bool Before(const Var& a, const Var& b) {
  if (a.kind != b.kind) return a.kind < b.kind;
  if (a.name.size() != b.name.size()) return a.name.size() < b.name.size();
  return CompareNames(a.name, b.name) < 0;
}
bool Same(const Var& a, const Var& b) { return a.kind == b.kind && CompareNames(a.name, b.name) == 0; }

bool IsVar(uint8_t c) { return c >= kVarFirst && c <= kVarLast; }

// The variable of a program reference, bound or not.
Var ProgramVar(uint16_t pos) {
  uint8_t name[256];
  VariableName(pos, name);
  return {*DS(pos), std::string(reinterpret_cast<char*>(name), *DS(uint16_t(pos + 1)))};
}

// The variable of a reference in the command line itself, which the command
// loop has bound: its first two name bytes then hold the offset of an entry's
// ValueSlotWord, whose kind and length agree with the reference.
Var CommandVar(uint16_t pos) {
  const uint8_t kind = *DS(pos), n = *DS(uint16_t(pos + 1));
  const uint16_t slot = DSRd16(uint16_t(pos + 2));
  std::string name(reinterpret_cast<const char*>(DS(uint16_t(pos + 2))), n);
  if (slot >= 19 && (slot - 19) % memmap::kVariableEntryBytes == 0 &&
      (slot - 19) / memmap::kVariableEntryBytes < memmap::kVariableEntries) {
    const uint8_t* e = g.mem.At(Linear(memmap::kVariableSeg, uint16_t(slot - 19)));
    if (e[0] == kind && e[1] == n && n <= 16) name.assign(reinterpret_cast<const char*>(e + 2), n);
  }
  return {kind, name};
}

// Reads a variable reference of the command line at PP.
Var CommandArgument() {
  if (!IsVar(PeekTok())) Raise(Msg::Syntax);
  const uint16_t at = PP();
  const Var v = CommandVar(at);
  Advance(2 + *DS(uint16_t(at + 1)));
  return v;
}

void ShowVar(const Var& v) {
  static const char* const kSuffix[] = {"%", "%()", "", "()", "#", "#()"};
  std::string name = v.name;
  if (name.size() == 2 && name[1] == '\0') name.pop_back();
  output::Write(name);
  output::Write(kSuffix[v.kind - kVarFirst]);
  output::PutByte(' ');
}

void ShowReference(uint16_t line) {
  output::PutByte(' ');
  output::WriteU16Right5(line);
  output::Write(" ,");
}

// Every distinct variable of the lines start..end, in list order.
std::vector<Var> Collect(uint16_t start, uint16_t end) {
  std::vector<Var> list;
  for (uint16_t h = FindLine(start).header, next; (next = NextLine(h)) && LineNumber(h) <= end; h = next) {
    for (uint16_t p = uint16_t(h + kHeaderBytes); p < next && *DS(p) != kEol; p = StepItemInLine(p)) {
      if (!IsVar(*DS(p))) continue;
      const Var v = ProgramVar(p);
      auto it = std::lower_bound(list.begin(), list.end(), v, Before);
      if (it == list.end() || !Same(*it, v)) list.insert(it, v);
    }
  }
  return list;
}

// The listings read names through the binding, so a running program keeps
// its bound references (it could not run on names); at the prompt the text
// is made canonical as every listing makes it.
void CanonicalUnlessRunning() {
  if (text::InTextArea(PP())) return;  // also for text run by the program's `eval(`
  MakeCanonical();
}

// One line of a listing: the delay and the keyboard check; true to stop.
bool ListingPause() {
  Call(text_hooks.list_delay);
  return text_hooks.list_key_check && text_hooks.list_key_check();
}

struct Printer {
  bool on;
  explicit Printer(bool p) : on(p) {
    if (on) Call(text_hooks.printer_on);
  }
  ~Printer() {
    if (on) Call(text_hooks.printer_off);
  }
};

void Vlist(bool printer) {
  CanonicalUnlessRunning();
  const LineRange r = ReadLineRange();
  Printer p(printer);
  for (const Var& v : Collect(r.start, r.end)) {
    ShowVar(v);
    output::Write(", ");
  }
  output::NewLineIfNeeded();
}

void Vxref(bool printer) {
  output::NewLineIfNeeded();
  CanonicalUnlessRunning();
  std::vector<Var> list;
  if (PeekTok() == kEol || PeekTok() == kColon || PeekTok() == kElse) list = Collect(0, 65535);
  else list.push_back(CommandArgument());
  Printer p(printer);
  for (const Var& v : list) {
    if (ListingPause()) return;
    ShowVar(v);
    while (screen::X() % 8) output::PutByte(' ');
    for (uint16_t h = memmap::kTextArea, next; (next = NextLine(h)); h = next)
      for (uint16_t q = uint16_t(h + kHeaderBytes); q < next && *DS(q) != kEol; q = StepItemInLine(q))
        if (IsVar(*DS(q)) && Same(ProgramVar(q), v)) ShowReference(LineNumber(h));
    output::NewLine();
  }
}

// The label item defining a line, or 0: the first item, after an optional
// `def` and `fn`.
uint16_t DefinedLabel(uint16_t header) {
  uint16_t p = uint16_t(header + kHeaderBytes);
  if (*DS(p) == kPrefixD && *DS(uint16_t(p + 1)) == kDDef) p = uint16_t(p + 2);
  if (*DS(p) == kFn) ++p;
  return *DS(p) == kLabel ? p : 0;
}

bool SameLabel(uint16_t a, uint16_t b) {
  const uint8_t n = *DS(uint16_t(a + 1));
  if (n != *DS(uint16_t(b + 1))) return false;
  for (uint16_t i = 0; i < n; ++i)
    if (Fold(*DS(uint16_t(a + 2 + i))) != Fold(*DS(uint16_t(b + 2 + i)))) return false;
  return true;
}

void Xref(bool printer) {
  output::NewLineIfNeeded();
  UnresolveReferences();
  const LineRange r = ReadLineRange();
  Printer pr(printer);
  for (uint16_t h = FindLine(r.start).header, next; (next = NextLine(h)) && LineNumber(h) <= r.end; h = next) {
    if (ListingPause()) return;
    const uint16_t l = LineNumber(h);
    bool any = false;
    for (uint16_t g2 = memmap::kTextArea, n2; (n2 = NextLine(g2)); g2 = n2) {
      for (uint16_t q = uint16_t(g2 + kHeaderBytes); q < n2 && *DS(q) != kEol; q = StepItemInLine(q)) {
        const uint8_t c = *DS(q);
        uint16_t at;
        if (c == kGoto || c == kGosub || c == kRestore || c == kThen) at = uint16_t(q + 1);
        else if (c == kElse) at = uint16_t(q + 3);
        else continue;
        if (at >= n2 || *DS(at) != kNumShort || DSRd16(uint16_t(at + 1)) != l) continue;
        if (!any) {
          output::Write("  ");
          output::WriteU16Right5(l);
          output::Write(" :");
          any = true;
        }
        ShowReference(LineNumber(g2));
      }
    }
    if (any) output::NewLine();
    const uint16_t label = DefinedLabel(h);
    if (!label) continue;
    output::PutByte('*');
    output::Write(std::string_view(reinterpret_cast<const char*>(DS(uint16_t(label + 2))), *DS(uint16_t(label + 1))));
    output::NewLine();
    output::Write(" (");
    output::WriteU16Right5(l);
    output::Write("):");
    for (uint16_t g2 = memmap::kTextArea, n2; (n2 = NextLine(g2)); g2 = n2) {
      const uint16_t own = DefinedLabel(g2);
      for (uint16_t q = uint16_t(g2 + kHeaderBytes); q < n2 && *DS(q) != kEol; q = StepItemInLine(q))
        if (*DS(q) == kLabel && q != own && SameLabel(q, label)) ShowReference(LineNumber(g2));
    }
    output::NewLine();
  }
}

}  // namespace

void CmdVlist() { Vlist(false); }
void CmdLvlist() { Vlist(true); }
void CmdVxref() { Vxref(false); }
void CmdLvxref() { Vxref(true); }
void CmdXref() { Xref(false); }
void CmdLxref() { Xref(true); }

void CmdVchg() {
  if (text::InTextArea(PP())) Raise(Msg::CannotDo);  // also for text run by the program's `eval(`
  MakeCanonical();
  uint16_t from = 0;
  if (PeekTok() == kNumShort) {
    from = DSRd16(uint16_t(PP() + 1));
    Advance(3);
    if (Accept(kMinus)) {  // "n-m" starts at m
      if (PeekTok() != kNumShort) Raise(Msg::Syntax);
      from = DSRd16(uint16_t(PP() + 1));
      Advance(3);
    }
    Expect(kComma);
  }
  const Var old_var = CommandArgument();
  if (!Accept(kComma) && !Accept(kTo)) Raise(Msg::Syntax);
  Var new_var = CommandArgument();
  if (PeekTok() != kEol && PeekTok() != kColon) Raise(Msg::Syntax);
  if (((old_var.kind - kVarFirst) & 1) != ((new_var.kind - kVarFirst) & 1)) Raise(Msg::TypeMismatch);

  // The spelling the new name has once bound: its first use in the program.
  uint16_t count = 0;
  bool spelled = false;
  for (uint16_t h = memmap::kTextArea, next; (next = NextLine(h)); h = next)
    for (uint16_t q = uint16_t(h + kHeaderBytes); q < next && *DS(q) != kEol; q = StepItemInLine(q)) {
      if (!IsVar(*DS(q))) continue;
      const Var v = ProgramVar(q);
      if (!spelled && Same(v, new_var)) {
        new_var.name = v.name;
        spelled = true;
      }
      if (LineNumber(h) >= from && Same(v, old_var)) ++count;
    }
  if (count == 0) Call(text_hooks.prompt_entry);
  if (count == 0) return;

  const int diff = int(new_var.name.size()) - int(old_var.name.size());
  if (diff > 0 && uint32_t(diff) * count > FreeBytes()) Raise(Msg::TextAreaFull);

  // The new text, line by line, with the references replaced in text order.
  std::string out;
  for (uint16_t h = memmap::kTextArea, next; (next = NextLine(h)); h = next) {
    const size_t at = out.size();
    out.append(reinterpret_cast<const char*>(DS(h)), kHeaderBytes);
    for (uint16_t q = uint16_t(h + kHeaderBytes); q < next;) {
      const uint16_t step = *DS(q) == kEol ? uint16_t(q + 1) : StepItemInLine(q);
      if (*DS(q) != kEol && IsVar(*DS(q)) && LineNumber(h) >= from && Same(ProgramVar(q), old_var)) {
        out.push_back(char(new_var.kind));
        out.push_back(char(new_var.name.size()));
        out += new_var.name;
      } else {
        out.append(reinterpret_cast<const char*>(DS(q)), size_t(step - q));
      }
      q = step;
    }
    const uint16_t link = uint16_t(memmap::kTextArea + out.size());
    out[at] = char(link);
    out[at + 1] = char(link >> 8);
  }
  out.append(2, '\0');
  Call(text_hooks.reset_run_state);
  std::memcpy(DS(memmap::kTextArea), out.data(), out.size());
  SetTextEnd(uint16_t(memmap::kTextArea + out.size() - 1));
  InvalidateLabels();

  Call(text_hooks.trace_off);
  Call(text_hooks.clear_variables);
  Call(text_hooks.reset_run_state);
  Call(text_hooks.close_files);
  Call(text_hooks.prompt_entry);
}

}  // namespace kx::text
