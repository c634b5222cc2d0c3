// Machine-code routines: `bload` and `call` with routines assembled here as
// bytes, the parameter block and argument table they rely on, the DOS and
// BIOS services, and faults that must end the `call` with a message.
#include <gtest/gtest.h>

#include <deque>
#include <string>

#include "core_harness.h"
#include "scratch_dir.h"
#include "base/errors.h"
#include "platform/cpu.h"
#include "platform/terminal.h"
#include "shell/machine.h"
#include "shell/services.h"

namespace kx {
namespace {

using coretest::Err;
using Bytes = std::string;

Bytes B(std::initializer_list<int> bytes) {
  Bytes s;
  for (int b : bytes) s += char(b);
  return s;
}
// les di, cs:[off]  (the far pointer of an argument table entry)
Bytes LesArg(int entry) { return B({0x2E, 0xC4, 0x3E, 0x80 + 4 * entry, 0x00}); }
// mov word es:[di + disp], value
Bytes MovEsDi(int disp, int value) {
  if (disp == 0) return B({0x26, 0xC7, 0x05, value & 0xFF, value >> 8});
  return B({0x26, 0xC7, 0x45, disp, value & 0xFF, value >> 8});
}
const Bytes kRetf = B({0xCB});

// z = x + y on the ShortValues of entries 0, 1 -> 2.
const Bytes kAdd = LesArg(0) + B({0x26, 0x8B, 0x05}) + LesArg(1) + B({0x26, 0x03, 0x05}) + LesArg(2) +
                   B({0x26, 0x89, 0x05}) + kRetf;
// inc word es:[di] on entry 0.
const Bytes kInc = LesArg(0) + B({0x26, 0xFF, 0x05}) + kRetf;
// The five words of the parameter block into entries 0..4.
Bytes ParamsRoutine() {
  Bytes s;
  for (int i = 0; i < 5; ++i) s += B({0x2E, 0xA1, 0x40 + 2 * i, 0x00}) + LesArg(i) + B({0x26, 0x89, 0x05});
  return s + kRetf;
}
// int 16h function 0, the key into entry 0.
const Bytes kReadKey = B({0xB4, 0x00, 0xCD, 0x16}) + LesArg(0) + B({0x26, 0x89, 0x05}) + kRetf;

class Keys : public coretest::Capture {
 public:
  int ReadKey() override {
    if (keys.empty()) return -1;
    const int k = keys.front();
    keys.pop_front();
    if (break_on_key) host.exec.break_request = true;
    return k;
  }
  int PollKey() override { return keys.empty() ? -2 : ReadKey(); }
  std::deque<int> keys;
  bool break_on_key = false;
};

class MachineTest : public coretest::CoreTest {
 protected:
  void SetUp() override {
    CoreTest::SetUp();
    services::InitSubsystems();
    platform::SetConsole(&keys_);
    scratch_.Enter("kx_machine_");
    ASSERT_TRUE(platform::CpuAvailable()) << "libx86emu.so.3 is needed (package libx86emu3)";
  }
  void TearDown() override {
    machine::step_budget = machine::kStepBudget;
    scratch_.Leave();
    CoreTest::TearDown();
  }
  // Runs a line and returns what it printed ("!n" for message n), from the keys console.
  std::string R(const std::string& line) {
    keys_.out.clear();
    std::string s = Run(line);
    return keys_.out + s;
  }
  std::string P() {
    keys_.out.clear();
    std::string s = RunProgram();
    return keys_.out + s;
  }
  static void Routine(const std::string& name, const Bytes& code) { testfs::WriteFile(name, code); }

  Keys keys_;
  testfs::ScratchDir scratch_;
};

TEST_F(MachineTest, AddsTwoIntegersThroughTheArgumentTable) {
  Routine("ADD.KXB", kAdd);
  EXPECT_EQ(R("x%=1200 : y%=34 : dim a%(300) : bload \"add\", a%(x%, y%, z%) : call a%() : print z%"), " 1234 \n");
  // New arguments replace the table; the routine stays.
  EXPECT_EQ(R("p%=5 : call a%(p%, p%, q%) : print q%; z%"), " 10  1234 \n");
  // An empty position keeps its entry from before.
  EXPECT_EQ(R("u%=1 : call a%(u%, , w%) : print w%"), " 6 \n");
  EXPECT_EQ(R("call a%(, y%) : print w%"), " 35 \n");
  EXPECT_EQ(R("print 1+1"), " 2 \n");
}

TEST_F(MachineTest, ArgumentsAddressEveryKindOfStorage) {
  // 7 into a short variable, the integer 65536 into a long and a full
  // variable and a long array element past 64 KB of its block, 9 into a
  // short array element.
  Bytes code = LesArg(0) + MovEsDi(0, 7);
  for (int e = 1; e <= 3; ++e) code += LesArg(e) + MovEsDi(0, 0x0002) + MovEsDi(2, 0) + MovEsDi(4, 1);
  code += LesArg(4) + MovEsDi(0, 9) + kRetf;
  Routine("set.kxb", code);
  EXPECT_EQ(R("dim a%(300), d%(5), e(200) : bload \"set\", a%(x%, b, c#, e(100), d%(3)) : call a%()"), "");
  EXPECT_EQ(R("print x%; b; c#; e(100); d%(3); e(99); d%(2)"), " 7  65536  65536  65536  9  0  0 \n");
}

TEST_F(MachineTest, ParameterBlockFollowsTheSettings) {
  Routine("PB.KXB", ParamsRoutine());
  R("word -100");
  EXPECT_EQ(R("point -6 : dim a%(300) : bload \"pb\", a%(w%, s%, c%, p%, k%) : call a%()"), "");
  EXPECT_EQ(R("print w%; s%; c%; p%; k%"), " 202  1088  256  6  9728 \n");
  // The word it names holds the CalcStack top when the routine runs.
  EXPECT_EQ(DSRd16(memmap::kCalcTopWord), memmap::kRemainderCell);
}

TEST_F(MachineTest, DosAndBiosOutputReachTheScreen) {
  // ds = cs; int 21h 09h "Hi$"; 02h '!'; int 10h 0Eh '?'
  const Bytes code = B({0x0E, 0x1F, 0xBA, 0x15, 0x01, 0xB4, 0x09, 0xCD, 0x21, 0xB2, 0x21, 0xB4, 0x02, 0xCD,
                        0x21, 0xB8, 0x3F, 0x0E, 0xCD, 0x10}) + kRetf + "Hi$";
  Routine("HI.KXB", code);
  EXPECT_EQ(R("dim a%(300) : bload \"hi\", a%() : call a%() : print : print 1+1"), "Hi!?\n 2 \n");
}

TEST_F(MachineTest, KeyboardServiceReadsTheConsole) {
  Routine("KEY.KXB", kReadKey);
  keys_.keys = {'A', platform::kTerminalF1 + 1};
  EXPECT_EQ(R("dim a%(300) : bload \"key\", a%(k%) : call a%() : print k%"), " 65 \n");
  EXPECT_EQ(R("call a%() : print hex(k%)"), "3C00\n");  // F2: scan code, character 0
  // The end of input while a routine waits for a key leaves the interpreter.
  EXPECT_THROW(Run("call a%()"), KxExit);
}

TEST_F(MachineTest, FaultsEndTheCallWithAMessage) {
  machine::step_budget = 200000;
  const struct {
    const char* what;
    Bytes code;
    Msg msg;
  } cases[] = {
      {"invalid opcode", B({0x0F, 0x0B}), Msg::BadProgram},
      {"runaway loop", B({0xEB, 0xFE}), Msg::BadProgram},
      {"hlt", B({0xF4}), Msg::BadProgram},
      {"protected mode", B({0x0F, 0x20, 0xC0, 0x0C, 0x01, 0x0F, 0x22, 0xC0, 0xCB}), Msg::BadProgram},
      {"division by zero", B({0x31, 0xC9, 0xF7, 0xF1, 0xCB}), Msg::DivByZero},
      {"aam 0", B({0xD4, 0x00, 0xCB}), Msg::DivByZero},
      // dx:ax = 8000:0000 and edx:eax = 80000000:0, divided by -1
      {"idiv overflow", B({0xBA, 0x00, 0x80, 0x31, 0xC0, 0xBB, 0xFF, 0xFF, 0xF7, 0xFB, 0xCB}), Msg::DivByZero},
      {"32-bit idiv overflow", B({0x66, 0xBA, 0, 0, 0, 0x80, 0x66, 0x31, 0xC0, 0x66, 0xBB, 0xFF, 0xFF, 0xFF, 0xFF,
                                  0x66, 0xF7, 0xFB, 0xCB}), Msg::DivByZero},
      {"DOS exit", B({0xB4, 0x4C, 0xCD, 0x21, 0xCB}), Msg::CannotDo},
      {"no such interrupt", B({0xCD, 0x80, 0xCB}), Msg::CannotDo},
      // mov ecx, -1 : xor esi, esi : a32 rep lodsb: one instruction, 2^32 times
      {"endless string repetition",
       B({0x66, 0xB9, 0xFF, 0xFF, 0xFF, 0xFF, 0x66, 0x31, 0xF6, 0x67, 0xF3, 0xAC, 0xCB}), Msg::BadProgram},
  };
  R("dim a%(300)");
  for (const auto& c : cases) {
    Routine("F.KXB", c.code);
    EXPECT_EQ(R("bload \"f\", a%() : call a%() : print \"not reached\""), Err(c.msg)) << c.what;
    EXPECT_EQ(R("print 1+1"), " 2 \n") << c.what;
  }
  // A repetition within the budget runs: mov cx, 256 : rep lodsb.
  Routine("F.KXB", B({0xB9, 0x00, 0x01, 0xF3, 0xAC, 0xCB}));
  EXPECT_EQ(R("bload \"f\", a%() : call a%() : print \"back\""), "back\n");
  // In a program the message names the line of the `call`.
  Routine("F.KXB", B({0x0F, 0x0B}));
  Line("10 dim a%(300) : bload \"f\", a%()");
  Line("20 call a%()");
  EXPECT_EQ(P(), Err(Msg::BadProgram) + " in 20");
}

TEST_F(MachineTest, ProgramContinuesBehindTheCall) {
  Routine("INC.KXB", kInc);
  Line("10 dim a%(300) : bload \"inc\", a%(c%)");
  Line("20 for i = 1 to 5 : call a%() : next");
  Line("30 print c%; : if c% = 5 then call a%() : print c%");
  EXPECT_EQ(P(), " 5  6 \n");
}

TEST_F(MachineTest, BreakKeyStopsALongRoutine) {
  Routine("SPIN.KXB", B({0xB4, 0x00, 0xCD, 0x16, 0xEB, 0xFE}));
  keys_.keys = {'k'};
  keys_.break_on_key = true;
  const std::string out = R("dim a%(300) : bload \"spin\", a%() : call a%() : print \"not reached\"");
  EXPECT_NE(out.find("Break"), std::string::npos) << out;
  EXPECT_EQ(out.find("not reached"), std::string::npos) << out;
  EXPECT_FALSE(host.exec.break_request);
}

TEST_F(MachineTest, UsableSizeOfTheArray) {
  Routine("R.KXB", kRetf);
  // 32 + 2 * 100 bytes leave nothing behind the 256 in front of the code.
  EXPECT_EQ(R("dim a%(100) : bload \"r\", a%()"), Err(Msg::ArrayTooSmall));
  EXPECT_EQ(R("dim b%(112) : bload \"r\", b%()"), Err(Msg::ArrayTooSmall));
  // b1 = 200: 176 bytes; a routine of exactly that size is refused.
  Routine("R176.KXB", Bytes(175, char(0x90)) + kRetf);
  Routine("R175.KXB", Bytes(174, char(0x90)) + kRetf);
  EXPECT_EQ(R("dim c%(200) : bload \"r176\", c%()"), Err(Msg::ArrayTooSmall));
  EXPECT_EQ(R("bload \"r175\", c%() : call c%() : print \"ran\""), "ran\n");
  // The block counts at most 65,024 bytes.
  Routine("BIG.KXB", Bytes(64766, char(0x90)) + kRetf);
  Routine("HUGE.KXB", Bytes(64767, char(0x90)) + kRetf);
  EXPECT_EQ(R("dim d%(40000) : bload \"huge\", d%()"), Err(Msg::ArrayTooSmall));
  EXPECT_EQ(R("bload \"big\", d%() : call d%() : print \"ran\""), "ran\n");
}

TEST_F(MachineTest, RefusedBloadLeavesTheArray) {
  Routine("ADD.KXB", kAdd);
  Routine("LONG.KXB", Bytes(400, char(0x90)));
  EXPECT_EQ(R("x%=2 : y%=3 : dim a%(300) : bload \"add\", a%(x%, y%, z%)"), "");
  EXPECT_EQ(R("bload \"long\", a%(y%, y%, y%)"), Err(Msg::ArrayTooSmall));
  EXPECT_EQ(R("bload \"add\", a%(y%, 1)"), Err(Msg::Syntax));
  EXPECT_EQ(R("call a%() : print z%"), " 5 \n");
}

TEST_F(MachineTest, RefusalsAndTheirMessages) {
  Routine("ADD.KXB", kAdd);
  R("dim a%(300), s%(10), f(300)");
  const struct {
    const char* line;
    Msg msg;
  } cases[] = {
      {"bload \"none\", a%()", Msg::CannotOpen},
      {"bload \"\", a%()", Msg::CannotOpen},
      {"bload", Msg::CannotOpen},
      {"bload \"add\" a%()", Msg::Syntax},
      {"bload \"add\"", Msg::Syntax},
      {"bload \"add\", f()", Msg::Syntax},
      {"bload \"add\", x%", Msg::Syntax},
      {"bload \"add\", u%()", Msg::Undefined},
      {"bload 12, a%()", Msg::BadParameter},
      {"call", Msg::Syntax},
      {"call f()", Msg::Syntax},
      {"call u%()", Msg::Undefined},
      // Arrays that hold no routine.
      {"call a%()", Msg::UndefinedRoutine},
      {"call s%()", Msg::UndefinedRoutine},
      {"bload \"add\", a%(x%, 1)", Msg::Syntax},
      {"bload \"add\", a%(x%, a%())", Msg::Syntax},
      {"bload \"add\", a%(x% y%)", Msg::Syntax},
      {"bload \"add\", a%(x%) y%", Msg::Syntax},
      {"bload \"add\", a%(a%(400))", Msg::BadSubscript},
  };
  for (const auto& c : cases) EXPECT_EQ(R(c.line), Err(c.msg)) << c.line;
  // 32 positions fit in front of the code.
  std::string args = "bload \"add\", a%(";
  for (int i = 0; i < 31; ++i) args += ",";
  EXPECT_EQ(R(args + "x%)"), "");
  EXPECT_EQ(R(args + ",x%)"), Err(Msg::BadParameter));
}

TEST_F(MachineTest, WordChangedSinceBload) {
  Routine("ADD.KXB", kAdd);
  R("word -100");
  EXPECT_EQ(R("dim a%(300) : bload \"add\", a%(x%, y%, z%) : call a%() : print \"ok\""), "ok\n");
  // `word` erases the arrays; the array declared again holds no routine.
  R("word -200");
  EXPECT_EQ(R("dim a%(300) : call a%()"), Err(Msg::UndefinedRoutine));
}

}  // namespace
}  // namespace kx
