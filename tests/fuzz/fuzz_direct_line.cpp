// Fuzz target: the input is source text of direct-mode lines (one per line);
// each is tokenized, bound and executed. Messages are expected, crashes and
// hangs are not. A first line starting with a digit stores program lines.
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>

#include "screen/output.h"
#include "exec/dispatch.h"
#include "platform/console.h"
#include "base/interp.h"
#include "shell/dispatch_tables.h"
#include "text/linestore.h"
#include "text/tokenizer.h"
#include "vars/vars.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static kx::fuzz::NullConsole console;
  static bool init = [] {
    kx::platform::SetConsole(&console);
    kx::shell::WireCoreStatements();
    setenv("KALRIX_PRINTER", "/dev/null", 1);
    return true;
  }();
  (void)init;
  kx::text::ClearProgram();
  kx::g.text.variables_bound = false;
  kx::vars::ClearAll();
  kx::exec::ResetRunState();
  kx::g.num.point = 4;
  kx::g.num.word = 540;
  std::string text(reinterpret_cast<const char*>(data), size);
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    // `print =` would create files named by the input.
    bool redirect = line.find('=') != std::string::npos &&
                    (line.find("print") != std::string::npos || line.find('?') != std::string::npos);
    if (!redirect) kx::fuzz::RunLine(line);
    start = end + 1;
  }
  return 0;
}
