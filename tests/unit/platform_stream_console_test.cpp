// The stream back end at the UTF-8 boundary: output flushed in pieces, echo.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "screen/screen.h"
#include "platform/console_stream.h"
#include "base/interp.h"

namespace kx {
namespace {

std::string ReadAll(std::FILE* f) {
  std::fflush(f);
  std::rewind(f);
  std::string s;
  for (int c; (c = std::fgetc(f)) != EOF;) s += char(c);
  return s;
}

// A double-byte character that straddles an intermediate flush is converted whole.
TEST(StreamConsole, CharacterAcrossAFlushStaysWhole) {
  for (size_t pad : {65534u, 65535u, 65536u}) {
    std::FILE* out = std::tmpfile();
    {
      platform::StreamConsole con(stdin, out, false, false);
      con.Emit(std::string(pad, 'a'));
      con.Emit("\x93");
      con.Emit("\xFA\x96\x7B");  // 日本
      con.Flush();
    }
    std::string s = ReadAll(out);
    EXPECT_EQ(s, std::string(pad, 'a') + "日本") << pad;
    std::fclose(out);
  }
}

// With --echo the typed line ends its own output row: no blank line after it,
// also when a proposal (auto) stands on the row.
TEST(StreamConsole, EchoedLineEndsTheRowOnce) {
  std::FILE* in = std::tmpfile();
  std::fputs("a=1\n", in);
  std::rewind(in);
  std::FILE* out = std::tmpfile();
  {
    g.con = ConsoleState{};
    platform::StreamConsole con(in, out, false, true);
    platform::SetConsole(&con);
    screen::Write("   10   ");
    auto line = con.ReadLine();
    ASSERT_TRUE(line);
    screen::LineEntered();
    screen::Write("x");
    con.Flush();
    platform::SetConsole(nullptr);
  }
  EXPECT_EQ(ReadAll(out), "   10   a=1\nx");
  std::fclose(in);
  std::fclose(out);
}

// An endless line costs bounded memory and stays too long for the loop; the
// line after it arrives intact.
TEST(StreamConsole, HugeLineIsCappedAndTheNextLineSurvives) {
  std::FILE* in = std::tmpfile();
  for (int i = 0; i < 300000; ++i) std::fputc('x', in);
  std::fputs("\nprint 1\n", in);
  std::rewind(in);
  std::FILE* out = std::tmpfile();
  platform::StreamConsole con(in, out, false, false);
  auto first = con.ReadLine();
  ASSERT_TRUE(first);
  EXPECT_GT(first->size(), 1086u);
  EXPECT_LE(first->size(), 1u << 16);
  EXPECT_EQ(con.ReadLine(), std::optional<std::string>("print 1"));
  EXPECT_EQ(con.ReadLine(), std::nullopt);
  std::fclose(in);
  std::fclose(out);
}

}  // namespace
}  // namespace kx
