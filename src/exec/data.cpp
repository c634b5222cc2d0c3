// Values from the program text (`data`/`read`), from the user or an input
// file (`input`/`strinput`), and statements from a string (`eval(`). Data
// items and answers are full expressions, evaluated where they stand.
#include "text/position.h"
#include "exec/data.h"
#include "vars/ema.h"

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "screen/output.h"
#include "screen/screen.h"
#include "eval/eval.h"
#include "exec/dispatch.h"
#include "exec/flow.h"
#include "exec/labels.h"
#include "platform/console.h"
#include "platform/files.h"
#include "base/errors.h"
#include "base/interp.h"
#include "text/tokenizer.h"
#include "text/tokens.h"
#include "vars/vars.h"

namespace kx::vars {
namespace {

using namespace text;
using namespace tok;

std::FILE* g_input_file = nullptr;  // host handle of `input =` (not in the image)
constexpr int kInputLineMax = 1072;

// Store rules of `read` and `input`: a short target takes only an integer
// of one word below 32768.
void StoreValue(const Ref& r, const Word* v) {
  if (r.cls == 0 && (KindOf(v) != kKindInt || Len(v) > 1 || (Len(v) == 1 && v[1] >= 0x8000)))
    Raise(Msg::TooLarge);
  Store(r, v);
}

Ref TargetRef() {
  uint8_t t = PeekTok();
  if (t < kVarFirst || t > kVarLast) Raise(Msg::Syntax);
  return ParseRef();
}

// ---- data / read / restore ---------------------------------------------------

}  // namespace

void Data() {
  uint16_t p = PP();
  while (*DS(p) != kEol && *DS(p) != kEvalEnd) p = StepItemInLine(p);
  PP() = p;
}

void Restore() {
  if (PeekTok() == '#' && exec::restore_file) {
    exec::restore_file();
    return;
  }
  auto& f = g.flow;
  f.data_pp = exec::ReadTarget(exec::TargetUse::kPlace, Msg::OutOfData).pos;
  f.data_in_list = false;
}

namespace {

// Position of the next data item.
uint16_t NextDataItem() {
  auto& f = g.flow;
  uint16_t p = f.data_pp;
  if (f.data_in_list && *DS(p) == kComma) return uint16_t(p + 1);
  if (!text::InTextArea(p)) {
    if (DSRd16(memmap::kTextArea) == 0) Raise(Msg::OutOfData);
    p = uint16_t(memmap::kTextArea + kHeaderBytes);
  }
  for (;;) {
    uint8_t t = *DS(p);
    if (t == kEol) {
      uint16_t h = uint16_t(p + 1);
      if (DSRd16(h) == 0) Raise(Msg::OutOfData);
      p = uint16_t(h + kHeaderBytes);
      continue;
    }
    if (t == kData) return uint16_t(p + 1);
    p = StepItemInLine(p);
  }
}

}  // namespace

void Read() {
  for (;;) {
    const bool ema = AtEmaElement();
    const uint32_t element = ema ? ParseEmaElement() : 0;
    Ref r = ema ? Ref{} : TargetRef();
    uint16_t item = NextDataItem();
    while (*DS(item) == ' ') ++item;
    uint16_t back = PP();
    PP() = item;
    eval::Expr();
    g.flow.data_pp = PP();
    g.flow.data_in_list = true;
    PP() = back;
    if (ema) StoreEmaElement(element, calc::Top());
    else StoreValue(r, calc::Top());
    calc::Pop();
    if (!Accept(kComma)) return;
  }
}

namespace {

// ---- input / strinput --------------------------------------------------------

struct InputError {};

// One line of the input file: ends at CR (an LF behind it belongs to it) or
// at the end of the file; a final 0x1A ends it too.
std::string ReadFileLine() {
  std::string line;
  int c = std::fgetc(g_input_file);
  if (c == EOF) {
    if (std::ferror(g_input_file)) Raise(Msg::DiskError);
    Raise(Msg::OutOfData);
  }
  for (; c != EOF; c = std::fgetc(g_input_file)) {
    ++g.flow.input_count;
    if (c == 0x0D) {
      int d = std::fgetc(g_input_file);
      if (d == 0x0A) ++g.flow.input_count;
      else if (d != EOF) std::ungetc(d, g_input_file);
      break;
    }
    if (c == 0x1A) {
      int d = std::fgetc(g_input_file);
      if (d == EOF) break;
      std::ungetc(d, g_input_file);
    }
    if (line.size() >= size_t(kInputLineMax)) Raise(Msg::LineTooLong);
    line.push_back(char(c));
  }
  if (std::ferror(g_input_file)) Raise(Msg::DiskError);
  return line;
}

// The answer typed at the keyboard: the screen line is the prompt, "? " and
// the typed text; the answer follows its first "?".
struct InputCancelled {};

std::string ReadAnswer(const std::string& prompt) {
  output::Write("? ");
  std::optional<std::string> typed = platform::CurrentConsole().ReadLine();
  if (!typed) throw KxExit{exec::ExitStatus()};
  screen::LineEntered();
  if (*typed == "\x03") {  // the entry was cancelled with Ctrl-C
    host.exec.break_request = false;
    if (g.exec.break_enabled) throw InputCancelled{};
    typed->clear();
  }
  // A screen editor captured the logical line under the cursor, which may be
  // another line than the prompt's; a stream gives only what was typed.
  const std::string* whole = platform::CurrentConsole().CapturedLine();
  std::string shown = whole ? *whole : prompt + "? " + *typed;
  size_t q = shown.find('?');
  std::string a = shown.substr(q + 1);
  size_t i = 0;
  while (i < a.size() && (a[i] == ' ' || a[i] == '\t')) ++i;
  a.erase(0, i);
  while (!a.empty() && (a.back() == ' ' || a.back() == '\t')) a.pop_back();
  if (a.size() > size_t(kInputLineMax)) throw InputError{};
  return a;
}

// Tokenizes text into a new CalcStack slot (items, 0x0D, zero link) with its
// variables bound; returns the number of item bytes including the 0x0D.
uint16_t TokenizeIntoSlot(const std::string& text) {
  Word* slot = calc::Push();
  uint16_t at = DSOff(slot);
  uint16_t n = TokenizeBody(text, at, uint16_t(memmap::kValueSlotBytes - 8));
  DSWr16(uint16_t(at + n), 0);
  if (!BindRange(at)) Raise(Msg::VariableAreaFull);
  return n;
}

// Evaluates the answer at `pos` into the variables of the statement at PP.
// A shape mismatch throws InputError; values stored so far stay stored.
void AssignAnswer(uint16_t pos) {
  for (;;) {
    Ref r = TargetRef();
    if (*DS(pos) == kEol) throw InputError{};
    uint16_t back = PP();
    PP() = pos;
    eval::Expr();
    pos = PP();
    PP() = back;
    StoreValue(r, calc::Top());
    calc::Pop();
    if (Accept(kComma)) {
      if (*DS(pos) != kComma) throw InputError{};
      ++pos;
      continue;
    }
    if (*DS(pos) != kEol) throw InputError{};
    return;
  }
}

void InputSource() {
  auto& f = g.flow;
  if (Accept(kInput)) {
    CloseInputFile();
    return;
  }
  if (PeekTok() != '"') Raise(Msg::Syntax);
  uint16_t p = uint16_t(PP() + 1);
  std::string name;
  while (*DS(p) != '"' && *DS(p) != kEol) {
    uint8_t c = *DS(p++);
    if (c >= 'a' && c <= 'z') c = uint8_t(c - 32);
    name.push_back(char(c));
  }
  if (*DS(p) == '"') ++p;
  PP() = p;
  if (name.size() > 31) Raise(Msg::FileNameTooLong);
  CloseInputFile();
  g_input_file = platform::OpenFile(name, "rb");
  if (!g_input_file) Raise(Msg::CannotOpen);
  f.input_open = true;
  f.input_count = 0;
  std::memset(f.input_name, 0, sizeof f.input_name);
  std::memcpy(f.input_name, name.data(), name.size());
}

void InputStatement(bool strinput) {
  if (!strinput && Accept(kEqual)) {
    InputSource();
    return;
  }
  if (PeekTok() == '#') {
    if (!exec::input_file) Raise(Msg::Syntax);
    exec::input_file();
    return;
  }
  uint16_t start = PP();
  for (;;) {
    PP() = start;
    std::string prompt;
    if (PeekTok() == '"') {
      uint16_t p = uint16_t(PP() + 1);
      while (*DS(p) != '"' && *DS(p) != kEol) prompt.push_back(char(*DS(p++)));
      if (*DS(p) == '"') ++p;
      PP() = p;
      output::Write(prompt);
      if (!Accept(kSemicolon)) Raise(Msg::Syntax);
    }
    bool from_file = g_input_file != nullptr;
    std::string answer;
    try {
      answer = from_file ? ReadFileLine() : ReadAnswer(prompt);
      if (strinput) {
        Ref r = TargetRef();
        Word* v = calc::Push();
        SetString(v, answer);
        Store(r, v);
        calc::Pop();
        return;
      }
      if (answer.empty()) throw InputError{};
      uint16_t top = g.num.calc_top;
      TokenizeIntoSlot(answer);
      uint16_t pos = g.num.calc_top;
      try {
        AssignAnswer(pos);
      } catch (const InputError&) {
        calc::SetTop(top);
        throw;
      } catch (const KxError&) {
        PP() = start;  // the error belongs to this statement's line
        throw;
      }
      calc::SetTop(top);
      return;
    } catch (const InputCancelled&) {
      PP() = uint16_t(start - 1);  // `cont` asks again
      exec::Break();
      return;
    } catch (const InputError&) {
      if (from_file) Raise(Msg::BadParameter);
      output::Write("\x93\xFC\x97\xCD\x83\x7E\x83\x58\x82\xC5\x82\xB7\x81\x42\x82\xE0\x82\xA4\x88\xEA\x93\x78");  // 入力ミスです。もう一度
      output::NewLine();
    }
  }
}

}  // namespace

void Input() { InputStatement(false); }

void Strinput() { InputStatement(true); }

// ---- eval( -------------------------------------------------------------------

// The evaluated text lives in its own CalcStack slot: the items, the end
// marker 0xBD, 0x0D and a zero link (so that every scan stops there), then
// the position to return to.
void EvalStatement() {
  eval::Bracketed();
  Word* v = calc::Top();
  if (KindOf(v) != kKindString) Raise(Msg::TypeMismatch);
  std::string src(reinterpret_cast<const char*>(StringData(v)), size_t(StringBytes(v)));
  calc::Pop();
  uint16_t n = TokenizeIntoSlot(src);
  uint16_t slot = g.num.calc_top;
  if (n <= 1) {  // no statement
    calc::Pop();
    return;
  }
  uint16_t end = uint16_t(slot + n - 1);
  // A comment runs to the end of the text: its SkipLink goes to the marker.
  for (uint16_t p = slot; p < end; p = StepItemInLine(p)) {
    if (*DS(p) == kRem) {
      DSWr16(uint16_t(p + 1), end);
      break;
    }
  }
  *DS(end) = kEvalEnd;
  *DS(uint16_t(end + 1)) = kEol;
  DSWr16(uint16_t(end + 2), 0);
  DSWr16(uint16_t(end + 4), PP());
  PP() = slot;
}

void EvalEnd() {
  uint16_t back = DSRd16(uint16_t(PP() + 3));
  uint16_t top = g.num.calc_top;
  if (PP() >= top && PP() < uint16_t(top + memmap::kValueSlotBytes)) calc::Pop();
  PP() = back;
}

void ResetDataPointer() {
  g.flow.data_pp = 0;
  g.flow.data_in_list = false;
}

void CloseInputFile() {
  if (g_input_file) std::fclose(g_input_file);
  g_input_file = nullptr;
  g.flow.input_open = false;
  g.flow.input_count = 0;
}

int InputDescriptor() { return g_input_file ? ::fileno(g_input_file) : -1; }

bool ReopenInputFile(const std::string& path) {
  g_input_file = nullptr;
  if (!g.flow.input_open) return true;
  g_input_file = path.empty() ? nullptr : platform::OpenFile(path, "rb");
  if (g_input_file && std::fseek(g_input_file, long(g.flow.input_count), SEEK_SET) == 0) return true;
  CloseInputFile();
  return false;
}

}  // namespace kx::vars
