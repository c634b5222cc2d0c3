// The hand-overs the number-theory functions use for polynomial arguments:
// argc values on the CalcStack (first deepest), one result in their place.
#include "builtins/poly.h"
#include "builtins/strings.h"
#include "core_harness.h"
#include "shell/dispatch_tables.h"

namespace kx::coretest {
namespace {

class PolyHandOver : public CoreTest {
 protected:
  void SetUp() override {
    builtins::RegisterPoly();
    builtins::RegisterStrings();
    CoreTest::SetUp();
    shell::WireDispatchTables();
  }
  // Pushes the value of an expression.
  void PushValue(const std::string& expr) {
    ASSERT_EQ(Run("t# = " + expr), "");
    CopyValue(calc::Push(), Image());
  }
  // The image of t#, found through varptr(.
  const Word* Image() {
    static Word v[kSlotWords];
    std::string s = Run("print varptr(t#)");
    uint32_t a = uint32_t(std::stoul(s));
    uint32_t lin = (a >> 16 << 4) + (a & 0xFFFF);
    std::memcpy(v, g.mem.At(lin), sizeof v);
    return v;
  }
  std::string TopText() {
    std::string t = IsPoly(calc::Top()) ? poly::Text(calc::Top()) : "#";
    return t;
  }
  static bool IsPoly(const Word* v) { return poly::IsPoly(v); }
};

TEST_F(PolyHandOver, GcdLcmModPow) {
  calc::Reset();
  PushValue("(_ + 1)^2 * (_ - 3)");
  PushValue("(_ + 1) * (_ + 5)");
  poly::GcdArgs(2);
  ASSERT_EQ(calc::Depth(), 1);
  EXPECT_EQ(TopText(), " 32*X + 32");  // the last remainder as it stands
  calc::Reset();

  Run("modulus = 7");
  PushValue("_^7 - _");
  PushValue("_^2 + 1");
  poly::GcdArgs(2);
  EXPECT_EQ(TopText(), " 1");
  calc::Reset();

  PushValue("_^2 - 1");
  PushValue("_^2 + 2*_ + 1");
  poly::LcmArgs(2);
  EXPECT_EQ(TopText(), " X^3 + X^2 + 6*X + 6");  // (X - 1)(X + 1)^2 mod 7
  calc::Reset();

  // X^(7^2) = X mod (X^2 + 1) over F_7 (the field with 49 elements).
  PushValue("_");
  PushValue("49");
  PushValue("_^2 + 1");
  poly::ModPowArgs(3);
  EXPECT_EQ(TopText(), " X");
  calc::Reset();
  Run("modulus = 0");

  // A number beside a polynomial is a polynomial of degree 0.
  PushValue("_^2 + 1");
  PushValue("6");
  poly::GcdArgs(2);
  EXPECT_EQ(TopText(), " 1");
  calc::Reset();
}

}  // namespace
}  // namespace kx::coretest
