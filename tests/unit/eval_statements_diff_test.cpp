// Whole programs run with the 64-bit case of every operation and with the
// general arithmetic alone: the same output, the same message, the same
// line and ProgramPointer at the error. The programs mix register operands
// with general ones (functions, arrays, `fn` routines, reals, strings), so the
// evaluator hands values between registers and CalcStack slots both ways.
#include <random>

#include "core_harness.h"
#include "eval/eval.h"
#include "exec/flow.h"
#include "shell/dispatch_tables.h"
#include "shell/services.h"

namespace kx::coretest {
namespace {

class StatementDiffTest : public CoreTest {
 protected:
  void SetUp() override {
    InitSubsystemsOnce();
    CoreTest::SetUp();
    shell::WireDispatchTables();  // the core set has no `for`, no functions
    exec::RegisterFlow();
  }
  void TearDown() override {
    eval::fast_expressions = true;
    CoreTest::TearDown();
  }
  // The program's output and, on an error, the message, the line and the
  // ProgramPointer's offset in it.
  std::string Outcome() {
    cap.out.clear();
    try {
      bool direct = true;
      std::string bytes = text::TokenizeToBytes("run", &direct);
      uint16_t items = uint16_t(bytes.size() - 2);
      DSWr16(memmap::kDirectLineBuffer, items);
      std::memcpy(DS(memmap::kDirectLineBuffer + 2), bytes.data() + 2, items);
      DSWr16(uint16_t(memmap::kDirectLineBuffer + 2 + items), 0);
      g.exec.direct = true;
      exec::ExecuteFrom(memmap::kDirectLineBuffer + 2);
    } catch (const KxError& e) {
      uint16_t pp = g.exec.pp;
      exec::ResetRunState();
      output::RestrictToScreen();
      return cap.out + Err(e.msg) + " pp " + std::to_string(pp);
    } catch (const KxToLoop&) {
    }
    return cap.out;
  }
  void Same(const std::vector<std::string>& program) {
    std::string got[2];
    for (int fast = 0; fast < 2; ++fast) {
      eval::fast_expressions = fast;
      Run("new");
      for (const std::string& l : program) Line(l);
      got[fast] = Outcome();
    }
    std::string listing;
    for (const std::string& l : program) listing += l + "\n";
    EXPECT_EQ(got[1], got[0]) << listing;
  }
};

// Random expressions over edge values, brackets, unary minus and every
// operator; operands are variables, literals and general items.
class Gen {
 public:
  explicit Gen(uint32_t seed) : rng_(seed) {}
  std::string Expr(int depth) {
    std::string e = Operand(depth);
    int n = int(rng_() % 4);
    for (int i = 0; i < n; ++i) e += Pick(kOps) + Operand(depth);
    return e;
  }
  // A bare unary minus stands only where the grammar lets it (and raises
  // elsewhere, as it should); mostly it comes bracketed.
  std::string Operand(int depth) {
    std::string o = Plain(depth);
    int r = int(rng_() % 12);
    return r == 0 ? "-" + o : r == 1 ? "(-" + o + ")" : o;
  }
  std::string Plain(int depth) {
    std::string sign;
    switch (depth > 0 ? rng_() % 10 : rng_() % 4) {
      case 0: return sign + Pick(kVars);
      case 1: return sign + Pick(kLits);
      case 2: return sign + Pick(kVars);
      case 3: return sign + "I";
      case 4: return sign + "(" + Expr(depth - 1) + ")";
      case 5: return sign + "abs(" + Expr(depth - 1) + ")";
      case 6: return sign + "A(" + std::to_string(rng_() % 6) + ")";
      case 7: return sign + "fn *F(" + Expr(depth - 1) + ")";
      case 8: return sign + "(" + Expr(depth - 1) + ")";
      default: return sign + "res";
    }
  }
  std::string Statement() {
    switch (rng_() % 8) {
      case 0: return "B=" + Expr(2);
      case 1: return "C%=" + Expr(1);
      case 2: return "A(" + std::to_string(rng_() % 6) + ")=" + Expr(2);
      case 3: return "if " + Expr(2) + " then print 1 else print 0";
      case 4: return "D" + Pick(kCompound) + "=" + Expr(1);
      case 5: return "while (" + Expr(1) + ") and K<3:K=K+1:wend";
      default: return "print " + Expr(2) + ";res";
    }
  }
  std::vector<std::string> Program() {
    std::vector<std::string> p = {"10 dim A(5):A(1)=7:A(2)=-32768:A(3)=9223372036854775807:B=3:D=-5:E=65536"};
    int n = 2 + int(rng_() % 5);
    int line = 20;
    p.push_back(std::to_string(line) + " for I=-3 to 4");
    for (int i = 0; i < n; ++i) {
      line += 10;
      p.push_back(std::to_string(line) + " K=0:" + Statement() + ":print B;C%;D");
    }
    p.push_back(std::to_string(line + 10) + " next:end");
    p.push_back("1000 *F(X)");
    p.push_back("1010 = X*2-" + Pick(kLits));
    return p;
  }

 private:
  template <size_t N>
  std::string Pick(const char* const (&a)[N]) {
    return a[rng_() % N];
  }
  static constexpr const char* kOps[] = {"+", "-", "*", "@", "\\", "=", "<>", ">", ">=", "<",
                                         "<=", " and ", " or ", "+", "-", "*", "/", "//", "^"};
  static constexpr const char* kVars[] = {"B", "C%", "D", "E", "I"};
  static constexpr const char* kLits[] = {"0", "1", "2", "7", "32767", "65536", "4294967296", "9223372036854775807",
                                          "9223372036854775808", "18446744073709551616", "3", "-1", "5", "1.5", "3#i"};
  static constexpr const char* kCompound[] = {"+", "-", "*", "@"};
  std::mt19937 rng_;
};

TEST_F(StatementDiffTest, RandomProgramsMatchTheGeneralArithmetic) {
  for (uint32_t seed = 1; seed <= 300; ++seed) Same(Gen(seed).Program());
}

// Values that leave the 64-bit range in a loop, registers meeting CalcStack
// entries, truth images, the RemainderCell across statements, and a line
// edited between runs.
TEST_F(StatementDiffTest, LoopsAcrossTheRangeMatchTheGeneralArithmetic) {
  Same({"10 A=3:B=1",
        "20 for K=1 to 70",
        "30 A=A*3-K:B=-B*2+(A=A)",
        "40 print A@7;res;abs(A)\\5+B;-(A>B)*(B<0);(A=B)+(K>5);A/3+1",
        "50 if (A@3=0 or K@5=0) and abs(B)>10 then print \"y\";A\\B",
        "60 next"});
  Same({"10 S=0:for I=1 to 500:S=S+I*I*I*I*I*I*I:next:print S;S@1000;res"});
  Same({"10 X%=32000:for I=1 to 20:X%=X%+100:print X%:next"});
  Same({"10 word 3:A=1:for I=1 to 60:A=A*2:print A:next"});
}

// A general item evaluates the same expression again (a recursive routine)
// and other expressions that may share its cache entry.
TEST_F(StatementDiffTest, ReentrantExpressionsMatchTheGeneralArithmetic) {
  Same({"10 print fn *F(30);fn *G(5)", "20 end", "30 *F(N)", "40 if N<2 then =N",
        "50 = fn *F(N-1)+fn *F(N-2)*(N@3)-(N>10)", "60 *G(N)", "70 = (N+1)*(fn *F(N)+N*N)"});
}

// The CalcStack and the nesting limits end an expression at the same point.
TEST_F(StatementDiffTest, LimitsMatchTheGeneralArithmetic) {
  std::string deep = "10 X=";
  for (int i = 0; i < 60; ++i) deep += "1+(";
  deep += "1";
  for (int i = 0; i < 60; ++i) deep += ")";
  Same({deep, "20 print X"});
  Same({"10 print fn *R(1)", "20 end", "30 *R(N)", "40 = ((N+(fn *R(N+1))))"});
}

}  // namespace
}  // namespace kx::coretest
