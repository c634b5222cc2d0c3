#include "shell/startup.h"

#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cctype>
#include <cstring>
#include <memory>
#include <string>

#include "console/editor.h"
#include "console/screen.h"
#include "platform/console_stream.h"
#include "platform/sjis.h"
#include "shell/cmdloop.h"
#include "shell/errors.h"
#include "shell/interp.h"
#include "shell/services.h"

namespace kx {
namespace {

constexpr const char kUsage[] =
    "usage: kalrix [-q|--quiet] [--batch] [--echo] [--sjis] [command line]\n"
    "  A name ending in .kx is loaded and run; any other text is executed\n"
    "  as a direct-mode line.\n";

struct Options {
  bool quiet = false, batch = false, echo = false, sjis = false;
  std::string command_line;
};

bool ParseOptions(int argc, char** argv, Options& o) {
  int i = 1;
  for (; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "-q" || a == "--quiet") o.quiet = true;
    else if (a == "--batch") o.batch = true;
    else if (a == "--echo") o.echo = true;
    else if (a == "--sjis") o.sjis = true;
    else if (a == "--") { ++i; break; }
    else if (a == "-h" || a == "--help") { std::fputs(kUsage, stdout); return false; }
    else break;
  }
  for (; i < argc; ++i) {
    if (!o.command_line.empty()) o.command_line += ' ';
    o.command_line += argv[i];
  }
  return true;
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

void OnInterrupt(int) { services::PostBreakRequest(); }

void FillMachineStack() {
  for (uint32_t off = memmap::kMachineStack; off < 0x10000; off += 2) DSWr16(uint16_t(off), 0x2671);
}

void PrintBanner() {
  screen::PutByte(0x0C);
  for (int i = 0; i < 6; ++i) screen::PutByte(0x0A);
  screen::Write(std::string(20, ' '));
  screen::Write("KALRIX86(32)v8.8f DOS/V\x97\x70");  // …用
  screen::NewLine();
  screen::PutByte(0x0A);
  screen::Write(std::string(20, ' '));
}

void PrintPrecisionLine() {
  screen::NewLineIfNeeded();
  screen::Write("\x92\xB7\x95\xCF\x90\x94\x82\xCC\x83\x8F\x81\x5B\x83\x68\x90\x94\x82\xCD ");  // 長変数のワード数は
  screen::Write(std::to_string(g.num.word));
  screen::Write(" (\x93\xE0\x95\x94\x8C\x76\x8E\x5A\x82\xCC\x83\x8F\x81\x5B\x83\x68\x90\x94\x82\xCD 540)");  // 内部計算のワード数は
  screen::NewLine();
}

std::string ExecutableDir(const char* argv0) {
  char buf[4096];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  std::string path = n > 0 ? std::string(buf, size_t(n)) : std::string(argv0 ? argv0 : "");
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

}  // namespace

int Main(int argc, char** argv) {
  Options opt;
  if (!ParseOptions(argc, argv, opt)) return 0;
  bool stream = opt.batch || !isatty(0);
  // On a terminal the line discipline echoes what is typed.
  platform::StreamConsole stream_console(stdin, stdout, opt.sjis, opt.echo && stream);
  // The full-screen editor when both ends are a terminal it can drive.
  std::unique_ptr<platform::Console> terminal = stream || !isatty(1) ? nullptr : editor::OpenTerminal();
  platform::Console& console = terminal ? *terminal : stream_console;
  platform::SetConsole(&console);

  g.shell.quiet = opt.quiet;
  g.shell.exe_dir = ExecutableDir(argc > 0 ? argv[0] : nullptr);
  // Without SA_RESTART a read waiting for a line is interrupted: the entry is cancelled.
  struct sigaction sa {};
  sa.sa_handler = OnInterrupt;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGINT, &sa, nullptr);
  FillMachineStack();
  std::string line = CommandLineToLine(opt.sjis ? sjis::FromSjis(opt.command_line) : sjis::FromUtf8(opt.command_line));

  int status = 0;
  try {
    if (!opt.quiet) PrintBanner();
    if (!services::LoadConstants(g.shell.exe_dir)) {
      screen::PutByte(0x0A);
      screen::PutByte(0x0A);
      screen::Write(std::string(20, ' '));
      screen::Write("KXCONST7.DAT \x82\xAA\x82\xA0\x82\xE8\x82\xDC\x82\xB9\x82\xF1\x81\x42");  // がありません。
      screen::NewLine();
      console.Flush();
      return 1;
    }
    services::InitSubsystems();
    if (!opt.quiet) PrintPrecisionLine();
    status = shell::CommandLoop(line);
  } catch (const KxExit& e) {
    status = e.code;
  }
  console.Flush();
  return status;
}

}  // namespace kx
