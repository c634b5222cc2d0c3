#include "shell/startup.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "console/editor.h"
#include "screen/screen.h"
#include "exec/flow.h"
#include "files/program.h"
#include "graphics/picture.h"
#include "platform/console_stream.h"
#include "platform/sjis.h"
#include "shell/cmdloop.h"
#include "base/errors.h"
#include "base/interp.h"
#include "base/messages_en.h"
#include "shell/services.h"
#include "text/tokens.h"
#include "vars/vars.h"

namespace kx {
namespace {

constexpr const char kVersion[] = "kalrix 8.8f\n";

constexpr const char kUsage[] =
    "usage: kalrix [options] [program.kx | command line]\n";

constexpr const char kHelp[] =
    "Starts the interpreter. A command line ending in .kx (any case) is the path\n"
    "of a program file, which is loaded and run; any other text is executed as a\n"
    "direct-mode line, as if typed at the prompt. Then lines are read from the\n"
    "terminal (the full-screen editor) or, in stream mode, from standard input.\n"
    "\n"
    "options:\n"
    "  -q, --quiet     no banner, no start-up lines, no \"OK \" prompt\n"
    "  --batch         stream mode even on a terminal\n"
    "  --echo          echo every input line in stream mode\n"
    "  --sjis          standard input and output are Shift-JIS, not UTF-8\n"
    "  --lang en|ja    messages in English or in Japanese (the default)\n"
    "  --marker TEXT   stream mode: a line TEXT whenever the next line is awaited\n"
    "                  at the prompt (TEXT? at input, TEXT! for a key), TEXT#N\n"
    "                  before an error message (N its line, 0 in direct mode)\n"
    "  --picture FILE  with --marker: the graphics screen is written to FILE as\n"
    "                  a PNG when it changed, and the prompt's marker is TEXT*\n"
    "  --keywords      list the keywords and function names and exit\n"
    "  -h, --help      show this help and exit\n"
    "  --version       show the version and exit\n"
    "  --              end of the options\n"
    "\n"
    "environment:\n"
    "  KALRIX_LANG       en: messages in English (as --lang en)\n"
    "  KALRIX_PRINTER    file that printer output is appended to\n"
    "                    (default kalrix-printer.txt; - is standard error)\n"
    "  KALRIX_CONSTANTS  path of KXCONST7.DAT when it is not beside the\n"
    "                    executable, in the installed data directory or in the\n"
    "                    current directory\n"
    "  KALRIX_VIDEO      none: no graphics window even with a display\n"
    "                    (graphics run headless on the framebuffer)\n"
    "\n"
    "exit status:\n"
    "  0  the session printed no error message\n"
    "  1  an error message was printed, KXCONST7.DAT was not found, or\n"
    "     standard output could not be written\n"
    "  2  an unknown option or a bad option argument\n";

struct Options {
  bool quiet = false, batch = false, echo = false, sjis = false, english = false;
  std::string command_line;
  std::string marker;
  std::string picture;
};

enum class Parsed { kRun, kExit, kUsageError };

// The spellings that start with a letter, each once, for completion by a
// program driving the interpreter.
void PrintKeywords() {
  std::vector<std::string_view> seen;
  for (auto table : {text::TableA(), text::TableC(), text::TableD()})
    for (const text::Keyword& k : table) {
      const std::string_view w = k.spelling;
      if (!std::isalpha(uint8_t(w[0])) || std::find(seen.begin(), seen.end(), w) != seen.end()) continue;
      seen.push_back(w);
      std::printf("%s\n", k.spelling);
    }
}

Parsed UsageError(const std::string& what) {
  std::fprintf(stderr, "kalrix: %s\n%sTry 'kalrix --help' for more information.\n", what.c_str(), kUsage);
  return Parsed::kUsageError;
}

bool SetLanguage(std::string_view lang, Options& o) {
  if (lang == "en") o.english = true;
  else if (lang == "ja") o.english = false;
  else return false;
  return true;
}

Parsed ParseOptions(int argc, char** argv, Options& o) {
  // KALRIX_LANG sets the default; "en_GB.UTF-8" and the like count as "en".
  if (const char* env = std::getenv("KALRIX_LANG")) o.english = std::strncmp(env, "en", 2) == 0;
  int i = 1;
  for (; i < argc; ++i) {
    const std::string a = argv[i];
    if (a.empty() || a[0] != '-') break;
    if (a == "-q" || a == "--quiet") o.quiet = true;
    else if (a == "--batch") o.batch = true;
    else if (a == "--echo") o.echo = true;
    else if (a == "--sjis") o.sjis = true;
    else if (a == "--lang" || a.rfind("--lang=", 0) == 0) {
      std::string lang;
      if (a == "--lang") {
        if (i + 1 >= argc) return UsageError("option '--lang' needs an argument (en or ja)");
        lang = argv[++i];
      } else {
        lang = a.substr(7);
      }
      if (!SetLanguage(lang, o)) return UsageError("unknown language '" + lang + "' (en or ja)");
    } else if (a == "--marker" || a.rfind("--marker=", 0) == 0) {
      if (a == "--marker" && i + 1 >= argc) return UsageError("option '--marker' needs an argument");
      o.marker = a == "--marker" ? argv[++i] : a.substr(9);
      // Printable ASCII only: the marker is written as it is, past the text conversion.
      bool printable = !o.marker.empty();
      for (char c : o.marker) printable = printable && c > ' ' && c < 0x7F;
      if (!printable) return UsageError("the marker must be printable ASCII without blanks");
    } else if (a == "--picture" || a.rfind("--picture=", 0) == 0) {
      if (a == "--picture" && i + 1 >= argc) return UsageError("option '--picture' needs a file name");
      o.picture = a == "--picture" ? argv[++i] : a.substr(10);
      if (o.picture.empty()) return UsageError("option '--picture' needs a file name");
      // Kept absolute: a program may change the current directory.
      if (o.picture[0] != '/') {
        char cwd[4096];
        if (getcwd(cwd, sizeof cwd)) o.picture = std::string(cwd) + "/" + o.picture;
      }
    } else if (a == "--keywords") {
      PrintKeywords();
      return Parsed::kExit;
    } else if (a == "-h" || a == "--help") {
      std::fputs(kUsage, stdout);
      std::fputs(kHelp, stdout);
      return Parsed::kExit;
    } else if (a == "--version") {
      std::fputs(kVersion, stdout);
      return Parsed::kExit;
    } else if (a == "--") {
      ++i;
      break;
    } else {
      return UsageError("unknown option '" + a + "'");
    }
  }
  for (; i < argc; ++i) {
    if (!o.command_line.empty()) o.command_line += ' ';
    o.command_line += argv[i];
  }
  return Parsed::kRun;
}

// A command line ending in ".kx" (any case) names a program by its host
// path: "./a.kx", "../b/c.kx", absolute, with blanks. With a double quote in
// it, it may also be a direct-mode line (load "x.kx): a path only when that
// file exists.
bool IsProgramPath(const std::string& text) {
  if (text.size() < 4) return false;
  const std::string ext = text.substr(text.size() - 3);
  if (ext[0] != '.' || std::tolower(uint8_t(ext[1])) != 'k' || std::tolower(uint8_t(ext[2])) != 'x') return false;
  struct stat st;
  return text.find('"') == std::string::npos || (stat(text.c_str(), &st) == 0 && S_ISREG(st.st_mode));
}

// The program of the command line, read by the first `run` of the session.
std::string startup_program;
std::string startup_program_base;

void RunStartupProgram() {
  exec::run_file = files::LoadProgramFileArgument;  // later runs name DOS files
  files::LoadHostProgramFile(startup_program, startup_program_base);
}

// A "." followed by "kx" (any case) before the first double quote makes the
// command line `run"name`, stepping over the second byte of double-byte characters.
std::string CommandLineToLine(const std::string& tail) {
  for (size_t i = 0; i < tail.size(); ++i) {
    uint8_t c = uint8_t(tail[i]);
    if (c == '"') break;
    if (sjis::IsLead(c)) { ++i; continue; }
    if (c == '.') {
      if (tail.size() >= i + 3 && std::tolower(uint8_t(tail[i + 1])) == 'k' &&
          std::tolower(uint8_t(tail[i + 2])) == 'x')
        return "run\"" + tail;
      break;
    }
  }
  return tail;
}

// The graphics screen as a PNG at `path` when it is shown and changed since
// `shown`, the generation last looked at. Written beside and renamed, so that
// the reader never sees half a picture.
bool WriteChangedPicture(const std::string& path, uint64_t& shown) {
  if (g.gfx.generation == shown) return false;
  shown = g.gfx.generation;
  if (!g.gfx.active) return false;  // left for the text screen: nothing to show
  const std::string png = gfx::PngImage();
  if (png.empty()) return false;
  const std::string part = path + ".part";
  std::FILE* f = std::fopen(part.c_str(), "wb");
  if (!f) return false;
  const bool written = std::fwrite(png.data(), 1, png.size(), f) == png.size();
  if (std::fclose(f) != 0 || !written || std::rename(part.c_str(), path.c_str()) != 0) {
    std::remove(part.c_str());
    return false;
  }
  return true;
}

void OnInterrupt(int) { services::PostBreakRequest(); }

void FillMachineStack() {
  for (uint32_t off = memmap::kMachineStack; off < 0x10000; off += 2) DSWr16(uint16_t(off), 0x2671);
}

void PrintBanner() {
  screen::PutByte(0x0C);
  for (int i = 0; i < 6; ++i) screen::PutByte(0x0A);
  screen::Write(std::string(20, ' '));
  screen::Write(Text(StartupText::Banner));
  screen::NewLine();
  screen::PutByte(0x0A);
  screen::Write(std::string(20, ' '));
}

// The line `word` prints, with the start-up setting.
void PrintPrecisionLine() { vars::PrintWordMessage(g.num.word); }

std::string ExecutableDir(const char* argv0) {
  char buf[4096];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  std::string path = n > 0 ? std::string(buf, size_t(n)) : std::string(argv0 ? argv0 : "");
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

// Where KXCONST7.DAT is looked for, in order: beside the executable, the
// installed data directory (relative to the executable, then as configured),
// the current directory, KALRIX_CONSTANTS.
std::vector<std::string> ConstantsSearchPath(const std::string& exe_dir) {
  const std::string name = "KXCONST7.DAT";
  std::vector<std::string> paths = {exe_dir + "/" + name, exe_dir + "/../share/kalrix/" + name};
#ifdef KX_DATADIR
  paths.push_back(std::string(KX_DATADIR) + "/" + name);
#endif
  paths.push_back(name);
  if (const char* env = std::getenv("KALRIX_CONSTANTS"); env && *env) paths.push_back(env);
  return paths;
}

}  // namespace

int Main(int argc, char** argv) {
  Options opt;
  switch (ParseOptions(argc, argv, opt)) {
    case Parsed::kExit: return std::fflush(stdout) == 0 ? 0 : 1;
    case Parsed::kUsageError: return 2;
    case Parsed::kRun: break;
  }
  bool stream = opt.batch || !isatty(0);
  // On a terminal the line discipline echoes what is typed.
  platform::StreamConsole stream_console(stdin, stdout, opt.sjis, opt.echo && stream);
  if (stream) stream_console.SetMarker(opt.marker);
  if (stream && !opt.picture.empty())
    stream_console.SetPromptHook([path = opt.picture, shown = uint64_t(0)]() mutable {
      return WriteChangedPicture(path, shown);
    });
  // The full-screen editor when both ends are a terminal it can drive.
  std::unique_ptr<platform::Console> terminal = stream || !isatty(1) ? nullptr : editor::OpenTerminal();
  platform::Console& console = terminal ? *terminal : stream_console;
  platform::SetConsole(&console);

  host.shell.quiet = opt.quiet;
  host.shell.english = opt.english;
  host.shell.exe_dir = ExecutableDir(argc > 0 ? argv[0] : nullptr);
  // Without SA_RESTART a read waiting for a line is interrupted: the entry is cancelled.
  struct sigaction sa {};
  sa.sa_handler = OnInterrupt;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGINT, &sa, nullptr);
  FillMachineStack();
  std::string line;
  if (IsProgramPath(opt.command_line)) {
    // The path stays in the host's encoding; the name kept for `save` is Shift-JIS.
    startup_program = opt.command_line;
    const std::string base = startup_program.substr(startup_program.rfind('/') + 1);
    startup_program_base = opt.sjis ? base : sjis::FromUtf8(base);
    line = "run";
  } else {
    line = CommandLineToLine(opt.sjis ? sjis::FromSjis(opt.command_line) : sjis::FromUtf8(opt.command_line));
  }

  int status = 0;
  try {
    if (!opt.quiet) PrintBanner();
    if (!services::LoadConstants(ConstantsSearchPath(host.shell.exe_dir))) {
      screen::PutByte(0x0A);
      screen::PutByte(0x0A);
      screen::Write(std::string(20, ' '));
      screen::Write(Text(StartupText::ConstantsMissing));
      screen::NewLine();
      console.Flush();
      return 1;
    }
    services::InitSubsystems();
    if (!startup_program.empty()) exec::run_file = RunStartupProgram;
    if (!opt.quiet) PrintPrecisionLine();
    if (terminal) {
      const std::string_view note = editor::TerminalNotice();
      if (!note.empty()) {
        screen::Write(note);
        screen::NewLine();
      }
    }
    status = shell::CommandLoop(line);
  } catch (const KxExit& e) {
    status = e.code;
  }
  console.Flush();
  return status;
}

}  // namespace kx
