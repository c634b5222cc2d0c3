// Whole expressions of small integer operands evaluated in registers against
// the general parse: the same printed results, RemainderCell and messages,
// on random expressions over edge values and every operator the fast form
// takes (and some it must hand back).
#include <random>

#include "core_harness.h"
#include "shell/dispatch_tables.h"
#include "eval/eval.h"
#include "exec/flow.h"

namespace kx::coretest {
namespace {

class FastExprTest : public CoreTest {
 protected:
  void SetUp() override {
    CoreTest::SetUp();
    shell::WireDispatchTables();
    exec::RegisterFlow();
  }
  void TearDown() override {
    eval::fast_expressions = true;
    CoreTest::TearDown();
  }
  // Output of `setup`, then of printing e and the remainder, both ways.
  void Same(const std::string& setup, const std::string& e) {
    std::string got[2];
    for (int fast = 0; fast < 2; ++fast) {
      eval::fast_expressions = fast;
      Run("clr");
      Run(setup);
      got[fast] = Run("x=" + e + ":print x;res") + "|" + Run("if " + e + " then print 1 else print 0") + "|" +
                  Run("d%=" + e + ":print d%") + "|" + Run("if not " + e + " then print 1 else print 0");
    }
    EXPECT_EQ(got[1], got[0]) << setup << " : " << e;
  }
};

const char* kValues[] = {"0",     "1",     "2",          "7",           "32767",         "32768",
                         "65535", "65536", "4294967296", "281474976710655", "9223372036854775807",
                         "9223372036854775808", "18446744073709551616"};
const char* kOps[] = {"+", "-", "*", "@", "\\", "=", "<>", ">", ">=", "<", "<=", " and ", " or ", "/", "^"};

TEST_F(FastExprTest, RandomExpressionsMatchTheGeneralParse) {
  std::mt19937 rng(7);
  auto value = [&] { return std::string(kValues[rng() % std::size(kValues)]); };
  for (int i = 0; i < 400; ++i) {
    std::string setup = "a=" + std::string(rng() % 2 ? "-" : "") + value() + ":b=" + value() +
                        ":c%=" + std::to_string(int(rng() % 65535) - 32767);
    const char* operands[] = {"a", "b", "c%", "3", "0", "65535"};
    std::string e;
    int n = 2 + int(rng() % 4);
    for (int k = 0; k < n; ++k) {
      if (k) e += kOps[rng() % std::size(kOps)];
      if (rng() % 5 == 0) e += "-";
      e += rng() % 4 ? operands[rng() % std::size(operands)] : value();
    }
    Same(setup, e);
  }
}

TEST_F(FastExprTest, EdgesMatchTheGeneralParse) {
  const std::pair<const char*, const char*> cases[] = {
      {"a=9223372036854775807", "a+1"},          {"a=-9223372036854775807", "a-1"},
      {"a=4294967296", "a*a"},                   {"a=3037000499", "a*a"},
      {"a=3037000500", "a*a"},                   {"a=-7", "a@2"},
      {"a=-7", "a\\2"},                          {"a=7", "a\\-2"},
      {"a=7", "a@0"},                            {"a=7", "a\\0"},
      {"a=1", "-a=-1"},                          {"a=0", "-(a=0)+a"},
      {"a=5", "a=5=1"},                          {"a=5", "-a<a"},
      {"a=5", "a+1.5"},                          {"a=5", "a+1#i"},
      {"a=5", "a"},                              {"c%=-32767", "c%-1"},
      {"a=1//3", "a+1"},                         {"a=\"x\"", "a+1"},
      {"a=123456789012345678901234567890", "a-a"}, {"a=1", "a+b+c%"},
      {"a=100000", "a\\7"},                      {"a=100000", "a\\7+1"},  // one text the other's prefix
      {"a=32767", "a"},                          {"a=32768", "a"},
      {"a=-32767", "a"},                         {"a=-32768", "a-0"},
      {"c%=-5", "c%"},                           {"a=5", "7"},
      {"a=1", "a*65536"},                        {"a=1", "-a"},
      {"word 2:a=65535", "a*65536"},             {"word 2:a=65535", "a*65535"},
      {"word 3:a=65536", "a*a"},                 {"word 3:a=65536", "a*a*65536"},
  };
  for (auto& [setup, e] : cases) Same(setup, e);
}

// The translated form is reused while the values change: a loop whose values
// grow out of the fast range and change sign, and a line edited in place.
TEST_F(FastExprTest, RepeatedExpressionsMatchTheGeneralParse) {
  const char* program[] = {
      "10 A=-70000:B=3:C%=-32000",
      "20 for K=1 to 45",
      "30 print A*B+K;A@B;A\\B;res;A<B;-A*K;C%*A-B",
      "40 if A@7=3 then print \"x\"",
      "50 A=A*3+K:B=B*(-2)+1:C%=C%+1400",
      "60 next",
  };
  std::string got[2];
  for (int fast = 0; fast < 2; ++fast) {
    eval::fast_expressions = fast;
    Run("new");
    for (const char* l : program) Line(l);
    got[fast] = RunProgram();
    Line("30 print A+B;A*K");  // same position, other text
    got[fast] += RunProgram();
  }
  EXPECT_EQ(got[1], got[0]);
  EXPECT_NE(got[0].find("x"), std::string::npos) << got[0];
}

}  // namespace
}  // namespace kx::coretest
