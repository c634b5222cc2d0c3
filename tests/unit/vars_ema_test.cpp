#include <gtest/gtest.h>

#include "core_harness.h"
#include "platform/ems.h"
#include "shell/services.h"
#include "vars/ema.h"

namespace kx::coretest {
namespace {

class EmaTest : public CoreTest {
 protected:
  void SetUp() override {
    CoreTest::SetUp();
    services::InitSubsystems();  // the statements as the interpreter wires them
    vars::ReleaseEma();
  }
};

// The store follows the declarations: a small array takes one group of
// pages, not the 128 MB the arrays may reach; clearing the variables gives
// it all back.
TEST_F(EmaTest, StoreGrowsWithTheArrays) {
  EXPECT_EQ(platform::Ems().Size(), 0u);
  EXPECT_EQ(Run("dim ema(9)"), "");
  EXPECT_EQ(platform::Ems().Size(), 65536u);
  EXPECT_EQ(Run("dim ema(1; 99999)"), "");  // 100,000 elements of 1 KB
  EXPECT_GE(platform::Ems().Size(), 100000u * 1024);
  EXPECT_LT(platform::Ems().Size(), 100000u * 1024 + 2 * 65536);
  EXPECT_EQ(Run("ema(1; 99999) = 3 : ema(9) = 4 : print ema(1; 99999) + ema(9)"), " 7 \n");
  vars::ClearAll();
  EXPECT_FALSE(vars::EmaHeld());
  EXPECT_EQ(platform::Ems().Size(), 0u);
}

// A declaration that would pass 128 MB leaves the table as it was.
TEST_F(EmaTest, FailedDeclarationLeavesNothingDeclared) {
  EXPECT_EQ(Run("dim ema(2; 131071)"), Err(Msg::EmaFull));  // exactly 128 MB
  EXPECT_EQ(Run("dim ema(2; 131070)"), "");
  EXPECT_EQ(Run("dim ema(3; 0)"), Err(Msg::EmaFull));
  EXPECT_EQ(Run("print ema(3; 0)"), Err(Msg::Undefined));
}

}  // namespace
}  // namespace kx::coretest
