// Random direct-mode lines built from pieces of the language: every line must
// either run or raise a message, leave the CalcStack empty after the error
// path, and never touch memory outside the emulated blocks (run it under the
// sanitizer build).
#include "core_harness.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <random>

namespace kx::coretest {
namespace {

class RandomInputTest : public CoreTest {};

const char* const kPieces[] = {
    "1", "0", "65535", "65536", "2^70", "0.5", ".25", "3#i", "#i", "\"ab\"", "\"\"", "a", "b%",
    "c#", "d(1)", "e%(2)", "f#(0)", "res", "_", "(", ")", "+", "-", "*", "/", "//", "\\",
    "@", "^", "=", "<>", "<", ">=", " and ", " or ", ",", ";", ":", "print ", "?", "dim ",
    "erase ", "clr ", "inc ", "dec ", "neg ", "swap ", "reduce ", "block ", "*", "..",
    "mid(", "using(", "tab(", "locate ", "color ", "cls ", "width ", "console ", "word ",
    "point ", "0x1f", "1//3", "rem ", "'", "nop", "**", "endif", "1.5", "-", "-", "a=",
    "b%=", "c#=", "d(1)=", "+=", "*=", "()", "1e", "#", "&", "!",
};

// Random lines open redirection files and print to the printer: keep them in
// a directory of their own.
struct ScratchDirectory {
  std::filesystem::path dir = std::filesystem::temp_directory_path() / ("kx-core-" + std::to_string(getpid()));
  std::filesystem::path was = std::filesystem::current_path();
  ScratchDirectory() {
    std::filesystem::create_directories(dir);
    std::filesystem::current_path(dir);
    setenv("KALRIX_PRINTER", (dir / "printer.txt").c_str(), 1);
  }
  ~ScratchDirectory() {
    output::ResetRouting();
    std::filesystem::current_path(was);
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
};

TEST_F(RandomInputTest, RandomLinesRaiseOrRun) {
  ScratchDirectory scratch;
  std::mt19937 rng(12345);
  Run("dim d(3),e%(3),f#(3)");
  int ran = 0, raised = 0;
  for (int i = 0; i < 20000; ++i) {
    std::string line = ":";  // never a numbered line
    int n = 1 + int(rng() % 12);
    for (int k = 0; k < n; ++k) line += kPieces[rng() % std::size(kPieces)];
    std::string out;
    try {
      (void)text::TokenizeToBytes(line);
    } catch (const KxError&) {
      continue;  // the tokenizer refused it
    }
    if (line.find("word") != std::string::npos || line.find("point") != std::string::npos ||
        line.find("console") != std::string::npos) {
      // These reset the variables or the window; keep the arrays for later lines.
      out = Run(line);
      Run("word -540:point -4:console:dim d(3),e%(3),f#(3)");
    } else {
      out = Run(line);
    }
    bool error = out.find('!') != std::string::npos;
    (error ? raised : ran)++;
    ASSERT_TRUE(calc::Empty()) << line;
    ASSERT_FALSE(g.vars.block_active) << line;
    ASSERT_EQ(output::Mask(), output::kScreen) << line;
  }
  EXPECT_GT(ran, 100);
  EXPECT_GT(raised, 100);
}

TEST_F(RandomInputTest, RandomBytesInTheDirectLine) {
  // Bytes that no tokenizer writes: only messages, never a crash or a hang.
  ScratchDirectory scratch;
  std::mt19937 rng(777);
  for (int i = 0; i < 20000; ++i) {
    int n = 1 + int(rng() % 40);
    uint8_t* p = DS(memmap::kDirectLineBuffer + 2);
    for (int k = 0; k < n; ++k) {
      uint8_t b = uint8_t(rng());
      // Variable references stay unbound here; keep them out of the stream.
      if (b >= 0x81 && b <= 0x86) b = 0x99;
      if (b == 0x0D) b = ':';
      p[k] = b;
    }
    p[n] = 0x0D;
    p[n + 1] = p[n + 2] = 0;
    cap.out.clear();
    try {
      exec::ExecuteFrom(memmap::kDirectLineBuffer + 2);
    } catch (const KxError&) {
    } catch (const KxToLoop&) {
    }
    exec::ResetRunState();
    output::ResetRouting();
    g.vars.block_active = false;
  }
  SUCCEED();
}

}  // namespace
}  // namespace kx::coretest
