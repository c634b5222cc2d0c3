#include "capture_console.h"
#include "screen/screen.h"

#include <gtest/gtest.h>

#include "platform/console.h"
#include "base/interp.h"

namespace kx {
namespace {

using Capture = test::CaptureConsole;

class ScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g.con = ConsoleState{};
    platform::SetConsole(&cap);
    screen::Clear();
  }
  void TearDown() override { platform::SetConsole(nullptr); }
  Capture cap;
};

TEST_F(ScreenTest, StreamRules) {
  screen::Write("ab");
  screen::NewLine();                  // CR LF is one line end
  screen::NewLine();                  // at column 0 the CR writes nothing: a blank line
  screen::Write("x\ty");              // tab to column 8 writes blanks
  screen::Locate(12, screen::Y());    // forward on the same row: blanks
  screen::Write("z");
  screen::Locate(0, 3);               // another row: nothing in the stream
  screen::Write(std::string(80, 'w'));  // wrapping writes no line break
  screen::NewLine();
  EXPECT_EQ(cap.out, "ab\n\nx       y   z" + std::string(80, 'w') + "\n");
}

TEST_F(ScreenTest, CursorAndCells) {
  screen::Write("\x93\xFA");  // a double-byte character takes two cells
  EXPECT_EQ(screen::X(), 2);
  screen::Locate(79, 0);
  screen::Write("\x96\x7B");  // does not fit in the last column: filler, next row
  EXPECT_EQ(screen::CharAt(79, 0), 0xFF);
  EXPECT_EQ(screen::CharAt(0, 1), 0x96);
  EXPECT_EQ(screen::X(), 2);
  EXPECT_EQ(screen::Y(), 1);
  screen::Locate(100, 100);  // clipped to the last column of the last window row
  EXPECT_EQ(screen::X(), 79);
  EXPECT_EQ(screen::Y(), g.con.win_end - 1);
}

TEST_F(ScreenTest, LineEnteredEndsTheOutputLine) {
  screen::Write("? ");
  screen::LineEntered();
  screen::LineEntered();  // at column 0 nothing more
  EXPECT_EQ(cap.out, "? \n");
  EXPECT_EQ(screen::X(), 0);
}

}  // namespace
}  // namespace kx
