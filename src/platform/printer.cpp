#include "platform/printer.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace kx::platform {
namespace {

std::FILE* Printer() {
  static std::FILE* f = [] {
    const char* name = std::getenv("KALRIX_PRINTER");
    std::string path = (name && *name) ? name : "kalrix-printer.txt";
    if (path == "-") return stderr;
    return std::fopen(path.c_str(), "ab");
  }();
  return f;
}

}  // namespace

void PrinterWrite(uint8_t byte) {
  if (std::FILE* f = Printer()) std::fputc(byte, f);  // an offline printer swallows output
}

void PrinterWrite(std::string_view bytes) {
  if (std::FILE* f = Printer()) std::fwrite(bytes.data(), 1, bytes.size(), f);
}

void PrinterFlush() {
  if (std::FILE* f = Printer()) std::fflush(f);
}

}  // namespace kx::platform
