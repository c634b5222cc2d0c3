// Loops, labels and routines run through the dispatcher: iteration counts
// against an exact oracle, the LabelTable limits, the stack bounds.
#include <string>

#include "core_harness.h"
#include "shell/dispatch_tables.h"
#include "exec/flow.h"

namespace kx::coretest {
namespace {

class FlowTest : public CoreTest {
 protected:
  void SetUp() override {
    CoreTest::SetUp();
    shell::WireDispatchTables();
    exec::RegisterFlow();
    exec::TraceOff();
    g.text.labels_valid = false;
  }
  std::string Program(std::initializer_list<const char*> lines) {
    for (const char* l : lines) Line(l);
    exec::BuildLabelTable();
    return RunProgram();
  }
};

std::string Dec(__int128 v) {
  if (v == 0) return "0";
  bool neg = v < 0;
  unsigned __int128 m = neg ? -(unsigned __int128)v : v;
  std::string s;
  while (m) {
    s.insert(s.begin(), char('0' + int(m % 10)));
    m /= 10;
  }
  return neg ? "-" + s : s;
}

// The printed form of an integer (sign column, trailing blank).
std::string Printed(__int128 v) { return (v < 0 ? "" : " ") + Dec(v) + " "; }

// Iterations run and the variable afterwards, by the counting rule:
// d = a - b; zero runs when d and the step have the same sign.
TEST_F(FlowTest, ForIterationCountsMatchTheCountingRule) {
  const __int128 big = (__int128)1 << 40;
  struct Case { __int128 a, b; int s; };
  const Case cases[] = {
      {1, 3, 1},    {3, 1, 1},      {1, 1, 1},        {10, 1, -3},      {1, 10, 4},
      {-5, 5, 5},   {5, -5, -5},    {0, 0, -7},       {-2, -9, -2},     {7, 8, 32767},
      {big, big + 5, 2}, {big + 5, big, -1}, {-big, -big + 3, 1}, {big, big - 1, 1},
      {65535, 65537, 1}, {65537, 65535, -1}, {-1, 1, 1}, {1, -1, -1},
  };
  for (const Case& c : cases) {
    __int128 d = c.a - c.b;
    __int128 count = d == 0 ? 1 : ((d < 0) == (c.s < 0) ? 0 : (d < 0 ? -d : d) / std::abs(c.s) + 1);
    __int128 final = count ? c.a + count * c.s : c.a;
    Line(("10 C=0:for I=" + Dec(c.a) + " to " + Dec(c.b) + " step " + std::to_string(c.s) +
          ":C=C+1:next:print C;I").c_str());
    EXPECT_EQ(RunProgram(), Printed(count) + Printed(final) + "\n")
        << Dec(c.a) << " to " << Dec(c.b) << " step " << c.s;
  }
}

TEST_F(FlowTest, ForCountLimits) {
  const struct { const char* line; std::string want; } cases[] = {
      // a count of 2^32 - 1 fits; one more does not
      {"10 for I=0 to 4294967294:cancel for:print \"ok\"", "ok\n"},
      {"10 for I=0 to 4294967295:cancel for", Err(Msg::TooLarge) + " in 10"},
      {"10 for I=0 to 2^33 step 3:cancel for:print \"ok\"", "ok\n"},
      {"10 for I=0 to 2^33 step 2", Err(Msg::TooLarge) + " in 10"},
      {"10 for I=0 to 2^48 step 32767:cancel for", Err(Msg::TooLarge) + " in 10"},
      {"10 for I=0 to 2^40", Err(Msg::TooLarge) + " in 10"},
      {"10 for I%=32767 to 32767:next", Err(Msg::TooLarge) + " in 10"},
      {"10 for I%=-32767 to -32767 step -1:next", Err(Msg::TooLarge) + " in 10"},
  };
  for (const auto& c : cases) {
    Line(c.line);
    EXPECT_EQ(RunProgram(), c.want) << c.line;
  }
}

TEST_F(FlowTest, LabelTableHoldsOneHundredLabels) {
  for (int i = 0; i < 100; ++i) Line(("" + std::to_string(10 + i) + " *L" + std::to_string(i) + ":nop").c_str());
  exec::BuildLabelTable();
  EXPECT_TRUE(g.text.labels_valid);
  Line("200 *ONEMORE");
  try {
    exec::BuildLabelTable();
    ADD_FAILURE() << "101st label accepted";
  } catch (const KxError& e) {
    EXPECT_EQ(e.msg, Msg::TooManyLabels);
  }
}

TEST_F(FlowTest, LabelNamesAndTheirLookup) {
  const struct { std::initializer_list<const char*> prog; std::string want; } cases[] = {
      {{"10 *abc:print 1", "20 *ABC:print 2"}, Err(Msg::DuplicateLabel)},
      {{"10 *aBc:print 1", "20 *Abc:print 2"}, "!44"},
      // 23 bytes are significant: these two are the same label
      {{"10 *abcdefghijklmnopqrstuvwXYZ", "20 *abcdefghijklmnopqrstuvwQQ"}, Err(Msg::DuplicateLabel)},
      {{"10 goto *abcdefghijklmnopqrstuvwANY", "20 *abcdefghijklmnopqrstuvw:print \"cut\""}, "cut\n"},
      {{"10 gosub *b:gosub *aa:gosub *a:end", "20 *aa:print 2:return", "30 *a:print 1:return",
        "40 *b:print 3:return"}, " 3 \n 2 \n 1 \n"},
      {{"10 def fn sq(x)=x*x", "20 print fn sq(12)"}, " 144 \n"},
  };
  for (const auto& c : cases) {
    text::ClearProgram();
    vars::ClearAll();
    std::string got;
    try {
      got = Program(c.prog);
    } catch (const KxError& e) {
      got = Err(e.msg);
    }
    EXPECT_EQ(got, c.want);
  }
}

TEST_F(FlowTest, StacksAreBoundedWithoutHostRecursion) {
  const struct { std::initializer_list<const char*> prog; std::string want; } cases[] = {
      // loops left by goto cost nothing except `for`
      {{"10 N=N+1:if N>5000 then print N:end", "20 while 1:repeat:loop:goto 10:endloop:until 0:wend"}, " 5001 \n"},
      {{"10 N=N+1:for I=1 to 2:goto 10"}, Err(Msg::ControlStructure) + " in 10"},
      {{"10 N=N+1:for I=1 to 2:cancel for:if N<5000 then 10", "20 print N"}, " 5000 \n"},
      {{"10 gosub 10"}, Err(Msg::ControlStructure) + " in 10"},
      {{"10 print fn *F(1)", "20 *F(N):return(fn *F(N+1))"}, Err(Msg::ControlStructure) + " in 20"},
      {{"10 print fn *F(fn *F(fn *F(fn *F(1)))):end", "20 *F(N):return(N+1)"}, " 5 \n"},
      {{"10 S=\"eval(S)\":eval(S)"}, Err(Msg::CalcStackFull)},
  };
  for (const auto& c : cases) {
    text::ClearProgram();
    vars::ClearAll();
    std::string got = Program(c.prog);
    if (got.rfind(Err(Msg::CalcStackFull), 0) == 0) got = Err(Msg::CalcStackFull);
    EXPECT_EQ(got, c.want) << *c.prog.begin();
  }
}

// Locals of long values fill the 16 KB SaveStack before 50 calls do.
TEST_F(FlowTest, SaveStackOverflowIsReported) {
  EXPECT_EQ(Program({"10 A=2^8000:gosub *R", "20 *R", "30 local B=A, C=A", "40 gosub *R"}),
            Err(Msg::StackFull) + " in 30");
}

// Parameters and locals of every class get the caller's values back at
// `return`, from values of one word to the 540 words of a full variable.
TEST_F(FlowTest, ParametersAndLocalsAreRestored) {
  const struct { std::initializer_list<const char*> prog; std::string want; } cases[] = {
      {{"10 A=7:B=-3:gosub *R(1,2):print A;B:end", "20 *R(A,B):A=A*B:return"}, " 7 -3 \n"},
      {{"10 A=2^8000+1:gosub *R(A+A):print A@1000:end", "20 *R(A):A=-A:return"}, " 377 \n"},
      {{"10 A#=-2^8620:print fn *F(A#)+A#;A#@999:end", "20 *F(A#)", "30 local B=A#", "40 = -B"},
       " 0  398 \n"},
      {{"10 I%=5:gosub *R(-7):print I%:end", "20 *R(I%):print I%;:return"}, "-7  5 \n"},
      {{"10 A=1:print fn *F(3);A:end", "20 *F(A):if A=0 then return(0) else return(A+fn *F(A-1))"},
       " 6  1 \n"},
      {{"10 S=\"ab\":gosub *R(S+S):print S:end", "20 *R(S):print S;\" \";:S=1//3:return"}, "abab ab\n"},
  };
  for (const auto& c : cases) {
    text::ClearProgram();
    vars::ClearAll();
    EXPECT_EQ(Program(c.prog), c.want) << *c.prog.begin();
  }
}

// A parameter whose ValueSlotWord was damaged (poke) would put its value
// past the end of memory: the call is refused instead of reading there.
TEST_F(FlowTest, DamagedParameterSlotIsRefused) {
  Line("20 *R(X):return");
  exec::BuildLabelTable();
  ASSERT_EQ(Run("X=5:gosub *R(1):print X"), " 5 \n");
  uint16_t entry = 0;
  for (int i = 0; i < 180; ++i)
    if (vars::EntryKind(vars::EntryOffset(i)) == 0x83) entry = vars::EntryOffset(i);
  ASSERT_NE(entry, 0);
  vars::SetSlotWord(entry, 0xFFFF);
  EXPECT_EQ(Run("gosub *R(1)"), Err(Msg::Unknown));
}

}  // namespace
}  // namespace kx::coretest
