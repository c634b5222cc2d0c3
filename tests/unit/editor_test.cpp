// The line editor on the virtual screen, driven by key codes (no terminal).
#include "console/editor.h"

#include <gtest/gtest.h>

#include <vector>

#include "screen/screen.h"
#include "platform/console.h"
#include "base/errors.h"
#include "base/interp.h"

namespace kx {
namespace {

constexpr int kUp = 0x05, kDown = 0x18, kLeft = 0x13, kRight = 0x04, kIns = 0x16, kDel = 0x07,
              kBs = 0x08, kEnd = 0x06, kErase = 0x19, kEnter = 0x0D, kCtrlC = 0x03;
constexpr int F(int n) { return editor::kFunctionKey + n - 1; }

class NullOut : public platform::Console {
 public:
  void Emit(std::string_view) override {}
  std::optional<std::string> ReadLine() override { return std::nullopt; }
  int ReadKey() override { return -1; }
  void Flush() override {}
};

class EditorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g.con = ConsoleState{};
    g.exec.break_enabled = true;
    platform::SetConsole(&out);
    screen::control_code = editor::ControlCode;  // as the shell wires it
    screen::Clear();
  }
  void TearDown() override {
    g.exec.break_enabled = true;
    platform::SetConsole(nullptr);
  }

  // Keys: the bytes of `text` and the codes in `codes`, in the order given.
  struct Keys {
    std::vector<int> k;
    Keys& operator<<(std::string_view s) {
      for (char c : s) k.push_back(uint8_t(c));
      return *this;
    }
    Keys& operator<<(int code) {
      k.push_back(code);
      return *this;
    }
  };
  editor::Entry Read(const Keys& keys) {
    size_t i = 0;
    return editor::ReadLine([&] { return i < keys.k.size() ? keys.k[i++] : editor::kEndOfInput; });
  }
  std::string Line(const Keys& keys) {
    editor::Entry e = Read(keys);
    EXPECT_EQ(e.kind, editor::Entry::kLine);
    return e.line;
  }
  // A row as text: '.' for empty cells, '~' for fillers, trailing empty cells dropped.
  static std::string Row(int y) {
    std::string s;
    for (int x = 0; x < screen::kColumns; ++x) {
      uint8_t c = screen::CharAt(x, y);
      s += c == 0 ? '.' : c == 0xFF ? '~' : char(c);
    }
    while (!s.empty() && s.back() == '.') s.pop_back();
    return s;
  }
  NullOut out;
};

TEST_F(EditorTest, EnterCapturesTheLineAndMovesToTheNextRow) {
  EXPECT_EQ(Line(Keys() << "print 2^100" << kEnter), "print 2^100");
  EXPECT_EQ(screen::X(), 0);
  EXPECT_EQ(screen::Y(), 1);
  EXPECT_EQ(Line(Keys() << "   " << kEnter), "");  // blanks only: an empty line
}

TEST_F(EditorTest, AtTheBottomTheWindowScrolls) {
  const int last = g.con.win_end - 1;
  screen::Locate(0, last);
  screen::Write("ab");
  EXPECT_EQ(Line(Keys() << "c" << kEnter), "abc");
  EXPECT_EQ(screen::Y(), last);
  EXPECT_EQ(Row(last - 1), "abc");
  // Inserting into a line that runs to the window's end scrolls the window,
  // and the cursor moves up with the text.
  SetUp();
  screen::Locate(0, last - 2);
  screen::Write("abc");
  screen::Locate(0, last - 1);
  screen::Write(std::string(159, 'q'));
  screen::SetChar(79, last, 'q');  // both rows full
  screen::Locate(0, last - 1);
  editor::OpenCell(false);
  EXPECT_EQ(screen::Y(), last - 2);
  EXPECT_EQ(Row(last - 3), "abc");
  EXPECT_EQ(Row(last), "q");
  EXPECT_EQ(Line(Keys() << "Z" << kEnter), "Z" + std::string(160, 'q'));
  EXPECT_EQ(screen::Y(), last);  // the window scrolled once more
  EXPECT_EQ(Row(last - 4), "abc");
}

TEST_F(EditorTest, EditingAListedLineEntersTheWholeLine) {
  screen::Write("   10   print 1");
  screen::NewLine();
  screen::Write("OK ");
  screen::NewLine();
  editor::Entry e = Read(Keys() << kUp << kUp << kEnd << kBs << "7" << kEnter);
  EXPECT_EQ(e.line, "   10   print 7");
  EXPECT_EQ(e.typed_from, 0u);  // another line than the one the entry began on
  EXPECT_EQ(screen::Y(), 1);
  EXPECT_EQ(screen::X(), 0);
}

TEST_F(EditorTest, TheAnswerFollowsThePrompt) {
  screen::Write("n? ");
  editor::Entry e = Read(Keys() << "21" << kEnter);
  EXPECT_EQ(e.line, "n? 21");
  EXPECT_EQ(e.line.substr(e.typed_from), "21");
}

TEST_F(EditorTest, InsertModeOpensCellsAndPersists) {
  EXPECT_EQ(Line(Keys() << "print 123" << kLeft << kLeft << kIns << "ab" << kEnter), "print 1ab23");
  EXPECT_TRUE(g.con.insert_mode);
  EXPECT_EQ(Line(Keys() << "ac" << kLeft << "b" << kIns << kEnter), "abc");
  EXPECT_FALSE(g.con.insert_mode);
}

TEST_F(EditorTest, InsertIntoAFullRowPushesTheRowsBelowDown) {
  screen::Write(std::string(79, 'a'));
  screen::Locate(0, 1);
  screen::Write("next");
  screen::Locate(0, 0);
  EXPECT_EQ(Line(Keys() << kIns << "X" << kEnter), "X" + std::string(79, 'a'));
  EXPECT_EQ(Row(1), "");
  EXPECT_EQ(Row(2), "next");
  EXPECT_EQ(screen::Y(), 2);  // the row after the logical line (rows 0 and 1)
}

TEST_F(EditorTest, DeleteAndBackspaceCloseUpTheLogicalLine) {
  screen::Write("x" + std::string(80, 'y'));  // two rows
  screen::Locate(0, 0);
  editor::ControlCode(kDel);
  EXPECT_EQ(Row(0), std::string(80, 'y'));
  EXPECT_EQ(Row(1), "");
  screen::Locate(0, 1);
  editor::ControlCode(kBs);  // from column 0: the last cell of the row above goes
  EXPECT_EQ(Row(0), std::string(79, 'y'));
  EXPECT_EQ(screen::X(), 79);
  EXPECT_EQ(screen::Y(), 0);
}

TEST_F(EditorTest, EraseToTheEndOfTheLogicalLine) {
  screen::Write(std::string(100, 'z'));
  screen::Locate(0, 2);
  screen::Write("other");
  screen::Locate(10, 0);
  EXPECT_EQ(Line(Keys() << kErase << kEnter), std::string(10, 'z'));
  EXPECT_EQ(Row(1), "");
  EXPECT_EQ(Row(2), "other");
}

TEST_F(EditorTest, FiveRowLimit) {
  const struct {
    int length;
    bool too_long;
  } cases[] = {{399, false}, {400, true}, {401, true}};
  for (const auto& c : cases) {
    SetUp();
    Keys k;
    k << std::string(size_t(c.length), 'a') << kEnter;
    if (c.too_long) {
      try {
        Read(k);
        ADD_FAILURE() << c.length;
      } catch (const KxError& e) {
        EXPECT_EQ(e.msg, Msg::LineTooLong);
        EXPECT_EQ(screen::Y(), 5) << "behind the line, where the message goes";
      }
    } else {
      EXPECT_EQ(Line(k).size(), size_t(c.length));
      EXPECT_EQ(screen::Y(), 5);
    }
  }
}

TEST_F(EditorTest, DoubleByteCharactersAreNeverSplit) {
  // 日 does not fit in the last column: a filler stays behind, not read back.
  EXPECT_EQ(Line(Keys() << std::string(79, 'a') << "\x93\xFA" << kEnter), std::string(79, 'a') + "\x93\xFA");
  EXPECT_EQ(screen::CharAt(79, 0), 0xFF);
  // Backspace removes both halves; the cursor never rests inside one.
  EXPECT_EQ(Line(Keys() << "a\x93\xFA" "b" << kLeft << kBs << kEnter), "ab");
  EXPECT_EQ(Line(Keys() << "\x93\xFA\x96\x7B" << kLeft << kLeft << kRight << kDel << kEnter), "\x93\xFA");
  // Overwriting one half blanks the other.
  EXPECT_EQ(Line(Keys() << "\x93\xFA" << kLeft << "x" << kEnter), "x");
}

TEST_F(EditorTest, InsertingADoubleByteCharacterAtTheRowEnd) {
  screen::Write(std::string(78, 'a') + "cde");
  screen::Locate(79, 0);
  EXPECT_EQ(Line(Keys() << kIns << "\x93\xFA" << kIns << kEnter), std::string(78, 'a') + "c\x93\xFA" "de");
  EXPECT_EQ(screen::CharAt(79, 0), 0xFF);
}

TEST_F(EditorTest, CtrlCCancelsUnlessBreaksAreOff) {
  host.exec.break_request = true;
  EXPECT_EQ(Read(Keys() << "abc" << kCtrlC).kind, editor::Entry::kCancelled);
  EXPECT_FALSE(host.exec.break_request.load());
  SetUp();
  g.exec.break_enabled = false;
  EXPECT_EQ(Line(Keys() << "ab" << kCtrlC << "c" << kEnter), "abc");
}

TEST_F(EditorTest, FunctionKeysReplayTheirStrings) {
  screen::Write("list 100");
  screen::Locate(0, 0);
  EXPECT_EQ(Line(Keys() << F(5)), "run");  // "run", erase the rest, Enter
  EXPECT_EQ(screen::Y(), 1);
  ASSERT_TRUE(editor::SetFunctionKey(7, "print 1234567890123"));
  EXPECT_EQ(editor::FunctionKey(7), "print 123456789");  // 15 bytes kept
  EXPECT_EQ(Line(Keys() << F(7) << kEnter), "print 123456789");
  EXPECT_TRUE(editor::SetFunctionKey(1, ""));
  EXPECT_EQ(editor::FunctionKey(1), " ");
  EXPECT_FALSE(editor::SetFunctionKey(11, "x"));
}

TEST_F(EditorTest, LabelLine) {
  editor::SetFunctionKey(3, "goto *start");
  editor::ShowLabels();
  auto label = [](int col) {
    std::string s;
    for (int x = col; x < col + 6; ++x) s += char(screen::CharAt(x, screen::kRows - 1));
    return s;
  };
  EXPECT_EQ(label(3), "load \"");
  EXPECT_EQ(label(10), "dir \"*");
  EXPECT_EQ(label(17), "start ");
  EXPECT_EQ(label(33), "run   ");  // two extra blanks after the 4th label
  EXPECT_EQ(label(70), "cont  ");
  EXPECT_EQ(screen::CellWord(3, screen::kRows - 1)[1], 0x70);
}

}  // namespace
}  // namespace kx
