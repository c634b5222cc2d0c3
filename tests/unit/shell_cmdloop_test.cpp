// The command loop against a scripted console: which lines keep a stopped
// program resumable (the light group) and which end it.
#include <gtest/gtest.h>

#include <deque>
#include <optional>
#include <string>

#include "core_harness.h"
#include "screen/output.h"
#include "screen/screen.h"
#include "exec/dispatch.h"
#include "num/value.h"
#include "platform/console.h"
#include "shell/cmdloop.h"
#include "base/errors.h"
#include "base/interp.h"
#include "shell/services.h"
#include "text/linestore.h"
#include "text/tokenizer.h"
#include "vars/vars.h"

namespace kx {
namespace {

class Script : public platform::Console {
 public:
  void Emit(std::string_view s) override { out += s; }
  std::optional<std::string> ReadLine() override {
    if (lines.empty()) return std::nullopt;
    std::string l = lines.front();
    lines.pop_front();
    return l;
  }
  int ReadKey() override { return -1; }
  void Flush() override {}
  std::deque<std::string> lines;
  std::string out;
};

class CommandLoopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    coretest::InitSubsystemsOnce();
    output::ResetRouting();
    g.con = ConsoleState{};
    platform::SetConsole(&con);
    screen::Clear();
    host.shell.quiet = true;
    text::ClearProgram();
    g.text.variables_bound = false;
    vars::ClearAll();
    exec::ResetRunState();
  }
  void TearDown() override {
    platform::SetConsole(nullptr);
    host.shell.quiet = false;
    host.exec.error_printed = false;
  }
  // Feeds the lines with a StopPoint set; returns whether it survived.
  bool StopSurvives(std::deque<std::string> lines) {
    g.exec.stop_valid = true;
    g.exec.stop_pp = memmap::kTextArea + 5;
    g.exec.stop_calc_top = g.num.calc_top;  // as a break leaves it
    con.lines = std::move(lines);
    con.out.clear();
    EXPECT_THROW(shell::CommandLoop(""), KxExit);
    return g.exec.stop_valid;
  }
  Script con;
};

TEST_F(CommandLoopTest, StopPointAcrossLines) {
  struct Case {
    std::deque<std::string> lines;
    bool survives;
  } cases[] = {
      {{"print 1"}, true},
      {{"", "   "}, true},
      {{"foo bar"}, true},            // syntax error in direct mode: light group
      {{"print 1:foo bar", "print 2"}, true},
      {{"print 1/0"}, false},         // any other message resets fully
      {{"130 a=1"}, false},           // a numbered line ends resumability
      {{"130"}, false},               // also when it deletes nothing
      {{"goto 0"}, false},            // tokenizer errors are not in the light group
  };
  for (const Case& c : cases) {
    std::string what;
    for (const auto& l : c.lines) what += "[" + l + "]";
    EXPECT_EQ(StopSurvives(c.lines), c.survives) << what << " -> " << con.out;
  }
}

// A syntax error in a direct-mode line keeps the stopped program's CalcStack
// but drops what the line itself pushed: typing errors never fill the stack.
TEST_F(CommandLoopTest, LightErrorsDropTheLinesOperands) {
  const uint16_t stopped_level = uint16_t(memmap::kRemainderCell - memmap::kValueSlotBytes);
  for (bool stopped : {false, true}) {
    calc::Reset();
    g.num.calc_top = stopped ? stopped_level : uint16_t(memmap::kRemainderCell);
    g.exec.stop_valid = stopped;
    g.exec.stop_calc_top = stopped ? stopped_level : 0;
    for (int i = 0; i < 80; ++i) con.lines.push_back("x=1+(2+(3+(4+(5 bar");
    con.lines.push_back("print 5");
    con.out.clear();
    EXPECT_THROW(shell::CommandLoop(""), KxExit);
    EXPECT_EQ(con.out.substr(con.out.size() - 4), " 5 \n") << stopped;
    EXPECT_EQ(con.out.find(kMessageTable[int(Msg::CalcStackFull)]), std::string::npos) << stopped;
    EXPECT_EQ(g.exec.stop_valid, stopped);
    EXPECT_EQ(g.num.calc_top, stopped ? stopped_level : uint16_t(memmap::kRemainderCell));
  }
}

// The message of an error inside the program names its line: " in ", the
// number, one blank, a new line; CurrentLine follows. Inside the TextArea even
// a syntax error resets fully.
TEST_F(CommandLoopTest, ErrorInAProgramLine) {
  for (const char* src : {"100 a=1", "120 print 1:print 2", "130 b=2"}) {
    std::string bytes = text::TokenizeToBytes(src);
    text::StoreLine(reinterpret_cast<const uint8_t*>(bytes.data()), uint16_t(bytes.size()));
  }
  const uint16_t line120 = DSRd16(memmap::kTextArea);  // header of the second line
  struct Case {
    Msg m;
    uint16_t pp;
    const char* where;
    bool stop_survives;
  } cases[] = {
      {Msg::TypeMismatch, uint16_t(line120 + 7), " in 120 \n", false},
      {Msg::Syntax, uint16_t(line120 + 5), " in 120 \n", false},
      {Msg::Syntax, uint16_t(memmap::kDirectLineBuffer + 2), " \n", true},
  };
  for (const Case& c : cases) {
    g.exec.stop_valid = true;
    g.exec.direct = true;
    g.exec.pp = c.pp;
    g.text.current_line = 0;
    con.out.clear();
    screen::Write("x");  // the message starts on a new line
    EXPECT_FALSE(shell::ErrorPath(int(c.m)));
    EXPECT_EQ(con.out, std::string("x\n") + kMessageTable[int(c.m)] + c.where) << int(c.m);
    EXPECT_EQ(g.exec.stop_valid, c.stop_survives) << int(c.m);
    EXPECT_EQ(g.text.current_line, c.stop_survives ? 0 : 120) << int(c.m);
  }
}

}  // namespace
}  // namespace kx
