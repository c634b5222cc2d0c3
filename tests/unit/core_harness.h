// Runs tokenized direct-mode lines and stored programs through the dispatcher
// and captures what reaches the screen.
#pragma once
#include "capture_console.h"
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>

#include "screen/output.h"
#include "screen/screen.h"
#include "exec/dispatch.h"
#include "exec/flow.h"
#include "num/value.h"
#include "platform/console.h"
#include "base/interp.h"
#include "shell/dispatch_tables.h"
#include "shell/services.h"
#include "text/linestore.h"
#include "text/position.h"
#include "text/tokens.h"
#include "text/tokenizer.h"
#include "vars/vars.h"

namespace kx::coretest {

using Capture = test::CaptureConsole;

// Messages by index, as the tests name them.
inline std::string Err(Msg m) { return "!" + std::to_string(int(m)); }

// Every statement table and hook slot as the interpreter wires them, once per
// test process, for fixtures that need the whole system.
inline void InitSubsystemsOnce() {
  static const bool wired = [] {
    services::InitSubsystems();
    return true;
  }();
  (void)wired;
}

class CoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    shell::WireCoreStatements();  // other subsystems' tests wire all
    output::ResetRouting();
    g.con = ConsoleState{};
    platform::SetConsole(&cap);
    screen::Clear();
    g.num.point = 4;
    g.num.word = 540;
    g.num.school = false;
    text::ClearProgram();
    g.text.variables_bound = false;
    vars::ClearAll();
    exec::ResetRunState();
    host.exec.break_request = false;
    g.exec.break_enabled = true;
  }
  void TearDown() override {
    output::ResetRouting();
    platform::SetConsole(nullptr);
  }

  // Stores a numbered line.
  void Line(const std::string& src) {
    bool direct = false;
    std::string bytes = text::TokenizeToBytes(src, &direct);
    ASSERT_FALSE(direct) << src;
    text::StoreLine(reinterpret_cast<const uint8_t*>(bytes.data()), uint16_t(bytes.size()));
  }

  // Executes a direct-mode line; returns the output, followed by "!n" when
  // message n was raised.
  std::string Run(const std::string& src) {
    cap.out.clear();
    try {
      bool direct = true;
      std::string bytes = text::TokenizeToBytes(src, &direct);
      EXPECT_TRUE(direct) << src;
      uint16_t items = uint16_t(bytes.size() - 2);
      DSWr16(memmap::kDirectLineBuffer, items);
      std::memcpy(DS(memmap::kDirectLineBuffer + 2), bytes.data() + 2, items);
      DSWr16(uint16_t(memmap::kDirectLineBuffer + 2 + items), 0);
      g.exec.direct = true;
      vars::BindProgram();
      vars::BindDirectLine();
      exec::ExecuteFrom(memmap::kDirectLineBuffer + 2);
    } catch (const KxError& e) {
      exec::ResetRunState();
      output::RestrictToScreen();
      return cap.out + Err(e.msg);
    } catch (const KxToLoop&) {
    }
    return cap.out;
  }

  // Runs the stored program from its first line, as `run` would.
  std::string RunProgram() {
    cap.out.clear();
    try {
      g.exec.pp = memmap::kDirectLineBuffer;
      vars::UnbindProgram();
      vars::ClearAll();
      exec::ResetRunState();
      vars::BindProgram();
      g.exec.direct = false;
      if (DSRd16(memmap::kTextArea) == 0) return cap.out;
      g.exec.pp = memmap::kTextArea + 5;
      exec::LineStart();
      exec::ExecuteFrom(g.exec.pp);
    } catch (const KxError& e) {
      uint16_t pp = g.exec.pp;
      exec::ResetRunState();
      output::RestrictToScreen();
      std::string where = text::InTextArea(pp) ? " in " + std::to_string(text::LineOfPosition(text::ProgramPosition(pp))) : "";
      return cap.out + Err(e.msg) + where;
    } catch (const KxToLoop&) {
    }
    return cap.out;
  }

  Capture cap;
};

// CoreTest with every statement and function, for programs beyond the core set.
class AllStatementsTest : public CoreTest {
 protected:
  void SetUp() override {
    InitSubsystemsOnce();
    CoreTest::SetUp();
    shell::WireDispatchTables();
    exec::RegisterFlow();
  }
};

}  // namespace kx::coretest
