// Fuzz target: the first input byte picks the kind of data file and the
// `point` in force, the rest is the file. The file is read to its end by
// input #, eof( and restore # (binary "QS" or text), or element by element
// (a "DR" file array). Messages are expected; a crash, a sanitizer report or
// an unchecked image reaching the arithmetic is not.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>

#include "screen/output.h"
#include "exec/dispatch.h"
#include "files/datafile.h"
#include "platform/console.h"
#include "base/errors.h"
#include "base/interp.h"
#include "shell/services.h"
#include "text/linestore.h"
#include "text/tokenizer.h"
#include "vars/vars.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kx;
  static bool init = [] {
    fuzz::StartInScratchDir("kx_fuzz_data_", {"F.KXD", "F.TXT", "M.KXD"});
    return true;
  }();
  (void)init;
  if (size < 1) return 0;
  const uint8_t pick = data[0];
  const std::string file(reinterpret_cast<const char*>(data + 1), size - 1);
  text::ClearProgram();
  g.text.variables_bound = false;
  vars::ClearAll();
  exec::ResetRunState();
  g.num.word = 540;
  g.num.point = uint16_t(2 + (pick >> 2) % 8);
  const int kind = pick & 3;
  const char* name = kind == 0 ? "F.KXD" : kind == 1 ? "F.TXT" : "M.KXD";
  std::ofstream(name, std::ios::binary | std::ios::trunc) << file;

  if (kind == 2) {
    if (fuzz::RunLine("open \"M\" as file1")) {
      fuzz::RunLine("print file1(-1);file1(-2);file1(-3);file1(-4);file1(-5)");
      for (int i = 0; i < 8; ++i) {
        fuzz::RunLine("a=file1(" + std::to_string(i) + "):print a;a+a");
        fuzz::RunLine("b=file1(" + std::to_string(i) + ",1):print b*2");
      }
      fuzz::RunLine("file1(0)=1.5:print file1(0)");
    }
  } else {
    const std::string open = kind == 0 ? "open \"F\" for input as #1" : "open \"F.TXT\" for input as #1";
    if (fuzz::RunLine(open)) {
      for (int pass = 0; pass < 2; ++pass) {
        // Reading stops at the first message (the division by zero at the end).
        for (int i = 0; i < 64 && fuzz::RunLine("if eof(1) then print 1/0 else input #1, a: print a;a+a"); ++i) {
        }
        fuzz::RunLine("restore #1");
      }
    }
  }
  files::CloseAllDataFiles();
  return 0;
}
