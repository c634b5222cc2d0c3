// The dispatcher: fetch and line start steps, comment runs with their
// SkipLinks, the break request, and the limits of the three control stacks.
#include "core_harness.h"

#include "exec/stacks.h"
#include "text/position.h"
#include "text/tokens.h"

namespace kx::coretest {
namespace {

// Checks the statement executor at three levels. Direct lines go through Run and stored programs
// through Line and RunProgram, with output and error text compared as one string. Where the stop
// state or a link matters, a test sets g.exec.pp itself, calls ExecuteFrom and catches the
// KxToLoop that ends a run. The stack tests push and pop without any program and call
// ResetRunState between cases, since the levels live in shared state.
class ExecTest : public CoreTest {};

TEST_F(ExecTest, SeparatorsAndNonStatements) {
  EXPECT_EQ(Run("::print 1::endif:**:nop:"), " 1 \n");
  EXPECT_EQ(Run("to"), Err(Msg::Syntax));
  EXPECT_EQ(Run("local a"), Err(Msg::Syntax));
  // Output printed before the error stays in front of the message.
  EXPECT_EQ(Run("print 1:step"), " 1 \n" + Err(Msg::Syntax));
  EXPECT_EQ(Run("(3)"), Err(Msg::Syntax));
  EXPECT_EQ(Run("\"x\""), Err(Msg::Syntax));
  EXPECT_EQ(Run("rem print 1"), "");
  EXPECT_EQ(Run("print 2:' print 1"), " 2 \n");
}

TEST_F(ExecTest, ProgramRunsToItsEnd) {
  Line("10 print 1;");
  Line("20 print 2");
  EXPECT_EQ(RunProgram(), " 1  2 \n");
  Line("15 a%=1.5");
  EXPECT_EQ(RunProgram(), " 1 " + Err(Msg::ShortFraction) + " in 15");
}

TEST_F(ExecTest, CommentRunIsOneJump) {
  Line("10 rem a");
  Line("20 ' b");
  Line("30 *lab rem c");
  Line("40 print 4");
  EXPECT_EQ(RunProgram(), " 4 \n");
  // Line 10's link points at the end of line 30.
  uint16_t line10 = memmap::kTextArea;
  uint16_t line20 = DSRd16(line10);
  uint16_t line30 = DSRd16(line20);
  uint16_t line40 = DSRd16(line30);
  EXPECT_EQ(DSRd16(uint16_t(line10 + 6)), uint16_t(line40 - 1));
  EXPECT_TRUE(g.text.links_cached);
  // Entering the run at line 20 uses line 20's own link.
  g.exec.pp = uint16_t(line20 + 5);
  cap.out.clear();
  try {
    exec::ExecuteFrom(g.exec.pp);
  } catch (const KxToLoop&) {
  }
  EXPECT_EQ(cap.out, " 4 \n");
  EXPECT_EQ(DSRd16(uint16_t(line20 + 6)), uint16_t(line40 - 1));
}

TEST_F(ExecTest, CommentRunToTheEndOfText) {
  Line("10 print 1");
  Line("20 rem x");
  Line("30 rem y");
  EXPECT_EQ(RunProgram(), " 1 \n");
}

TEST_F(ExecTest, BreakRequestAtNextFetch) {
  Line("10 print 1");
  Line("20 print 2");
  host.exec.break_request = true;  // posted before the run: honoured at the first fetch
  cap.out.clear();
  vars::BindProgram();
  g.exec.pp = memmap::kTextArea + 5;
  bool unwound = false;
  try {
    exec::ExecuteFrom(g.exec.pp);
  } catch (const KxToLoop& t) {
    unwound = !t.prompt;
  }
  EXPECT_TRUE(unwound);
  EXPECT_EQ(cap.out, "Break in 10\n");
  EXPECT_TRUE(g.exec.stop_valid);
  // The stop position is still the first statement, which shows that nothing ran before the break.
  EXPECT_EQ(g.exec.stop_pp, memmap::kTextArea + 5);
  EXPECT_FALSE(host.exec.break_request);
  EXPECT_EQ(g.text.current_line, 10);
}

TEST_F(ExecTest, BreakInDirectModeHasNoLineAndStopZeroIgnoresIt) {
  host.exec.break_request = true;
  EXPECT_EQ(Run("print 1"), "Break\n");
  g.exec.break_enabled = false;
  host.exec.break_request = true;
  EXPECT_EQ(Run("print 1"), " 1 \n");
  // An ignored request is still consumed, so it cannot fire later.
  EXPECT_FALSE(host.exec.break_request);
}

TEST_F(ExecTest, LineOfPosition) {
  Line("10 print 1");
  Line("200 print 2");
  uint16_t second = DSRd16(memmap::kTextArea);
  EXPECT_EQ(text::LineOfPosition(memmap::kTextArea + 6), 10);
  EXPECT_EQ(text::LineOfPosition(uint16_t(second + 5)), 200);
  // The last byte of a line still belongs to it, not to the line that follows.
  EXPECT_EQ(text::LineOfPosition(uint16_t(second - 1)), 10);
}

TEST_F(ExecTest, StepItemSkipsOperands) {
  Line("10 if a then print \"x:y\";b%(1),0x1234:else ' z");
  uint16_t pos = memmap::kTextArea + 5;
  std::vector<uint8_t> firsts;
  while (*DS(pos) != 0x0D) {
    firsts.push_back(*DS(pos));
    pos = text::StepItem(pos);
  }
  // if, A, then, print, "x:y", ;, B%(, 1, ), ",", 0x, else, ' : the bytes
  // inside the string, the name and the literals are never seen as tokens.
  std::vector<uint8_t> want = {0x8D, 0x83, 0x8E, 0x99, 0x22, 0xC1, 0x82, 0xF1, ')', 0xC2, 0xBB, 0xF2 /*never*/};
  ASSERT_GE(firsts.size(), 11u);
  EXPECT_EQ(std::vector<uint8_t>(firsts.begin(), firsts.begin() + 10),
            std::vector<uint8_t>(want.begin(), want.begin() + 10));
  // The closing comment is one item: stepping over it lands on the 0x0D that ends the loop.
  EXPECT_EQ(firsts.back(), 0x98);
}

TEST_F(ExecTest, ForAndCallStackLimits) {
  for (int i = 0; i < kForFrames; ++i) exec::PushFor();
  EXPECT_THROW(
      {
        try {
          exec::PushFor();
        } catch (const KxError& e) {
          EXPECT_EQ(e.msg, Msg::ControlStructure);
          // Rethrown so that EXPECT_THROW still sees the exception after the message has been
          // checked.
          throw;
        }
      },
      KxError);
  for (int i = 0; i < kCallFrames; ++i) exec::PushCall();
  try {
    exec::PushCall();
    ADD_FAILURE();
  } catch (const KxError& e) {
    EXPECT_EQ(e.msg, Msg::ControlStructure);
  }
  exec::ResetRunState();
  EXPECT_EQ(exec::ForDepth(), 0);
  EXPECT_EQ(exec::CallDepth(), 0);
  try {
    exec::PopCall();
    ADD_FAILURE();
  } catch (const KxError& e) {
    EXPECT_EQ(e.msg, Msg::NoGosub);
  }
}

// Takes a plain function pointer, so the lambdas passed in cannot capture and must build their
// data inside. Unknown means that nothing was raised.
Msg Raised(void (*fn)()) {
  try {
    fn();
  } catch (const KxError& e) {
    return e.msg;
  }
  return Msg::Unknown;
}

TEST_F(ExecTest, SaveStack) {
  exec::SavePushRaw(0);  // FrameMark
  exec::SavePushTagged(0);
  exec::SavePushTagged(0x1234);
  const Word v[] = {0x8002, 0x1111, 0x2222};
  exec::SavePushValue(v);
  // In words: the raw mark takes 1, a tagged zero 1, a tagged nonzero word 2, and the value 3, its
  // header plus two words.
  EXPECT_EQ(exec::SaveLevel(), 1 + 1 + 2 + 3);
  Word out[4] = {};
  exec::SavePopValue(out);
  EXPECT_EQ(out[0], 0x8002);
  EXPECT_EQ(out[1], 0x1111);
  EXPECT_EQ(out[2], 0x2222);
  EXPECT_EQ(exec::SavePopTagged(), 0x1234);
  EXPECT_EQ(exec::SavePopTagged(), 0);
  EXPECT_EQ(exec::SavePopRaw(), 0);
  EXPECT_EQ(Raised([] { exec::SavePopRaw(); }), Msg::StackEmpty);
  exec::SavePushRaw(7);
  // A raw 7 is no valid tagged entry, so the pop reports a broken stack instead of returning it.
  EXPECT_EQ(Raised([] { exec::SavePopTagged(); }), Msg::StackBroken);
  // 8191 usable words: a tagged word needs two.
  exec::ResetRunState();
  for (int i = 0; i < 4095; ++i) exec::SavePushTagged(5);
  exec::SavePushRaw(0);
  EXPECT_EQ(exec::SaveLevel(), 8191);
  EXPECT_EQ(Raised([] { exec::SavePushRaw(0); }), Msg::StackFull);
  exec::ResetRunState();
  for (int i = 0; i < 4095; ++i) exec::SavePushTagged(5);
  // 4095 pushes fill 8190 words; the one word left cannot hold a two-word entry.
  EXPECT_EQ(Raised([] { exec::SavePushTagged(5); }), Msg::StackFull);
  exec::ResetRunState();
  Word big[kSlotWords] = {};
  big[0] = 540;
  // Each value takes 541 words with its header, so 15 take 8115 and the 76 left are too few for
  // another.
  for (int i = 0; i < 15; ++i) exec::SavePushValue(big);
  EXPECT_EQ(Raised([] {
              Word b[kSlotWords] = {};
              b[0] = 540;
              exec::SavePushValue(b);
            }),
            Msg::StackFull);
}

TEST_F(ExecTest, CalcStackFull) {
  // 50 slots with an empty program: nesting 50 pending operands overflows.
  std::string e = "print ";
  for (int i = 0; i < 60; ++i) e += "1+(";
  e += "1";
  for (int i = 0; i < 60; ++i) e += ")";
  EXPECT_EQ(Run(e), Err(Msg::CalcStackFull));
  // The error must leave no pending operands behind for the next statement.
  EXPECT_TRUE(calc::Empty());
}

}  // namespace
}  // namespace kx::coretest
