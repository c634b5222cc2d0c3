// Long and full variables as operands are read where they lie, and `v=a+b`
// writes the sum straight into v. Programs over such operands, of every
// length up to the 540-word limit and of every kind, run with those paths and
// with the general arithmetic alone: the same output, the same message at
// the same line and ProgramPointer, and the same bytes in the VariableArea.
#include <random>

#include "core_harness.h"
#include "eval/eval.h"
#include "exec/flow.h"
#include "shell/dispatch_tables.h"

namespace kx::coretest {
namespace {

class LongOperandsTest : public AllStatementsTest {
 protected:
  void SetUp() override {
    AllStatementsTest::SetUp();
    exec::TraceOff();
  }
  void TearDown() override {
    eval::fast_expressions = true;
    CoreTest::TearDown();
  }
  // The output and, on an error, the message and the ProgramPointer; then
  // the VariableArea's bytes. The program runs as `run` runs it.
  std::pair<std::string, std::string> Outcome() {
    cap.out.clear();
    std::string r;
    try {
      vars::UnbindProgram();
      vars::ClearAll();
      exec::ResetRunState();
      vars::BindProgram();
      g.text.labels_valid = false;
      exec::BuildLabelTable();
      g.exec.direct = false;
      g.exec.pp = memmap::kTextArea + 5;
      exec::LineStart();
      exec::ExecuteFrom(g.exec.pp);
      r = cap.out;
    } catch (const KxError& e) {
      uint16_t pp = g.exec.pp;
      exec::ResetRunState();
      output::RestrictToScreen();
      r = cap.out + Err(e.msg) + " pp " + std::to_string(pp);
    } catch (const KxToLoop&) {
      r = cap.out;
    }
    const char* area = reinterpret_cast<const char*>(g.mem.At(uint32_t(memmap::kVariableSeg) << 4));
    return {r, std::string(area, size_t(varmap::Top() - memmap::kVariableSeg) << 4)};
  }
  void Same(const std::vector<std::string>& program) {
    std::pair<std::string, std::string> got[2];
    for (int fast = 0; fast < 2; ++fast) {
      eval::fast_expressions = fast;
      Run("new");
      Run("word 540");  // a program before may have left another
      for (const std::string& l : program) Line(l);
      got[fast] = Outcome();
    }
    std::string listing;
    for (const std::string& l : program) listing += l + "\n";
    EXPECT_EQ(got[1].first, got[0].first) << listing;
    size_t at = 0, n = got[0].second.size();
    while (at < n && got[0].second[at] == got[1].second[at]) ++at;
    EXPECT_EQ(at, n) << "the VariableArea differs at " << at << "\n" << listing;
  }
};

class Gen {
 public:
  explicit Gen(uint32_t seed) : rng_(seed) {}
  // A value of about `words` words (0 to 540) of the chosen shape.
  std::string Long(int words) {
    std::string bits = std::to_string(16 * words);
    std::string sign = rng_() % 3 == 0 ? "-" : "";
    std::string top = std::to_string(16 * words - 1);
    switch (rng_() % 8) {
      case 0: return sign + "(2^" + bits + "-1)";  // all ones: carries run through
      case 1: return sign + "2^" + std::to_string(16 * words - 1 - int(rng_() % 16));
      // Near a power of two from both sides: differences whose top words cancel.
      case 7: return sign + "(2^" + top + (rng_() % 2 ? "+" : "-") + "2^" + std::to_string(rng_() % (16 * words - 1)) + ")";
      case 2: return sign + "(2^" + bits + "-2^" + std::to_string(rng_() % (16 * words)) + ")";
      default: return sign + "3^" + std::to_string(int(words * 16 / 1.585) - int(rng_() % 4));
    }
  }
  int Words(int cap) {
    switch (rng_() % 5) {
      case 0: return 1 + int(rng_() % 6);
      case 1: return cap - int(rng_() % 3);
      default: return 1 + int(rng_() % cap);
    }
  }
  std::string Other() {
    static constexpr const char* kOthers[] = {"0", "1.5", "-3^100/7", "1//3", "2^200//3", "3^90+#i", "\"ab\"",
                                              "-1", "2^64", "0.0001"};
    return kOthers[rng_() % (sizeof kOthers / sizeof *kOthers)];
  }
  std::string Statement() {
    static constexpr const char* kStatements[] = {
        "C=A+B", "C=A-B", "C=B-A", "A=A+B", "B=A-B", "B=B-A", "A=A+A", "C=C-C", "A=A-A", "C#=A+B", "C#=A-C#",
        "A=C#+A", "D=A+B+C", "D=A-B-C#", "D=A+(B-C)", "D=-A+B", "D=A*B", "D=A\\B", "D=A@B",
        "print A>B;A=B;A<=C#;A<>B and C", "if A+B>C then print 1 else print 0", "D=A+1", "D=1-A",
        "C=A+B:A=B:B=C", "print A+B-C", "D=A+fn *H(B)+A", "C=B-fn *H(A)-B"};
    return kStatements[rng_() % (sizeof kStatements / sizeof *kStatements)];
  }
  std::vector<std::string> Program() {
    int word = rng_() % 3 == 0 ? 8 + int(rng_() % 60) : 540;
    std::vector<std::string> p;
    if (word != 540) p.push_back("5 word " + std::to_string(word));
    std::string init = "10 ";
    const char* names[] = {"A", "B", "C#"};
    for (int i = 0; i < 3; ++i) {
      int cap = i == 2 ? 540 : word;
      init += std::string(i ? ":" : "") + names[i] + "=" + (rng_() % 6 == 0 ? Other() : Long(Words(cap)));
    }
    // The statements run twice: the second time from the evaluator's cache.
    p.push_back(init + ":C=0:D=0:dim S#(31):for R%=0 to 1");
    int line = 20;
    int n = 2 + int(rng_() % 6);
    // Each statement's values are kept, image by image, in S#().
    for (int i = 0; i < n; ++i, line += 10) {
      std::string keep;
      for (int k = 0; k < 4; ++k)
        keep += ":S#(" + std::to_string(4 * i + k) + ")=" + std::string(k == 0 ? "A" : k == 1 ? "B" : k == 2 ? "C" : "D");
      p.push_back(std::to_string(line) + " " + Statement() + keep);
    }
    p.push_back(std::to_string(line) + " next:end");
    // A routine that assigns the operands an expression still holds.
    p.insert(p.end(), {"1000 *H(X)", "1010 A=A-X:B=B+1", "1020 = X"});
    return p;
  }

 private:
  std::mt19937 rng_;
};

TEST_F(LongOperandsTest, RandomProgramsMatchTheGeneralArithmetic) {
  for (uint32_t seed = 1; seed <= 400; ++seed) Same(Gen(seed).Program());
}

// The 540-word limit, the `word` capacity of a long target (the target keeps
// its value when the sum does not fit), one variable as both operands, and
// an assignment inside a routine that an expression calls.
TEST_F(LongOperandsTest, LimitsAndAliasingMatchTheGeneralArithmetic) {
  Same({"10 A=2^8639:B=2^8639:C=5:C=A+B", "20 print C"});
  Same({"10 A=2^8623:B=2^8623:C=5:C=A+B:print C@7", "20 C=C+C:print C@7", "30 C=C+C"});
  Same({"10 A=2^8639:C#=-A:C#=C#+A:print C#", "20 A=A+A"});
  Same({"10 word 10:A=2^159:B=A:C=7:C#=A+B:print C#@11", "20 C=A+B"});
  Same({"10 word 10:A=2^159:B=-1:C=7:C=A-B", "20 print C"});
  Same({"10 A=2^4000+1:B=2^4000:C=A-B:print C:C=B-A:print C:A=A-A:print A"});
  Same({"10 A=(2^800-1)*2^800:B=2^1600-2^800-1:C=A-B:D=B-A:print C;D"});
  Same({"10 A=(2^800-1)*2^800:B=-(2^1600-2^800-1):C=B+A:A=A+B:print C;A"});
  Same({"10 A=3^2000:B=5:for I%=1 to 3:D=A+fn *G(1)+A-B:print D@1000;A@1000:next", "20 end", "30 *G(X)",
        "40 A=A+A:B=B+A", "50 = X"});
  Same({"10 A=3^2000:B=3^1999:print fn *F(1);C", "20 end", "30 *F(X)", "40 C=A+B:A=C-B", "50 = A=3^2000"});
}

}  // namespace
}  // namespace kx::coretest
