// The wiring of the subsystems: every hook slot a lower layer declares is set
// at start-up, and the break-key check of the line start step works.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "core_harness.h"
#include "exec/dispatch.h"
#include "shell/services.h"

namespace kx {
namespace {

TEST(Wiring, NoHookSlotIsEmptyAfterStartUp) {
  services::InitSubsystems();
  for (const services::HookSlot& s : services::HookSlots()) EXPECT_TRUE(s.set) << s.name;
}

// A slot declared in a header but missing from the list would escape the
// test above: every `(*name)(...) = ...` and `inline T name = nullptr;` of
// the sources must be listed.
TEST(Wiring, EverySlotOfTheSourcesIsListed) {
  std::set<std::string> listed;
  for (const services::HookSlot& s : services::HookSlots()) {
    const std::string name = s.name;
    listed.insert(name.substr(name.find_last_of(":.") + 1));
  }
  const std::regex slot(R"(\(\*(\w+)\)\s*\([^;{]*\)\s*=\s*[\w:]+\s*;|inline\s+\w+\s+(\w+)\s*=\s*nullptr\s*;)");
  const std::filesystem::path src = std::filesystem::path(KX_TEST_DATA) / "../../../src";
  int found = 0;
  for (const auto& e : std::filesystem::recursive_directory_iterator(src)) {
    if (e.path().extension() != ".h") continue;
    std::ifstream in(e.path());
    std::stringstream text;
    text << in.rdbuf();
    const std::string s = text.str();
    for (std::sregex_iterator m(s.begin(), s.end(), slot), end; m != end; ++m) {
      const std::string name = (*m)[1].matched ? (*m)[1].str() : (*m)[2].str();
      ++found;
      EXPECT_TRUE(listed.count(name)) << name << " in " << e.path().filename() << " is not in HookSlots";
    }
  }
  EXPECT_GE(found, int(services::HookSlots().size()));
}

// A console on which a Ctrl-C has been typed ahead, as on a terminal.
class TypedAhead : public coretest::Capture {
 public:
  bool TakeWaitingKey(int key) override {
    const auto it = std::find(keys.begin(), keys.end(), key);
    if (it == keys.end()) return false;
    keys.erase(it);
    return true;
  }
  std::string keys;
};

class BreakKeyTest : public coretest::CoreTest {
 protected:
  void SetUp() override {
    CoreTest::SetUp();
    services::InitSubsystems();
    platform::SetConsole(&keys_);
    exec::PollAtLineStarts();  // as a terminal console does
  }
  void TearDown() override {
    exec::poll_at_line_starts = false;
    CoreTest::TearDown();
  }
  std::string Output() { return keys_.out; }
  TypedAhead keys_;
};

TEST_F(BreakKeyTest, CtrlCAtTheStartOfAProgramLineBreaksThere) {
  Line("10 print 1");
  Line("20 print 2");
  keys_.keys = "\x03";
  RunProgram();
  EXPECT_NE(Output().find("Break in 10"), std::string::npos) << Output();
  EXPECT_TRUE(keys_.keys.empty());
}

TEST_F(BreakKeyTest, NopChecksTheBreakKeyOtherKeysStay) {
  keys_.keys = "a\x03";
  Run("print 1: nop: print 2");
  EXPECT_NE(Output().find("Break"), std::string::npos) << Output();
  EXPECT_EQ(Output().find("2"), std::string::npos) << Output();
  EXPECT_EQ(keys_.keys, "a");
  // With breaks off the Ctrl-C is taken and dropped.
  keys_.out.clear();
  keys_.keys = "\x03";
  g.exec.break_enabled = false;
  Run("nop: print 3");
  g.exec.break_enabled = true;
  EXPECT_EQ(Output().find("Break"), std::string::npos) << Output();
  EXPECT_NE(Output().find("3"), std::string::npos) << Output();
  EXPECT_TRUE(keys_.keys.empty());
}

}  // namespace
}  // namespace kx
