// Text run by `eval(` may jump out of itself and call routines from inside.
#include "core_harness.h"

namespace kx::coretest {
namespace {

TEST_F(AllStatementsTest, JumpsOutOfEvalTextAndRoutinesCalledFromIt) {
  Line("10 for i=1 to 3:eval(\"goto 30\")");
  Line("30 eval(\"gosub 50:print i;\"):next:end");
  Line("50 return");
  EXPECT_EQ(RunProgram(), " 1  2  3 ");
}

}  // namespace
}  // namespace kx::coretest
