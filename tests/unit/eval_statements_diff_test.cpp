// Whole programs run three ways: with compiled statements and the 64-bit
// case of every operation, with the 64-bit case but every statement by its
// general code, and with the general arithmetic alone. The same output, the
// same message, the same line and ProgramPointer at the error, the same
// variables and RemainderCell afterwards. The programs mix register operands
// with general ones (functions, arrays, `fn` routines, reals, strings), so the
// evaluator hands values between registers and CalcStack slots both ways.
#include <algorithm>
#include <random>

#include "core_harness.h"
#include "base/token_codes.h"
#include "eval/eval.h"
#include "exec/flow.h"
#include "shell/dispatch_tables.h"
#include "shell/services.h"

namespace kx::coretest {
namespace {

class StatementDiffTest : public AllStatementsTest {
 protected:
  void TearDown() override {
    eval::fast_expressions = true;
    eval::compiled_statements = true;
    CoreTest::TearDown();
  }
  // The ways a program runs: general arithmetic, 64-bit case, compiled.
  static void Mode(int way) {
    eval::fast_expressions = way > 0;
    eval::compiled_statements = way > 1;
  }
  // The variables (simple and arrays) and the RemainderCell as bytes.
  static std::string VariableImage() {
    uint32_t from = uint32_t(memmap::kVariableSeg) * 16, to = uint32_t(g.vars.array_free) * 16;
    std::string img(reinterpret_cast<const char*>(g.mem.At(from)), to > from ? to - from : 0);
    const Word* r = calc::RemainderCell();
    img.append(reinterpret_cast<const char*>(r), size_t(Len(r) + 1) * 2);
    return img;
  }
  // The program's output and, on an error, the message, the line and the
  // ProgramPointer's offset in it; with_image: the variables behind it.
  std::string Outcome(const std::string& line = "run", bool with_image = false) {
    std::string out = Ran(line);
    if (with_image) images_.push_back(VariableImage());
    return out;
  }
  std::vector<std::string> images_;
  std::string Ran(const std::string& line) {
    cap.out.clear();
    try {
      bool direct = true;
      std::string bytes = text::TokenizeToBytes(line, &direct);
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
    SameAfter(program, [](StatementDiffTest& t) { return t.Outcome("run", true); });
  }
  // The program loaded, then `steps` (runs, edits, settings) giving the outcome.
  template <class F>
  void SameAfter(const std::vector<std::string>& program, F steps) {
    std::string got[3];
    std::vector<std::string> images[3];
    // A first pass unrecorded: the first run after the set-up leaves the
    // table laid out differently from the runs after a `new`.
    for (int way = -1; way < 3; ++way) {
      Mode(std::max(way, 0));
      Run("new");
      for (const std::string& l : program) Line(l);
      images_.clear();
      std::string out = steps(*this);
      if (way < 0) continue;
      got[way] = out;
      images[way] = images_;
    }
    std::string listing;
    for (const std::string& l : program) listing += l + "\n";
    // The direct line itself failing would prove nothing.
    EXPECT_EQ(got[0].find(" pp " + std::to_string(memmap::kDirectLineBuffer + 2)), std::string::npos) << got[0];
    for (int way = 1; way < 3; ++way) {
      EXPECT_EQ(got[way], got[0]) << "way " << way << "\n" << listing;
      ASSERT_EQ(images[way].size(), images[0].size());
      for (size_t i = 0; i < images[0].size(); ++i) {
        const std::string &a = images[way][i], &b = images[0][i];
        size_t at = std::mismatch(a.begin(), a.begin() + std::min(a.size(), b.size()), b.begin()).first - a.begin();
        EXPECT_TRUE(a == b) << "way " << way << ", variables after step " << i << " differ at byte " << at << " of "
                            << b.size() << "\n" << listing << Hex(a.substr(at, 32)) << "\n" << Hex(b.substr(at, 32));
      }
    }
  }
  static std::string Hex(const std::string& s) {
    std::string h;
    for (unsigned char c : s) h += "0123456789abcdef"[c >> 4], h += "0123456789abcdef"[c & 15], h += ' ';
    return h;
  }
  // The first occurrence of a word literal in the program text.
  static uint16_t FindShortLiteral(Word value) {
    for (uint16_t p = memmap::kTextArea; p + 3 < g.text.text_end; ++p)
      if (*DS(p) == tok::kNumShort && DSRd16(uint16_t(p + 1)) == value) return p;
    return 0;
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

// Random statements over arrays of the three kinds: element targets and
// operands with register subscripts, subscripts at and past their bounds,
// values at the edges of the short and `word` ranges, and the RemainderCell.
class ArrayGen {
 public:
  explicit ArrayGen(uint32_t seed) : rng_(seed) {}
  // A subscript for a dimension of bound `top` (mostly within it).
  std::string Sub(int top) {
    std::string m = "@" + std::to_string(top + 1);
    switch (rng_() % 10) {
      case 0: return "I";
      case 1: return "J@" + std::to_string(top + 1);
      case 2: return "(I+J)" + m;
      case 3: return "(I*J)\\2" + m;
      case 4: return rng_() % 8 ? "1" : "-1";
      case 5: return std::to_string(top + (rng_() % 8 ? 0 : 1));
      case 6: return "(A%(I,J)+J)" + m;
      default: return "(J+1)" + m;
    }
  }
  std::string Element() {
    switch (rng_() % 4) {
      case 0: return "A%(" + Sub(4) + "," + Sub(5) + ")";
      case 1: return "C#(" + Sub(3) + "," + Sub(4) + "," + Sub(2) + ")";
      default: return "B(" + Sub(6) + ")";
    }
  }
  std::string Operand() {
    switch (rng_() % 8) {
      case 0: return "I";
      case 1: return "J";
      case 2: return "X%";
      case 3: return Pick(kLits);
      case 4: return "S";
      case 5: return "(" + Element() + "-" + Operand() + ")";
      default: return Element();
    }
  }
  std::string Expr() {
    std::string e = Operand();
    for (int n = int(rng_() % 3); n > 0; --n) e += Pick(kOps) + Operand();
    return e;
  }
  std::string Statement() {
    switch (rng_() % 7) {
      case 0: return "X%=" + Expr();
      case 1: return "S=" + Expr();
      case 2: return "S=S+" + Element();
      case 3: return "if " + Expr() + " then " + Element() + "=" + Expr();
      default: return Element() + "=" + Expr();
    }
  }
  std::vector<std::string> Program() {
    std::vector<std::string> p = {"10 dim A%(4,5),B(6),C#(3,4,2):S=0:X%=0:B(2)=9223372036854775807:A%(1,1)=-32767"};
    p.push_back("20 for I=0 to 3:for J=0 to 4");
    int line = 20;
    for (int n = 2 + int(rng_() % 4); n > 0; --n) p.push_back(std::to_string(line += 10) + " " + Statement());
    p.push_back(std::to_string(line + 10) + " next:next:print S;X%;res;A%(1,2);B(3);C#(1,1,1)");
    return p;
  }

 private:
  template <size_t N>
  std::string Pick(const char* const (&a)[N]) {
    return a[rng_() % N];
  }
  static constexpr const char* kOps[] = {"+", "-", "*", "@", "\\", "<", "=", "+", "*"};
  static constexpr const char* kLits[] = {"0", "1", "2", "7", "32767", "32768", "65536", "4294967296",
                                          "9223372036854775807", "3", "1000"};
  std::mt19937 rng_;
};

TEST_F(StatementDiffTest, RandomArrayProgramsMatchTheGeneralPaths) {
  for (uint32_t seed = 1; seed <= 300; ++seed) Same(ArrayGen(seed).Program());
}

// Element references whose array, subscripts or storage make the general
// reference raise, inside and around compiled statements: the message and the
// ProgramPointer are the general ones.
TEST_F(StatementDiffTest, ElementErrorsMatchTheGeneralPaths) {
  const char* const cases[] = {
      "10 S=A(1)+1",                                  // not dimensioned
      "10 dim A(3):for I=0 to 5:S=S+A(I):next",      // past the bound
      "10 dim A(3):for I=0 to 5:A(3-I)=I:next",      // below zero
      "10 dim A(3,3):S=A(1)",                         // too few subscripts
      "10 dim A(3):S=A(1,1)",                         // too many
      "10 dim A%(3):for I=1 to 3:A%(I)=I*20000:next", // short range
      "10 word 2:dim A(3):A(1)=65536*65535:A(2)=65536*65536",  // the word limit
      "10 dim A(3):A(1)=5:S=A(1)@(A(1)-5)",           // division by zero
      "10 dim A(3):A(1)=2:S=A(1)@0:print res",
      "10 dim A%(3):A%(2)=7:print A%(2)\\2;res:X%=A%(2)@3:print res",
  };
  for (const char* c : cases) Same({c, "20 print S;A(1)"});
}

// Compiled statements see the text and the storage as they are at each run:
// a literal changed in place, a line edited, `word` and `clear` between runs,
// a ValueSlotWord damaged by hand.
TEST_F(StatementDiffTest, ChangesBetweenRunsMatchTheGeneralPaths) {
  const std::vector<std::string> program = {"10 dim A(9),B%(9):S=0", "20 for I=0 to 9:A(I)=I*7:B%(I)=I@7:next",
                                            "30 for I=0 to 9:S=S+A(I)*B%(I):next:print S"};
  SameAfter(program, [this](StatementDiffTest&) {
    std::string out = Outcome("run", true);
    uint16_t lit = FindShortLiteral(7);
    EXPECT_NE(lit, 0);
    DSWr16(uint16_t(lit + 1), 9);  // `I*7` becomes `I*9` without telling anyone
    return out + Outcome("run", true);
  });
  SameAfter(program, [this](StatementDiffTest&) {
    std::string out = Outcome("run", true);
    Line("20 for I=0 to 9:A(I)=I*7:B%(I)=I*4000:next");
    return out + Outcome("run", true);
  });
  SameAfter(program, [this](StatementDiffTest&) {
    std::string out = Outcome("run", true);
    out += Outcome("word 3", true) + Outcome("run", true);
    return out + Outcome("clear", true) + Outcome("goto 30", true);
  });
  SameAfter({"10 dim A(3):S=1:A(1)=2", "20 S=S+A(1):A(1)=S", "30 print S"}, [this](StatementDiffTest&) {
    std::string out = Outcome("run", true) + Outcome("goto 20", true);
    // The entries in binding order: A, then S.
    vars::SetSlotWord(vars::EntryOffset(1), 0xFFFF);
    out += Outcome("goto 20", true);
    vars::SetSlotWord(vars::EntryOffset(0), 0xFFF0);
    return out + Outcome("goto 20", true);
  });
}

}  // namespace
}  // namespace kx::coretest
