// The command loop against a scripted console: which lines keep a stopped
// program resumable (the light group) and which end it.
#include <gtest/gtest.h>

#include <deque>
#include <optional>
#include <string>

#include "console/output.h"
#include "console/screen.h"
#include "exec/dispatch.h"
#include "platform/console.h"
#include "shell/cmdloop.h"
#include "shell/errors.h"
#include "shell/interp.h"
#include "shell/services.h"
#include "text/linestore.h"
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
    static bool init = [] {
      services::InitSubsystems();
      return true;
    }();
    (void)init;
    output::ResetRouting();
    g.con = ConsoleState{};
    platform::SetConsole(&con);
    screen::Clear();
    g.shell.quiet = true;
    text::ClearProgram();
    g.text.variables_bound = false;
    vars::ClearAll();
    exec::ResetRunState();
  }
  void TearDown() override {
    platform::SetConsole(nullptr);
    g.shell.quiet = false;
    g.shell.error_printed = false;
  }
  // Feeds the lines with a StopPoint set; returns whether it survived.
  bool StopSurvives(std::deque<std::string> lines) {
    g.exec.stop_valid = true;
    g.exec.stop_pp = memmap::kTextArea + 5;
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

}  // namespace
}  // namespace kx
