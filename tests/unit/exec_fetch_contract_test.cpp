// The fetch loop's contract, checked where KX_ASSERT is active: the
// ProgramPointer stands in runnable text at every fetch.
#include "core_harness.h"

#if defined(KX_CHECKS)

namespace kx::coretest {
namespace {

exec::DispatchTables g_broken;

void JumpsOutOfTheText() { PP() = memmap::kCalcTopWord; }

class FetchContractTest : public CoreTest {
 protected:
  void SetUp() override {
    CoreTest::SetUp();
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    g_broken = shell::StatementTables();
    exec::UseDispatchTables(g_broken);
  }
  void TearDown() override {
    shell::WireCoreStatements();
    CoreTest::TearDown();
  }
};

TEST_F(FetchContractTest, EvalTextAndJumpsOutOfItKeepTheContract) {
  Line("10 for i=1 to 3:eval(\"goto 30\")");
  Line("30 eval(\"gosub 50:print i;\"):next:end");
  Line("50 return");
  EXPECT_EQ(RunProgram(), " 1  2  3 ");
}

TEST_F(FetchContractTest, AJumpOutOfTheTextAborts) {
  g_broken.statement[tok::kNop] = JumpsOutOfTheText;
  EXPECT_DEATH(Run("nop"), "contract broken: InRunnableText");
}

}  // namespace
}  // namespace kx::coretest

#endif
