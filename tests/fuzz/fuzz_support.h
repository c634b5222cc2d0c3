// Shared pieces of the fuzz targets: a console that shows nothing and reads
// nothing, a start in a scratch directory, and one direct-mode line run as
// the command loop would run it.
#pragma once
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "screen/output.h"
#include "exec/dispatch.h"
#include "platform/console.h"
#include "base/errors.h"
#include "base/interp.h"
#include "shell/services.h"
#include "text/linestore.h"
#include "text/tokenizer.h"
#include "vars/vars.h"

namespace kx::fuzz {

class NullConsole : public platform::Console {
 public:
  void Emit(std::string_view) override {}
  std::optional<std::string> ReadLine() override { return std::nullopt; }
  int ReadKey() override { return -1; }
  void Flush() override {}
};

// The interpreter wired as at start-up on the null console, the printer to
// /dev/null, in a fresh directory under /tmp made current; at exit the files
// named (all a target may write) and the directory are removed.
inline void StartInScratchDir(const char* prefix, std::initializer_list<const char*> files) {
  static NullConsole console;
  static std::string dir;
  static std::vector<std::string> written;
  platform::SetConsole(&console);
  setenv("KALRIX_PRINTER", "/dev/null", 1);
  dir = std::string("/tmp/") + prefix + "XXXXXX";
  if (!::mkdtemp(dir.data()) || ::chdir(dir.c_str()) != 0) std::abort();
  written.assign(files.begin(), files.end());
  std::atexit([] {
    for (const std::string& f : written) ::unlink(f.c_str());
    ::rmdir(dir.c_str());
  });
  services::InitSubsystems();
}

// A numbered line is stored; any other line is bound and executed. False when
// it raised a message (or was too long for the DirectLineBuffer).
inline bool RunLine(const std::string& line) {
  bool ok = true;
  try {
    bool direct = true;
    const std::string bytes = text::TokenizeToBytes(line, &direct);
    if (!direct) {
      text::StoreLine(reinterpret_cast<const uint8_t*>(bytes.data()), uint16_t(bytes.size()));
      return true;
    }
    const uint16_t items = uint16_t(bytes.size() - 2);
    if (items > memmap::kDirectLineMax) return false;
    DSWr16(memmap::kDirectLineBuffer, items);
    std::memcpy(DS(memmap::kDirectLineBuffer + 2), bytes.data() + 2, items);
    DSWr16(uint16_t(memmap::kDirectLineBuffer + 2 + items), 0);
    vars::BindProgram();
    vars::BindDirectLine();
    exec::ExecuteFrom(memmap::kDirectLineBuffer + 2);
  } catch (const KxError&) {
    exec::ResetRunState();
    ok = false;
  } catch (const KxToLoop&) {
  } catch (const KxAtTop& t) {
    // `melt`: the state is replaced once the fetch loop is left.
    try {
      t.then();
    } catch (const KxToLoop&) {
    } catch (const KxError&) {
      ok = false;
    }
  }
  output::ResetRouting();
  return ok;
}

}  // namespace kx::fuzz
