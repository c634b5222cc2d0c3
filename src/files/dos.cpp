#include "files/dos.h"

#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <fcntl.h>

#include <strings.h>

#include <cerrno>
#include <cstdio>
#include <string_view>

#include "builtins/poly_args.h"
#include "console/editor.h"
#include "num/convert.h"
#include "screen/output.h"
#include "screen/screen.h"
#include "eval/eval.h"
#include "exec/dispatch.h"
#include "exec/relayout.h"
#include "files/filename.h"
#include "files/help.h"
#include "files/program.h"
#include "files/reference.h"
#include "platform/console.h"
#include "platform/dir.h"
#include "platform/files.h"
#include "platform/sjis.h"
#include "platform/system.h"
#include "base/errors.h"
#include "base/interp.h"
#include "text/position.h"
#include "text/tokens.h"
#include "vars/assign.h"
#include "vars/ema.h"
#include "vars/vars.h"

namespace kx::files {
namespace {

// The time reference of `time` and `time1000`: set at start-up and by `clr time`.
uint64_t g_time_reference = platform::MonotonicMillis();

bool Running() { return text::InTextArea(PP()); }

// The bytes of a string value (0 is the empty string); any other value raises `bad`.
std::string StringOf(const Word* v, Msg bad) {
  if (IsZero(v)) return {};
  if (KindOf(v) != kKindString) Raise(bad);
  return std::string(reinterpret_cast<const char*>(StringData(v)), size_t(StringBytes(v)));
}

std::string StringExpr(Msg bad) {
  eval::Expr();
  std::string s = StringOf(calc::Top(), bad);
  calc::Pop();
  return s;
}

void PushString(std::string_view s) {
  if (s.size() > size_t(kMaxStringBytes)) s = s.substr(0, kMaxStringBytes);
  SetString(calc::Push(), s);
}

// Host text (UTF-8) as the interpreter's Shift-JIS.
std::string FromHost(std::string_view s) { return sjis::FromUtf8(s); }

bool HasWildcard(std::string_view s) { return s.find_first_of("*?") != std::string_view::npos; }

// Splits a normalised DOS name into its directory part and the rest.
void SplitName(const std::string& name, std::string& dir, std::string& file) {
  dir = DirectoryPart(name);
  file = name.substr(dir.size());
}

// The normaliser puts a "*" before a leading "." so that ".KX" means
// "*.KX"; a path that starts with ".." or ".\" keeps its dots.
NameKind Normalise(std::string_view arg) {
  const NameKind kind = NormaliseName(arg);
  std::string_view t = arg;
  while (!t.empty() && uint8_t(t.front()) <= 0x20) t.remove_prefix(1);
  const std::string_view name = BufferName();
  if (kind != NameKind::kNoName && name.size() > 1 && name[0] == '*' && t.size() > 1 && t[0] == '.' &&
      (t[1] == '.' || t[1] == '\\' || t[1] == '/'))
    SetBufferName(std::string(name.substr(1)));
  // ".." names the parent (the normaliser would drop its final dot).
  const size_t end = t.find_first_of("\" ");
  const std::string_view word = t.substr(0, end);
  if (word == ".." || (word.size() > 2 && word.substr(word.size() - 2) == ".." &&
                       (word[word.size() - 3] == '\\' || word[word.size() - 3] == '/'))) {
    SetBufferName(std::string(word));
    return NameKind::kExplicit;
  }
  return kind;
}

// The name of `kill`/`set`: ".KX" by default, ".KXD" for a name ending in "+".
// Empty for a name that is only a directory.
std::string DefaultedName(const std::string& arg) {
  switch (Normalise(arg)) {
    case NameKind::kNoName: return {};
    case NameKind::kExplicit: return std::string(BufferName());
    case NameKind::kNoExtension: break;
  }
  std::string n(BufferName());  // ends in '.'
  if (n.size() >= 2 && n[n.size() - 2] == '+') {
    n.erase(n.size() - 2, 1);
    return n + kExtData;
  }
  return n + kExtProgram;
}

std::string HostOf(const std::string& dos_name) { return platform::HostPath(HostName(dos_name)); }

// ---- dir --------------------------------------------------------------------

void FreeSpaceLine(const std::string& host_dir) {
  const bool en = host.shell.english;
  output::PutByte(0x0D);
  output::Write(en ? "Free disk space = " : "\x96\xA2\x8Eg\x97p\x83""f\x83""B\x83X\x83N\x97\xCC\x88\xE6 \x81\x81 ");  // 未使用ディスク領域 ＝
  auto free = platform::FreeDiskBytes(host_dir);
  output::Write(std::to_string(free ? *free : 0));
  output::Write(en ? " bytes" : " \x83o\x83""C\x83g");  // バイト
  output::NewLine();
}

void Listing() {
  const std::string arg = files::ReadNameArgument();
  std::string dir, pattern;
  if (Normalise(arg) == NameKind::kNoName) {
    dir = std::string(BufferName());
    pattern = "*.*";
  } else {
    std::string name(BufferName());
    SplitName(name, dir, pattern);
    if (pattern.empty()) pattern = "*.*";
    // A directory named without wildcards is listed, as the user means.
    std::string plain = name;
    if (plain.size() > 1 && plain.back() == '.' && plain[plain.size() - 2] != '.') plain.pop_back();
    struct stat st;
    if (!HasWildcard(pattern) && ::stat(HostOf(plain).c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
      dir = plain + "\\";
      pattern = "*.*";
    }
  }
  const std::string host_dir = dir.empty() ? std::string(".") : HostOf(dir);
  auto entries = platform::TryListDirectory(host_dir, sjis::ToUtf8(pattern));
  if (!entries) Raise(Msg::DiskError);
  for (const platform::DirEntry& e : *entries) {
    if (screen::X() + 16 > screen::Columns()) output::NewLine();
    std::string cell = FromHost(e.name);
    if (cell.size() < 15) cell.append(15 - cell.size(), ' ');
    // The blank that would fill the last column is left out: the row then
    // ends in an empty cell and stays a line of its own (no wrap, no joined
    // logical line).
    if (screen::X() + int(cell.size()) + 1 < screen::Columns()) cell += ' ';
    output::Write(cell);
  }
  output::NewLineIfNeeded();
  FreeSpaceLine(host_dir);
}

void ChangeDirectory() {
  std::string s = StringExpr(Msg::Syntax);
  size_t i = s.find_first_not_of(' ');
  s = i == std::string::npos ? std::string() : s.substr(i);
  // One drive only: a drive letter selects it.
  if (s.size() >= 2 && s[1] == ':' && ((s[0] | 0x20) >= 'a' && (s[0] | 0x20) <= 'z')) s.erase(0, 2);
  if (!s.empty()) platform::ChangeDirectory(HostName(s));  // a failure is ignored
}

}  // namespace

void DirStatement() {
  if (Accept(tok::kEqual)) {
    ChangeDirectory();
    return;
  }
  Listing();
}

void LdirStatement() {
  struct PrinterCopy {
    PrinterCopy() { output::AddDestinations(output::kPrinter); }
    ~PrinterCopy() { output::DropDestinations(output::kPrinter); }
  } copy;
  Listing();
}

// `dir` as a value: "C:\" and the current directory with "\" separators.
void DirValue() {
  std::string cwd = platform::CurrentDirectory();
  std::string s = "C:\\";
  for (size_t i = cwd.find_first_not_of('/'); i != std::string::npos && i < cwd.size(); ++i)
    s += cwd[i] == '/' ? '\\' : cwd[i];
  PushString(FromHost(s));
}

// ---- kill, set, rename, exist( ----------------------------------------------

void KillStatement() {
  const std::string name = DefaultedName(files::ReadNameArgument());
  const bool direct = !Running();
  // A pattern is never expanded: no file has that name.
  if (name.empty() || HasWildcard(name)) {
    if (direct) Raise(Msg::FileNotFound);
    return;
  }
  const std::string host = HostOf(name);
  struct stat st;
  if (::lstat(host.c_str(), &st) != 0) {
    if (direct) Raise(errno == ENOENT || errno == ENOTDIR ? Msg::FileNotFound : Msg::DiskError);
    return;
  }
  // A directory, or a file protected by `set`, is refused as DOS refuses it.
  if (S_ISDIR(st.st_mode) || (!S_ISLNK(st.st_mode) && !(st.st_mode & S_IWUSR))) Raise(Msg::DiskError);
  if (::unlink(host.c_str()) != 0) {
    if (errno == EACCES || errno == EPERM || errno == EROFS || errno == EISDIR) Raise(Msg::DiskError);
    if (direct) Raise(errno == ENOENT ? Msg::FileNotFound : Msg::DiskError);
  }
}

void SetStatement() {
  const std::string name = DefaultedName(files::ReadNameArgument(true));
  if (!Accept(tok::kComma) || PeekTok() != tok::kQuote) Raise(Msg::Syntax);
  const uint8_t* p = DS(uint16_t(PP() + 1));
  std::string lit;
  while (*p != tok::kQuote && *p != tok::kEol) lit += char(*p++);
  if (*p != tok::kQuote) Raise(Msg::Syntax);
  bool protect;
  if (lit.empty() || lit == " ") protect = false;
  else if (lit == "p" || lit == "P") protect = true;
  else Raise(Msg::Syntax);
  PP() = uint16_t(DSOff(p) + 1);
  if (name.empty() || HasWildcard(name)) Raise(Msg::FileNotFound);
  const std::string host = HostOf(name);
  struct stat st;
  if (::stat(host.c_str(), &st) != 0) Raise(errno == EACCES ? Msg::DiskError : Msg::FileNotFound);
  const mode_t mode = protect ? (st.st_mode & ~mode_t(S_IWUSR)) : (st.st_mode | S_IWUSR);
  if (::chmod(host.c_str(), mode & 07777) != 0) Raise(errno == ENOENT ? Msg::FileNotFound : Msg::DiskError);
}

namespace {

std::string RenameName(const std::string& arg) {
  switch (Normalise(arg)) {
    case NameKind::kNoName: return {};
    case NameKind::kExplicit: return std::string(BufferName());
    case NameKind::kNoExtension: return std::string(BufferName()) + kExtProgram;
  }
  return {};
}

// rename(2) that never replaces an existing target.
int RenameNoReplace(const std::string& from, const std::string& to) {
#ifdef SYS_renameat2
  if (::syscall(SYS_renameat2, AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), 1u /* RENAME_NOREPLACE */) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
#endif
  struct stat st;
  if (::lstat(to.c_str(), &st) == 0) return EEXIST;
  return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

// `rename` without names: the FileSelector on all files of the directory,
// then the command is written for the user to complete on the same line.
[[noreturn]] void RenameWithSelector(const std::string& directory) {
  text::MakeCanonical();
  if (!file_selector) Raise(Msg::FileNotFound);
  const Selection sel = file_selector(SelectMode::kPlain, directory, directory + "*.*");
  if (sel.outcome == Selection::kCancelled) throw KxToLoop{true};
  if (sel.outcome != Selection::kChosen) Raise(Msg::FileNotFound);
  // The selector gives the name without its extension: the file is found
  // again (the first in order when several share the base name; the line
  // shows which, and the user may change it before entering it).
  std::string name = sel.base;
  if (name.find('.') == std::string::npos) {
    const std::string host_dir = directory.empty() ? std::string(".") : HostOf(directory);
    for (const platform::DirEntry& e : platform::ListDirectory(host_dir, sjis::ToUtf8(name) + ".*")) {
      if (e.is_dir) continue;
      name = FromHost(e.name);
      break;
    }
  }
  output::NewLineIfNeeded();
  output::Write("rename \"" + directory + name + "\" to \"");
  complete_screen_line = true;
  throw KxToLoop{false};
}

}  // namespace

void RenameStatement() {
  if (AtStatementEnd()) RenameWithSelector(std::string());
  const std::string from = RenameName(files::ReadNameArgument());
  if (from.empty()) RenameWithSelector(std::string(BufferName()));
  if (!Accept(tok::kTo)) Raise(Msg::Syntax);
  const std::string to = RenameName(files::ReadNameArgument());
  if (to.empty()) Raise(Msg::FileNotFound);
  if (HasWildcard(from) || HasWildcard(to)) Raise(Msg::FileNotFound);
  const std::string hfrom = HostOf(from);
  struct stat st;
  if (::lstat(hfrom.c_str(), &st) != 0) Raise(Msg::FileNotFound);
  // The target resolves case-insensitively too: "A.KX" to "a.kx" is refused
  // when a.kx exists, unless it is the same file under another case.
  const std::string hto = HostOf(to);
  struct stat st2;
  if (::lstat(hto.c_str(), &st2) == 0 && !(st2.st_ino == st.st_ino && st2.st_dev == st.st_dev)) Raise(Msg::FileExists);
  std::string target = hto;
  if (::lstat(hto.c_str(), &st2) == 0) {  // the same file: only the case changes
    std::string tdir, tfile;
    SplitName(to, tdir, tfile);
    target = (tdir.empty() ? std::string(".") : HostOf(tdir)) + "/" + HostName(tfile);
  }
  const int err = target == hfrom ? 0 : RenameNoReplace(hfrom, target);
  if (err == 0) return;
  if (err == EEXIST || err == ENOTEMPTY) Raise(Msg::FileExists);
  if (err == ENOENT) Raise(Msg::FileNotFound);
  Raise(Msg::DiskError);
}

void ExistFunction() {
  bi::One();
  const std::string arg = StringOf(calc::Top(), Msg::BadParameter);
  const NameKind kind = Normalise(arg);
  if (kind == NameKind::kNoName) Raise(Msg::Syntax);
  std::string name(BufferName());
  if (kind == NameKind::kNoExtension) name.pop_back();
  std::string dir, file;
  SplitName(name, dir, file);
  bool found;
  if (HasWildcard(file)) {
    auto e = platform::TryListDirectory(dir.empty() ? std::string(".") : HostOf(dir), sjis::ToUtf8(file));
    found = e && !e->empty();
  } else {
    struct stat st;
    found = !HasWildcard(dir) && ::stat(HostOf(name).c_str(), &st) == 0;
  }
  bi::ResultInt(1, found ? 1 : 0);
}

// ---- doscmd, system -----------------------------------------------------------

void DoscmdStatement() {
  std::string cmd;
  if (!AtStatementEnd()) {
    cmd = StringExpr(Msg::Syntax);
    if (cmd.size() > 255) Raise(Msg::BadParameter);
  }
  editor::ClearLabelLine();
  platform::Console& con = platform::CurrentConsole();
  con.Flush();
  std::fflush(stdout);
  const bool terminal = con.FullScreen();
  // Without a command the shell is interactive: only a terminal can hold it.
  if (terminal || !cmd.empty()) {
    con.HandOver();
    platform::RunShell(sjis::ToUtf8(cmd), !terminal);
    // The window is cleared on return: let the user read the output first.
    if (terminal && !cmd.empty())
      platform::WaitForKeyOnTerminal(host.shell.english ? "\r\n[Press a key to return]" : "\r\n[\xE4\xBD\x95\xE3\x81\x8B\xE3\x82\xAD\xE3\x83\xBC\xE3\x82\x92\xE6\x8A\xBC\xE3\x81\x99\xE3\x81\xA8\xE6\x88\xBB\xE3\x82\x8A\xE3\x81\xBE\xE3\x81\x99]");  // 何かキーを押すと戻ります
    con.TakeBack();
  }
  screen::Clear();
  if (g.con.labels_on) editor::ShowLabels();
}

void SystemStatement() { LeaveInterpreter(); }

// ---- getenv(, clock ----------------------------------------------------------

void GetenvFunction() {
  bi::One();
  std::string name = StringOf(calc::Top(), Msg::BadParameter);
  const auto env = platform::Environment();
  if (name.empty()) {
    std::string block;
    for (const std::string& e : env) {
      block += FromHost(e);
      block += '\0';
    }
    block += '\0';
    calc::Pop();
    PushString(block.substr(0, kMaxStringBytes));
    return;
  }
  for (char& c : name)
    if (c >= 'a' && c <= 'z') c = char(c - 32);
  const size_t eq = name.find('=');
  if (eq != std::string::npos && eq + 1 != name.size()) Raise(Msg::BadParameter);
  if (eq == std::string::npos) name += '=';
  // Exact upper case first (the DOS rule), then any case: Linux keeps both.
  const std::string* hit = nullptr;
  for (const std::string& e : env)
    if (e.compare(0, name.size(), name) == 0) { hit = &e; break; }
  if (!hit)
    for (const std::string& e : env)
      if (e.size() >= name.size() && ::strncasecmp(e.c_str(), name.c_str(), name.size()) == 0) { hit = &e; break; }
  calc::Pop();
  if (!hit) {
    calc::Push()[0] = 0;
    return;
  }
  PushString(FromHost(std::string_view(*hit).substr(name.size())));
}

namespace {

std::string Two(int v, char pad) {
  std::string s = std::to_string(v);
  return s.size() < 2 ? std::string(1, pad) + s : s;
}

}  // namespace

void DateValue() {
  const platform::LocalTime t = platform::Now();
  PushString(DateText(t.year, t.month, t.day, t.hour, t.minute, t.second));
}

void TimeValue() { PushString(ElapsedText(platform::MonotonicMillis() - g_time_reference)); }

void Time1000Value() {
  const uint64_t ms = (platform::MonotonicMillis() - g_time_reference) & 0xFFFFFFFFu;
  calc::Push()[0] = 0;
  bi::ResultInt(1, int64_t(ms));
}

namespace {

void ClrTime() { g_time_reference = platform::MonotonicMillis(); }

// ---- pause, beep, key, school, version, help -------------------------------------

// An optional integer argument; `absent` when the statement ends here.
int64_t OptionalInt(int64_t absent) {
  if (AtStatementEnd()) return absent;
  eval::Expr();
  int64_t n;
  if (!eval::IntValue(calc::Top(), n)) Raise(Msg::BadParameter);
  calc::Pop();
  return n;
}

bool BreakPosted() { return host.exec.break_request.load(std::memory_order_relaxed); }

}  // namespace

void PauseStatement() {
  const int64_t n = OptionalInt(10);
  if (n < 0 || n > 100) Raise(Msg::BadParameter);
  if (n == 0) return;
  platform::CurrentConsole().Flush();
  // n * 100 / 55 + 1 timer ticks of 54.9 ms: about n tenths of a second.
  platform::Wait(uint64_t((n * 100 / 55 + 1) * 54925 / 1000), BreakPosted);
}

void BeepStatement() {
  const int64_t n = OptionalInt(1);
  // No continuous tone on a terminal: a nonzero `beep n` rings once.
  if (n != 0) platform::CurrentConsole().Bell();
}

void KeyStatement() {
  eval::Expr();
  int64_t n;
  if (!eval::IntValue(calc::Top(), n) || n < 1 || n > 10) Raise(Msg::BadParameter);
  calc::Pop();
  if (!Accept(tok::kComma)) Raise(Msg::Syntax);
  const std::string s = StringExpr(Msg::BadParameter);
  editor::SetFunctionKey(int(n), s);
}

namespace {

void SetPoint(uint16_t p) {
  if (g.num.point == p) return;
  num::SetPoint(p);
  if (vars::close_all_files) vars::close_all_files();
  if (!Running()) exec::Relayout();
}

}  // namespace

void SchoolStatement() {
  if (OptionalInt(1) != 0) {
    convert::SetSchool(true);
    SetPoint(5);
    return;
  }
  convert::SetSchool(false);
  const bool word_changed = g.num.word != 540;
  num::SetWord(540);
  SetPoint(4);
  if (word_changed && !Running()) exec::Relayout();
}

void VersionValue() { PushString("KALRIX86(32)v8.8f DOS/V\x97p"); }  // DOS/V用

void HelpStatement() {
  std::string topic;
  if (!AtStatementEnd()) topic = StringExpr(Msg::Syntax);
  // Typed at the prompt, an unknown topic is one line (on a terminal too).
  if (!g.gfx.active && !FindTopic(sjis::ToUtf8(topic))) {
    ReportNoTopic(topic);
    return;
  }
  ShowHelp(topic);
}

namespace {

// ---- keys --------------------------------------------------------------------

// A key typed as a byte; function keys give the first byte of their string.
int KeyByte(int k) {
  if (k >= 0x100) {
    const std::string s = editor::FunctionKey(k - 0x100 + 1);
    return s.empty() ? ' ' : uint8_t(s[0]);
  }
  return k;
}

}  // namespace

void InkeyValue() {
  const int k = platform::CurrentConsole().PollKey();
  PushString(k < 0 ? std::string() : std::string(1, char(KeyByte(k))));
}

void InputKeysFunction() {
  bi::One();
  int64_t n;
  if (!eval::IntValue(calc::Top(), n) || n < 1 || n > kMaxStringBytes) Raise(Msg::BadParameter);
  std::string s;
  platform::Console& con = platform::CurrentConsole();
  con.Flush();
  while (int64_t(s.size()) < n) {
    const int k = con.ReadKey();
    if (k < 0) throw KxExit{exec::ExitStatus()};  // input ended
    if (k == 0x03 && g.exec.break_enabled) {
      exec::PostBreakRequest();  // the fetch step stops the program
      break;
    }
    s += char(KeyByte(k));
  }
  calc::Pop();
  PushString(s);
}


std::string DateText(int year, int month, int day, int hour, int minute, int second) {
  std::string s = " ";
  s += Two(year / 100, ' ');
  s += Two(year % 100, '0');
  s += '/';
  s += Two(month, ' ');
  s += '/';
  s += Two(day, ' ');
  s += "/ ";
  s += Two(hour, ' ');
  s += ':';
  s += Two(minute, '0');
  s += ':';
  s += Two(second, '0');
  return s;
}

std::string ElapsedText(uint64_t elapsed_ms) {
  uint64_t secs = (elapsed_ms / 1000) % (7 * 24 * 3600);  // wraps after a week
  const int hours = int(secs / 3600), minutes = int(secs / 60 % 60), seconds = int(secs % 60);
  std::string s = " ";
  s += hours >= 100 ? "1" + Two(hours - 100, '0') : Two(hours, ' ');
  s += ':';
  s += Two(minutes, '0');
  s += ':';
  s += Two(seconds, '0');
  return s;
}

void LeaveInterpreter() {
  output::CloseRedirections();
  if (vars::close_all_files) vars::close_all_files();
  editor::ClearLabelLine();
  vars::ReleaseEma();
  platform::Console& con = platform::CurrentConsole();
  const bool terminal = con.FullScreen();
  con.Flush();
  throw KxExit{terminal ? 0 : (exec::ExitStatus())};
}

void RegisterDosServices() {
  vars::clr_time = ClrTime;
}

uint64_t ElapsedMillis() { return platform::MonotonicMillis() - g_time_reference; }
void SetElapsedMillis(uint64_t ms) { g_time_reference = platform::MonotonicMillis() - ms; }

}  // namespace kx::files
