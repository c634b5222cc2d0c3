// The evaluator on tokenized direct-mode lines: precedence, unary minus,
// relations by kind pair, operand forms and the errors of malformed input.
#include "core_harness.h"

namespace kx::coretest {
namespace {

// `line` is entered without a line number. `out` is everything it prints, error text included, so
// a value shown before a failure has to be listed too.
struct Case {
  const char* line;
  std::string out;
};

class EvalTest : public CoreTest {
 protected:
  // Rows run in order on the same interpreter, so a variable set by one row is there for the next,
  // as StringLimits needs. EXPECT_EQ lets the remaining rows run after a mismatch.
  void Check(const std::vector<Case>& cases) {
    for (const auto& c : cases) EXPECT_EQ(Run(c.line), c.out) << c.line;
  }
};

TEST_F(EvalTest, Precedence) {
  Check({
      {"print 2^3^2", " 64 \n"},
      {"print -2^2", "-4 \n"},
      {"print 2*-3", Err(Msg::Syntax)},
      {"print 2+-3", Err(Msg::Syntax)},
      {"print --3", Err(Msg::Syntax)},
      {"print 1<-3", " 0 \n"},
      {"print 2*(-3)", "-6 \n"},
      {"print +5", " 5 \n"},
      {"print 2*+3", " 6 \n"},
      {"print 1+2*3", " 7 \n"},
      {"print (1+2)*3", " 9 \n"},
      {"print 10-4-3", " 3 \n"},
      {"print -3+5", " 2 \n"},
      {"print -2*3+1", "-5 \n"},
      {"print 1+2=3 and 4", " 1 \n"},
      {"print 0 or 5", " 1 \n"},
      {"print 0 or 0", " 0 \n"},
      {"print 1 or 0 and 0", " 1 \n"},
      {"print (1 or 0) and 0", " 0 \n"},
      {"print 3 and 0 or 1", " 1 \n"},
      {"print 1 = -1", " 0 \n"},
      {"print 2^-1", Err(Msg::Syntax)},
      {"print 2^(-1)", " 1//2 \n"},
      // Each group is left-associative and binds tighter than the one below.
      {"print 1<2=1", " 1 \n"},
      {"print 3>2>1", " 0 \n"},
      {"print 7\\2*2", " 6 \n"},
      {"print 2*7\\2", " 7 \n"},
      {"print 2^2*3", " 12 \n"},
      {"print -7\\2*2", "-6 \n"},
      {"print 2=2 and 1<>1 or 3>=3", " 1 \n"},
  });
}

// 1/0 would raise DivByZero if it were evaluated, so the syntax error shows that the code put in
// place of the plus is rejected before the division runs.
TEST_F(EvalTest, OperatorCodeWithoutOperationIsASyntaxError) {
  // Only a damaged or poked text holds such a code; nothing around it runs.
  for (uint8_t code : {0xD0, 0xD7, 0xDB, 0xDF, 0xE4, 0xEA, 0xEE}) {
    text::ClearProgram();
    Line("10 print 1/0+2");
    // The tokens of the first stored line begin behind its header. The scan below has no end test,
    // so the line must contain a plus.
    uint8_t* p = DS(uint16_t(memmap::kTextArea + text::kHeaderBytes));
    while (*p != tok::kPlus) ++p;
    *p = code;
    EXPECT_EQ(RunProgram(), Err(Msg::Syntax) + " in 10") << int(code);
  }
}

// The left operand already settles both results, so the error can only come from a right operand
// that is evaluated all the same.
TEST_F(EvalTest, NoShortCircuit) {
  Check({
      {"print 0 and 1/0", Err(Msg::DivByZero)},
      {"print 1 or 1\\0", Err(Msg::DivByZero)},
  });
}

// The quotient is chosen so that the remainder is not negative: (-7)\2 is -4 because -7 = -4*2+1,
// and 7\(-2) is -3 because 7 = -3*(-2)+1. res keeps that remainder for later print items and
// statements.
TEST_F(EvalTest, IntegerDivisionAndRes) {
  Check({
      // The reduce rule makes a leading minus apply to the quotient: -7@2 is -(7@2).
      {"print (-7)@2;res", " 1  1 \n"},
      {"print (-7)\\2;res", "-4  1 \n"},
      {"print -7@2", "-1 \n"},
      {"print -7\\2", "-3 \n"},
      {"print (-7) mod 2:print res", " 1 \n 1 \n"},
      {"print 7\\(-2);res", "-3  1 \n"},
      {"print (-7)\\(-2);res", " 4  1 \n"},
      {"print -7\\(-2);res", " 3  1 \n"},  // -(7\\(-2))
      {"print -7\\-2", Err(Msg::Syntax)},
      {"print 1\\0", Err(Msg::DivByZero)},
      {"print 5@0", Err(Msg::DivByZero)},
      {"print 100000\\7;res", " 14285  5 \n"},
      {"print 6//3", " 2 \n"},
      {"print 1//3", " 1//3 \n"},
  });
}

TEST_F(EvalTest, SmallIntegerFastPathAgreesWithKernel) {
  // One-word operands take the fast path; the same values as two-word
  // operands go through the kernel.
  const char* ops[] = {"+", "-", "*", "\\", "@", "=", "<>", "<", "<=", ">", ">="};
  // 65535 is the largest magnitude one 16-bit word holds. 65535+65535 = 131070 needs two, so
  // results that outgrow their operands are covered.
  int vals[] = {0, 1, -1, 7, -7, 65535, -65535, 12345};
  for (const char* op : ops)
    for (int a : vals)
      for (int b : vals) {
        if ((op[0] == '\\' || op[0] == '@') && b == 0) continue;
        // Without the parentheses a negative right operand would be a syntax error, as in 7*-7.
        std::string as = "(" + std::to_string(a) + ")", bs = "(" + std::to_string(b) + ")";
        // Adding 4294967296 and taking it off again leaves the value unchanged, so both lines must
        // print the same result and remainder.
        std::string big = "(65536*65536)";
        std::string fast = Run("print " + as + op + bs + ";res");
        std::string slow = Run("print (" + as + "+" + big + "-" + big + ")" + op + "(" + bs + "+" + big +
                               "-" + big + ");res");
        EXPECT_EQ(fast, slow) << a << op << b;
      }
}

// Numbers of different kinds compare by value, so 1//2=0.5 holds. A string against a number fails
// even for =, and #i can be tested for equality but not ordered. A string that is a prefix of
// another is the smaller one.
TEST_F(EvalTest, Relations) {
  Check({
      {"print 3=3.0", " 1 \n"},
      {"print 1//2=0.5", " 1 \n"},
      {"print 1//3=1", " 0 \n"},
      {"print 1//2=1", " 0 \n"},
      {"print 0 < 0.5; 0 > -0.5; 0 = 0.0", " 1  1  1 \n"},
      {"print \"abc\"<\"abd\"; \"ab\"<\"abc\"; \"\"<\"a\"", " 1  1  1 \n"},
      {"print \"b\">\"abc\"; \"ab\"=\"ab\"; \"ab\"<>\"ab\"", " 1  1  0 \n"},
      {"print \"a\"=1", Err(Msg::BadParameter)},
      {"print \"a\"<1", Err(Msg::BadParameter)},
      {"print #i<1", Err(Msg::BadParameter)},
      {"print #i=#i; #i=1", " 1  0 \n"},
      {"print 1//3<1//2; 3//2>1; -1//2<0", " 1  1  1 \n"},
      {"print 65536*65536 > 65535; -65536*65536 < -65535", " 1  1 \n"},
      {"print 3>=3; 3<=2; 3<>4", " 1  0  1 \n"},
  });
}

TEST_F(EvalTest, OperandForms) {
  Check({
      {"print 0x00ff; 0x0", " 255  0 \n"},
      {"print .5", " 0.5 \n"},
      {"print 1.", " 1.0 \n"},
      {"print 3#i; 0#i", " 0+3#i  0 \n"},
      {"print 0.5#i", " 0+0.5#i \n"},
      {"print #i", " 0+#i \n"},
      {"print #i*#i", "-1 \n"},
      {"print 2+5#i; 3-#i", " 2+5#i  3-#i \n"},
      {"print \"\"; \"abc\"", "abc\n"},
      {"print 2^100", " 1267650600228229401496703205376 \n"},
      {"print (((((1+2)))))", " 3 \n"},
      {"print res", " 0 \n"},
  });
}

// Output made before the error stays: "3)" prints its value first, while "1 2" fails before
// anything is shown.
TEST_F(EvalTest, MalformedExpressions) {
  Check({
      {"print 3+", Err(Msg::BadParameter)},  // the line end is below 0x80
      {"print 3+:", Err(Msg::Syntax)},
      {"print 3+,", Err(Msg::Syntax)},
      {"print (3", Err(Msg::Syntax)},
      {"print (3,4)", Err(Msg::Syntax)},
      {"print 3)", " 3 \n" + Err(Msg::Syntax)},
      {"print 1 2", Err(Msg::Syntax)},
      {"print &", Err(Msg::BadParameter)},
      {"print else", "\n" + Err(Msg::Syntax)},
  });
}

// 900 characters are accepted and 1200 are not. The second row depends on the b# left by the
// first.
TEST_F(EvalTest, StringLimits) {
  std::string s300(300, 'a');
  Run("a#=\"" + s300 + "\"");
  Check({
      {"b#=a#+a#+a#:print b#=a#+a#+a#", " 1 \n"},
      {"b#=b#+a#", Err(Msg::TooLarge)},
      {"b#=a#+1", Err(Msg::BadParameter)},
  });
}

}  // namespace
}  // namespace kx::coretest
