// What the editor does only on a screen someone looks at: the listing rolls,
// the help topic, the keyboard checks during output, the label line and the
// geometry a terminal gives. A fake full-screen console holds the keys typed
// ahead.
#include <gtest/gtest.h>

#include <deque>
#include <string>

#include "console/editor.h"
#include "screen/screen.h"
#include "core_harness.h"
#include "shell/dispatch_tables.h"
#include "base/errors.h"
#include "shell/services.h"
#include "vars/state.h"

namespace kx {
namespace {

class TypeAhead : public platform::Console {
 public:
  void Emit(std::string_view s) override { out += s; }
  std::optional<std::string> ReadLine() override { return std::nullopt; }
  int ReadKey() override { return -1; }
  void Flush() override {}
  bool FullScreen() const override { return true; }
  bool TakeWaitingKey(int key) override {
    for (auto it = ahead.begin(); it != ahead.end(); ++it)
      if (*it == key) {
        ahead.erase(it);
        return true;
      }
    return false;
  }
  bool KeyWaiting(int key) override {
    for (int k : ahead)
      if (k == key) return true;
    return false;
  }
  int PauseForKey() override {
    ++pauses;
    if (pause_keys.empty()) return -1;
    const int k = pause_keys.front();
    pause_keys.pop_front();
    return k;
  }
  void FlushKeys() override { ahead.clear(); }
  void LeaveKey(int key) override { ahead.push_front(key); }
  std::string out;
  std::deque<int> ahead, pause_keys;
  int pauses = 0;
};

class FullScreenTest : public coretest::CoreTest {
 protected:
  void SetUp() override {
    coretest::InitSubsystemsOnce();  // list and console with the listing hooks
    CoreTest::SetUp();
    shell::WireDispatchTables();
    platform::SetConsole(&con);
    editor::key_checks_on = true;
    g.exec.pp = memmap::kTokenBuffer;  // at the prompt
  }
  void TearDown() override {
    if (screen::Columns() != screen::kColumns || screen::Rows() != screen::kRows)
      screen::SetGeometry(screen::kColumns, screen::kRows);  // later tests keep 80 x 25
    editor::key_checks_on = false;
    CoreTest::TearDown();
  }
  // A row as text, trailing blanks and empty cells dropped.
  static std::string Row(int y) {
    std::string s;
    for (int x = 0; x < screen::Columns(); ++x) {
      const uint8_t c = screen::CharAt(x, y);
      s += c == 0 ? ' ' : char(c);
    }
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
  }
  static std::string Numbered(int n) {
    std::string s = std::to_string(n);
    return std::string(5 - s.size(), ' ') + s + "   print " + std::to_string(n);
  }
  // Output of a direct-mode line on this console, then "!n" for an error.
  std::string Out(const std::string& src) {
    con.out.clear();
    const std::string err = Run(src);
    return con.out + err;
  }
  void Program60() {
    for (int n = 10; n <= 600; n += 10) Line(std::to_string(n) + " print " + std::to_string(n));
  }
  TypeAhead con;
};

TEST_F(FullScreenTest, RollsFollowTheLineNumbersShown) {
  Program60();
  Run("list 300-");  // 300..600 scroll through the 24-row window
  ASSERT_EQ(Row(0), Numbered(380));
  ASSERT_EQ(Row(22), Numbered(600));
  const int x = screen::X(), y = screen::Y();

  editor::ControlCode(0x12);  // back: 21 lines before the first shown, 22 listed
  EXPECT_EQ(Row(0), Numbered(170));
  EXPECT_EQ(Row(21), Numbered(380));
  EXPECT_EQ(Row(22), "");
  EXPECT_EQ(screen::X(), x);
  EXPECT_EQ(screen::Y(), y);

  editor::ControlCode(0x17);  // back by one line, rows moving down
  EXPECT_EQ(Row(0), Numbered(160));
  EXPECT_EQ(Row(22), Numbered(380));

  editor::ControlCode(0x1A);  // forward by one line below the last shown
  EXPECT_EQ(Row(23), Numbered(390));
  editor::ControlCode(0x1A);  // at the bottom the window scrolls
  EXPECT_EQ(Row(22), Numbered(390));
  EXPECT_EQ(Row(23), Numbered(400));

  editor::RollForward();  // a cancelled entry: the window from the last one shown
  EXPECT_EQ(Row(0), Numbered(400));
  EXPECT_EQ(Row(20), Numbered(600));
  EXPECT_EQ(screen::Y(), y);
}

TEST_F(FullScreenTest, RollsNeedALineNumberThePromptAndAScreen) {
  Program60();
  screen::Write("print 999");  // no program line number anywhere
  editor::ControlCode(0x12);
  editor::RollForward();
  EXPECT_EQ(Row(0), "print 999");

  Run("list 10-20");
  const std::string before = Row(1);
  g.exec.pp = memmap::kTextArea + 5;  // a running program: no rolls
  editor::ControlCode(0x12);
  EXPECT_EQ(Row(1), before);
  g.exec.pp = memmap::kTokenBuffer;
  coretest::Capture stream;  // nor on a stream
  platform::SetConsole(&stream);
  editor::ControlCode(0x12);
  EXPECT_EQ(Row(1), before);
  platform::SetConsole(&con);
  editor::ControlCode(0x17);  // nothing before the first line
  EXPECT_EQ(Row(1), before);
}

TEST_F(FullScreenTest, LongLinesRollWhole) {
  for (int n = 1; n <= 40; ++n) Line(std::to_string(n) + " print \"" + std::string(100, 'x') + "\"");
  Run("list 1-10");  // each line takes two rows
  editor::RollForward();
  // From the last line shown, 12 lines of two rows fill the window exactly.
  EXPECT_EQ(Row(0).substr(0, 8), "   10   ");
  EXPECT_EQ(Row(22).substr(0, 8), "   21   ");
  EXPECT_EQ(Row(23), std::string(35, 'x') + "\"");
  editor::ControlCode(0x17);  // two rows move down for line 9
  EXPECT_EQ(Row(0).substr(0, 8), "    9   ");
  EXPECT_EQ(Row(2).substr(0, 8), "   10   ");
  EXPECT_EQ(Row(22).substr(0, 8), "   20   ");
}

TEST_F(FullScreenTest, HelpTopicIsTheKeywordAtTheCursor) {
  struct Case {
    const char* row;
    int x;
    const char* topic;
  } cases[] = {
      {"print #1,a", 5, "print#"},   // behind the word; " #" is closed up
      {"x=gcd(a,b)", 3, "gcd"},      // inside the word
      {"a$=left$(b$,2)", 4, "left$"},
      {"y=fnsq(3)", 3, "fn"},
      {"  pi#", 4, "pi#"},
      {"   ", 1, ""},
      {"a=abcdefghijklmnopqrstu", 21, "defghijklmnopqrs"},  // 16 back, 16 taken
  };
  for (const Case& c : cases) {
    screen::Clear();
    screen::Write(c.row);
    screen::Locate(c.x, 0);
    EXPECT_EQ(editor::HelpTopicAtCursor(), c.topic) << c.row;
  }
}

TEST_F(FullScreenTest, CtrlSPausesPrintUntilAKeyWhichIsConsumed) {
  con.ahead = {'a', 0x13, 'b'};
  con.pause_keys = {'z'};
  EXPECT_EQ(Out("print 12"), " 12 \n");
  EXPECT_EQ(con.pauses, 1);
  EXPECT_EQ(con.ahead, (std::deque<int>{'a', 'b'}));  // only Ctrl-S and the resuming key went
}

TEST_F(FullScreenTest, CtrlCInThePauseBreaksThePrintWithoutAStopPoint) {
  Line("10 print 12345:print 6");
  con.ahead = {0x13, 'q'};
  con.pause_keys = {0x03};
  con.out.clear();
  RunProgram();
  EXPECT_EQ(con.out, " \nBreak\n");  // stopped behind the first printed byte, the sign
  EXPECT_FALSE(g.exec.stop_valid);
  EXPECT_TRUE(con.ahead.empty());  // the keys typed ahead went with the break
}

TEST_F(FullScreenTest, ListingCheckStopsAtCtrlCOrAfterAPause) {
  Program60();
  con.ahead = {0x03};
  Run("list");
  EXPECT_EQ(Row(0), "");  // stopped before the first line; the Ctrl-C stays
  EXPECT_EQ(con.ahead, (std::deque<int>{0x03}));

  con.ahead = {0x13};
  con.pause_keys = {' '};
  EXPECT_FALSE(editor::CheckKeysListing());  // any key resumes
  con.ahead = {0x13};
  con.pause_keys = {0x03};
  EXPECT_TRUE(editor::CheckKeysListing());

  // Ctrl-C as the break signal: the listing stops without a break, and the
  // Ctrl-C waits for the prompt like a typed one.
  con.ahead = {'a'};
  host.exec.break_request = true;
  EXPECT_TRUE(editor::CheckKeysListing());
  EXPECT_FALSE(host.exec.break_request);
  EXPECT_EQ(con.ahead, (std::deque<int>{0x03, 'a'}));
}

TEST_F(FullScreenTest, ConsoleDrawsOrClearsTheLabelLine) {
  auto last = [] { return Row(screen::Rows() - 1); };
  const std::string labels = "   load \" dir \"*";
  editor::ShowLabels();
  Run("console ,,0");
  EXPECT_EQ(last(), "");
  Run("console");
  EXPECT_EQ(last().substr(0, labels.size()), labels);
  Run("console 0,*");
  EXPECT_EQ(last(), "");
  EXPECT_EQ(g.con.win_end, screen::Rows());
  screen::Locate(0, screen::Rows() - 1);
  screen::Write("text");
  Run("console 0,*");  // labels already off: the row keeps its text
  EXPECT_EQ(last(), "text");
  Run("console 0,4");  // invalid: the full window with the labels again
  EXPECT_EQ(last().substr(0, labels.size()), labels);
}

TEST_F(FullScreenTest, GeometryFromATerminal) {
  const uint16_t top80 = varmap::Top();
  screen::SetGeometry(100, 40);
  EXPECT_EQ(screen::Columns(), 100);
  EXPECT_EQ(g.con.win_end, 39);
  EXPECT_LT(varmap::Top(), top80);  // the larger shadow lies below the old top
  EXPECT_LE(uint32_t(varmap::Top()) << 4, uint32_t(0xA0000) - 41 * 100 * 2);
  editor::ShowLabels();
  EXPECT_EQ(Row(39).substr(0, 8), "   load ");
  screen::Write(std::string(95, 'x'));
  EXPECT_EQ(screen::Y(), 0);  // no wrap before column 100
  screen::NewLine();
  EXPECT_EQ(Out("print tab(99);1"), std::string(99, ' ') + " 1 \n");
  screen::SetGeometry(screen::kColumns, screen::kRows);
  EXPECT_EQ(varmap::Top(), top80);  // the default screen keeps the old layout
  EXPECT_EQ(g.con.win_end, 24);
}

}  // namespace
}  // namespace kx
