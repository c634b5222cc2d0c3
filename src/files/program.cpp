// save, asave, load, append and the file form of run. Every path that
// rewrites the TextArea leaves a well-formed chain behind and clears what
// could point into the old text (ErrorHandlerTarget, the ProgramPointer, the
// run state) before a message is raised.
#include "files/program.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "screen/output.h"
#include "screen/screen.h"
#include "eval/eval.h"
#include "exec/dispatch.h"
#include "files/filename.h"
#include "files/selector.h"
#include "platform/console.h"
#include "base/errors.h"
#include "base/interp.h"
#include "text/cache.h"
#include "text/commands.h"
#include "text/linestore.h"
#include "text/position.h"
#include "text/state.h"
#include "text/tokens.h"
#include "vars/vars.h"

namespace kx::files {

using memmap::kTextArea;

namespace {

bool ProgramEmpty() { return DSRd16(kTextArea) == 0; }

[[noreturn]] void ToPrompt() { throw KxToLoop{true}; }

ReadStatus ReadHostFile(const std::string& host, std::string& bytes) {
  switch (platform::ReadFilePrefix(host, kReadRequest, bytes)) {
    case platform::ReadStatus::kCannotOpen: return ReadStatus::kNotFound;
    case platform::ReadStatus::kReadError: return ReadStatus::kReadError;
    case platform::ReadStatus::kOk: break;
  }
  return bytes.size() >= kReadRefuse ? ReadStatus::kNoRoom : ReadStatus::kOk;
}

// Reads the file the FileNameBuffer names.
ReadStatus ReadNamed(std::string& bytes) { return ReadHostFile(HostName(BufferName()), bytes); }

ReadStatus Select(const std::string& directory, const char* prefix, std::string& bytes) {
  if (!file_selector) return ReadStatus::kNotFound;
  const Selection s = file_selector(SelectMode::kProgram, directory, directory + "*.KX");
  if (s.outcome == Selection::kCancelled) return ReadStatus::kCancelled;
  if (s.outcome != Selection::kChosen) return ReadStatus::kNotFound;
  SetBufferName(directory + s.base + ".");
  AppendToBuffer(kExtProgram);
  screen::Write(prefix);
  screen::Write("\"");
  screen::Write(BufferName());
  screen::Write("\"");
  screen::NewLine();
  return ReadNamed(bytes);
}

// The state a freshly loaded program starts from.
void ResetForNewProgram() {
  if (vars::close_all_files) vars::close_all_files();
  output::ResetRouting();
  num::DefaultPrecision();
  exec::ResetRunState();
  exec::ClearErrorHandler();
  text::SetCurrentLine(0);
  text::InvalidateLabels();
  vars::ClearAll();
}

// The TextArea no longer holds the text that a running program's ProgramPointer
// and ErrorHandlerTarget point into; the pointer moves to where the prompt
// keeps it, so an error raised now names no line of the new text.
void ForgetOldText() {
  if (text::InTextArea(g.exec.pp)) exec::SetProgramPointer(memmap::kTokenBuffer);
  exec::ClearErrorHandler();
}

// "Program emptied": as after `new`, so `revive` can bring the text back.
void EmptyProgram() {
  text::MakeCanonical();
  text::ClearProgram();
  ForgetOldText();
}

void LeaveGraphics() {
  if (text_hooks.leave_graphics) text_hooks.leave_graphics();
}

// --- save / asave ------------------------------------------------------------

// "書き換えますか?(Y/N)" and a key; true for Y. The answer is echoed one column
// behind the prompt.
bool ConfirmOverwrite() {
  screen::NewLine();
  screen::Write("\x8F\x91\x82\xAB\x8A\xB7\x82\xA6\x82\xDC\x82\xB7\x82\xA9?(Y/N)   \x13\x13");
  for (;;) {
    const int key = platform::CurrentConsole().ReadKey();
    if (key < 0) throw KxExit{exec::ExitStatus()};  // input ended
    const int up = key >= 'a' && key <= 'z' ? key - 32 : key;
    if (up == 'Y' || up == 'N') {
      screen::PutByte(uint8_t(key));
      screen::NewLine();
      return up == 'Y';
    }
    // Any other key is ignored (0x07 would delete a character on the screen).
  }
}

void Save(bool always_text) {
  if (ProgramEmpty()) Raise(Msg::NothingToSave);
  const std::string name = ReadNameArgument(true);
  switch (NormaliseName(name)) {
    case NameKind::kNoName: {
      const platform::LocalTime t = save_clock();
      char stamp[16];
      std::snprintf(stamp, sizeof stamp, "%02d%02d%02d%02d.", t.day % 100, t.hour % 100, t.minute % 100,
                    t.second % 100);
      AppendToBuffer(stamp);
      AppendToBuffer(kExtProgram);
      break;
    }
    case NameKind::kNoExtension:
      AppendToBuffer(kExtProgram);
      break;
    case NameKind::kExplicit:
      if (!ExtensionIs("kx", true)) Raise(Msg::Syntax);
      break;
  }
  bool text_form = always_text;
  if (Accept(tok::kComma)) {
    if (PeekTok() != tok::kQuote || (PeekTok(1) | 0x20) != 'a' || PeekTok(2) != tok::kQuote)
      Raise(Msg::Syntax);
    Advance(3);
    text_form = true;
  }
  g.files.text_form = text_form;

  // The image is made from the canonical form; a running program gets its
  // variable binding back at once (the text does not move, and jumps and
  // SkipLinks are cached again as they are met).
  const bool was_bound = g.text.variables_bound;
  text::MakeCanonical();
  const std::string image = text_form ? TextImage() : BinaryImage();
  if (was_bound) vars::BindProgram();

  const std::string host = HostName(BufferName());
  if (platform::FileExists(host) && !ConfirmOverwrite()) {
    screen::Write("\x92\x86\x8E\x7E\x82\xB5\x82\xDC\x82\xB5\x82\xBD\x81\x42");  // 中止しました。
    ToPrompt();
  }
  switch (platform::WriteWholeFile(host, image)) {
    case platform::WriteStatus::kOk: return;
    case platform::WriteStatus::kDiskFull: Raise(Msg::DiskFull);
    default: Raise(Msg::DiskError);
  }
}

// --- append renumbering --------------------------------------------------------

// The appended lines from `first` get L + 1000, L + 1010, ...; their line
// references must name appended lines. False (nothing changed) when that
// cannot be done.
bool RenumberAppended(uint16_t first, uint16_t last_old) {
  using namespace text;
  using namespace tok;
  std::vector<uint16_t> heads, numbers;
  for (uint16_t h = first, next; (next = NextLine(h)); h = next) {
    heads.push_back(h);
    numbers.push_back(LineNumber(h));
  }
  const uint32_t base = uint32_t(last_old) + 1000;
  if (base + 10 * (uint32_t(heads.size()) - 1) > 65535) return false;
  auto renumbered = [&](uint16_t old, uint16_t& out) {
    auto it = std::lower_bound(numbers.begin(), numbers.end(), old);
    if (it == numbers.end() || *it != old) return false;
    out = uint16_t(base + 10 * uint32_t(it - numbers.begin()));
    return true;
  };
  for (int pass = 0; pass < 2; ++pass) {
    const bool write = pass == 1;
    for (size_t k = 0; k < heads.size(); ++k) {
      const uint16_t end = k + 1 < heads.size() ? heads[k + 1] : NextLine(heads[k]);
      auto fix = [&](uint16_t q) {
        uint16_t n;
        if (!renumbered(DSRd16(uint16_t(q + 1)), n)) return false;
        if (write) DSWr16(uint16_t(q + 1), n);
        return true;
      };
      for (uint16_t p = uint16_t(heads[k] + kHeaderBytes); p < end && *DS(p) != kEol; p = StepItemInLine(p)) {
        const uint8_t c = *DS(p);
        if (c == kGoto || c == kGosub || c == kRestore) {
          const uint16_t q = uint16_t(p + 1);
          const uint8_t next = *DS(q);
          // A bare `restore` (or `restore #`) names no line; any other
          // target that is not a number or a label cannot follow the lines.
          const bool bare = c == kRestore && (next == '#' || next == kEol || next == kColon || next == kElse);
          if (next == kNumShort ? !fix(q) : next != kLabel && !bare) return false;
        } else if (c == kThen && *DS(uint16_t(p + 1)) == kNumShort) {
          if (!fix(uint16_t(p + 1))) return false;
        } else if (c == kElse && *DS(uint16_t(p + 3)) == kNumShort) {
          if (!fix(uint16_t(p + 3))) return false;
        }
      }
    }
  }
  for (size_t k = 0; k < heads.size(); ++k) DSWr16(uint16_t(heads[k] + 2), uint16_t(base + 10 * k));
  return true;
}

}  // namespace

bool AskOverwrite() { return ConfirmOverwrite(); }

ReadStatus FetchProgramFile(const std::string& name, const char* prefix, std::string& bytes) {
  bytes.clear();
  switch (NormaliseName(name)) {
    case NameKind::kNoName:
      return Select(std::string(BufferName()), prefix, bytes);
    case NameKind::kNoExtension:
      AppendToBuffer(kExtProgram);
      break;
    case NameKind::kExplicit:
      if (!ExtensionIs("kx", false)) Raise(Msg::Syntax);
      break;
  }
  const ReadStatus st = ReadNamed(bytes);
  if (st == ReadStatus::kNotFound) return Select(DirectoryPart(BufferName()), prefix, bytes);
  return st;
}

void CmdSave() { Save(false); }
void CmdAsave() { Save(true); }

void CmdLoad() {
  LeaveGraphics();
  const std::string name = ReadNameArgument();
  std::string bytes;
  switch (FetchProgramFile(name, "load ", bytes)) {
    case ReadStatus::kCancelled:
      ToPrompt();
    case ReadStatus::kNotFound:
      // The program stays; the rest of a load's reset is done.
      vars::ClearAll();
      num::DefaultPrecision();
      exec::ResetRunState();
      Raise(Msg::FileNotFound);
    case ReadStatus::kReadError:
      EmptyProgram();
      Raise(Msg::DiskError);
    case ReadStatus::kNoRoom:
      EmptyProgram();
      Raise(Msg::TextAreaFull);
    default:
      break;
  }
  text::MakeCanonical();
  exec::ResetRunState();  // the CalcStack may lie where the new text goes
  const PlaceResult r = PlaceProgram(bytes, kTextArea);
  ForgetOldText();
  switch (r.status) {
    case ReadStatus::kOk:
      ResetForNewProgram();
      ToPrompt();
    case ReadStatus::kNoRoom:
      EmptyProgram();
      Raise(r.msg);
    default:
      // The lines read so far become the program.
      if (!r.placed) text::ClearProgram();
      ResetForNewProgram();
      Raise(r.msg);
  }
}

namespace {

// The part of `run name` behind reading the file.
void PlaceForRun(ReadStatus read, const std::string& bytes) {
  switch (read) {
    case ReadStatus::kCancelled: ToPrompt();
    case ReadStatus::kNotFound: Raise(Msg::FileNotFound);
    case ReadStatus::kReadError: Raise(Msg::DiskError);
    case ReadStatus::kNoRoom: Raise(Msg::TextAreaFull);
    default: break;
  }
  text::MakeCanonical();
  exec::ResetRunState();
  const PlaceResult r = PlaceProgram(bytes, kTextArea);
  if (r.placed) ForgetOldText();
  switch (r.status) {
    case ReadStatus::kOk:
      ResetForNewProgram();
      return;
    case ReadStatus::kNoRoom:
      // Nothing placed: the old program stays; otherwise it is emptied.
      if (r.placed) EmptyProgram();
      Raise(r.msg);
    default:
      if (!r.placed) text::ClearProgram();
      ForgetOldText();
      ResetForNewProgram();
      Raise(r.msg);
  }
}

}  // namespace

void LoadProgramFile(const std::string& name) {
  std::string bytes;
  const ReadStatus st = FetchProgramFile(name, "run ", bytes);
  PlaceForRun(st, bytes);
}

void LoadHostProgramFile(const std::string& host_path, std::string_view base_name) {
  std::string bytes;
  const ReadStatus st = ReadHostFile(host_path, bytes);
  if (base_name.size() <= size_t(kNameStringMax)) SetBufferName(base_name);
  PlaceForRun(st, bytes);
}

void LoadProgramFileArgument() { LoadProgramFile(ReadNameArgument()); }

void CmdAppend() {
  const std::string name = ReadNameArgument();
  std::string bytes;
  const ReadStatus st = FetchProgramFile(name, "append ", bytes);
  if (st == ReadStatus::kCancelled) ToPrompt();
  if (st == ReadStatus::kNotFound) Raise(Msg::FileNotFound);
  text::MakeCanonical();
  exec::ResetRunState();
  exec::ClearErrorHandler();
  vars::ClearAll();
  if (st == ReadStatus::kReadError) Raise(Msg::DiskError);
  if (st == ReadStatus::kNoRoom) Raise(Msg::TextAreaFull);

  const uint16_t last = text::LastLine();
  const uint16_t last_number = last ? text::LineNumber(last) : 0;
  const uint16_t old_end = g.text.text_end;
  const uint16_t target = uint16_t(old_end - 1);
  auto restore = [&] {
    DSWr16(target, 0);
    text::SetTextEnd(old_end);
    text::InvalidateLabels();
  };
  const PlaceResult r = PlaceProgram(bytes, target);
  if (r.status != ReadStatus::kOk) {
    restore();
    Raise(r.msg);
  }
  if (r.end != target) {
    if (text::LineNumber(target) <= last_number && !RenumberAppended(target, last_number)) {
      restore();
      Raise(Msg::CannotDo);
    }
    text::SetCurrentLine(text::LineNumber(target));
  }
  ToPrompt();
}

void RegisterProgramFiles() {
  file_selector = SelectFile;
}

}  // namespace kx::files
