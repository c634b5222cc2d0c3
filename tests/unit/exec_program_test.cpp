// Stored programs run through the dispatcher: what a direct-mode session
// cannot show.
#include "core_harness.h"

namespace kx::coretest {
namespace {

class ProgramTest : public CoreTest {};

TEST_F(ProgramTest, PointInProgramKeepsValuesAndChecksArrays) {
  Line("10 a=5:b%=2:dim x(3):x(1)=7:point -6:print a;b%;x(1)");
  EXPECT_EQ(RunProgram(), " 5  2  7 \n");
  EXPECT_EQ(g.num.point, 6);
  text::ClearProgram();
  Line("10 dim x#(3):x#(2)=0.5:point 4");
  EXPECT_EQ(RunProgram(), Err(Msg::PointChange) + " in 10");
  EXPECT_EQ(g.num.point, 6);
  text::ClearProgram();
  Line("10 dim y%(3):y%(2)=3:point -4:print y%(2)");
  EXPECT_EQ(RunProgram(), " 3 \n");
}

TEST_F(ProgramTest, ErrorsNameTheLine) {
  Line("10 print 1");
  Line("20 print 1/0");
  Line("30 print 3");
  EXPECT_EQ(RunProgram(), " 1 \n" + Err(Msg::DivByZero) + " in 20");
}

TEST_F(ProgramTest, ProgramVariablesSurviveForDirectLines) {
  Line("10 a=2^70:dim q(2):q(2)=9");
  EXPECT_EQ(RunProgram(), "");
  EXPECT_EQ(Run("print a;q(2)"), " 1180591620717411303424  9 \n");
  // A new direct-mode variable takes the headroom; the array stays.
  EXPECT_EQ(Run("zz=4:print zz;q(2)"), " 4  9 \n");
}

}  // namespace
}  // namespace kx::coretest
