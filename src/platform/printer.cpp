#include "platform/printer.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace kx::platform {
namespace {

std::string PrinterPath() {
  const char* name = std::getenv("KALRIX_PRINTER");
  return (name && *name) ? name : "kalrix-printer.txt";
}

// The first failure is reported once on standard error; the output is then
// dropped as an offline printer drops it, and the session goes on.
void ReportFailure(int err) {
  static bool reported = false;
  if (reported) return;
  reported = true;
  std::fprintf(stderr, "kalrix: printer output to '%s' is lost: %s\n", PrinterPath().c_str(),
               std::strerror(err ? err : EIO));
}

std::FILE* Printer() {
  static std::FILE* f = [] {
    const std::string path = PrinterPath();
    if (path == "-") return stderr;
    std::FILE* opened = std::fopen(path.c_str(), "ab");
    if (!opened) ReportFailure(errno);
    // Each line reaches the file at its CR LF, so a failing write shows at once.
    else std::setvbuf(opened, nullptr, _IOLBF, BUFSIZ);
    return opened;
  }();
  return f;
}

// A failed write may only show at the flush; either way it is said once.
void Check(std::FILE* f) {
  if (std::ferror(f)) {
    ReportFailure(errno);
    std::clearerr(f);
  }
}

}  // namespace

void PrinterWrite(uint8_t byte) {
  if (std::FILE* f = Printer()) {
    std::fputc(byte, f);
    Check(f);
  }
}

void PrinterWrite(std::string_view bytes) {
  if (std::FILE* f = Printer()) {
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    Check(f);
  }
}

void PrinterFlush() {
  if (std::FILE* f = Printer()) {
    std::fflush(f);
    Check(f);
  }
}

}  // namespace kx::platform
