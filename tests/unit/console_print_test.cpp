// print and lprint: the text of every kind of value, using(, tab(, print =,
// and the screen statements.
#include "core_harness.h"

#include <cstdio>
#include <fstream>
#include <sstream>

#include "console/print.h"
#include "platform/printer.h"

namespace kx::coretest {
namespace {

// The expected text is compared exactly with what Run returns, so a refused line ends in "!" and
// the message number, behind whatever was printed before it.
struct Case {
  const char* line;
  std::string out;
};

class PrintTest : public CoreTest {
 protected:
  // The cases run in order on one interpreter. Run empties the capture before each line, but
  // cursor, window and routing carry over to the next case.
  void Check(const std::vector<Case>& cases) {
    for (const auto& c : cases) EXPECT_EQ(Run(c.line), c.out) << c.line;
  }
};

// A number prints with a sign column in front and a blank behind, while strings print bare. A
// comma moves to the next multiple of 8, so "A","B" puts seven blanks between the letters.
TEST_F(PrintTest, ValueForms) {
  Check({
      {"print 5", " 5 \n"},
      {"print -5", "-5 \n"},
      {"print 5;", " 5 "},
      {"print \"A\";\"B\"", "AB\n"},
      {"print \"A\",\"B\"", "A       B\n"},
      {"print", "\n"},
      {"print else", "\n" + Err(Msg::Syntax)},
      {"print 1//3; -1//3", " 1//3 -1//3 \n"},
      {"print #i; 3-#i; 2+5#i; 1-2#i", " 0+#i  3-#i  2+5#i  1-2#i \n"},
      {"print pack(1,\"a\")", Err(Msg::Syntax)},  // pack( belongs to the string functions, not linked into this harness
      {"print 10^20", " 100000000000000000000 \n"},
      {"print 2/3", " 0.6666666666666666666 \n"},
      {"print 0.1; 3.0", " 0.1  3.0 \n"},
      {"print ,1", "         1 \n"},
      {"print 1;;2", " 1  2 \n"},
  });
}

TEST_F(PrintTest, PackedAndPolynomialForms) {
  // Built by hand until the packed and polynomial functions are registered.
  Word packed[] = {0x0406, 2, 0x0001, 1, 0x8801, 0x0061};
  // WriteValue goes through the output routing, so the text lands in the capture. Without Run
  // nothing empties it, hence the clear before the second value.
  print::WriteValue(packed);
  EXPECT_EQ(cap.out, "( 1 ,a)");
  cap.out.clear();
  Word empty[] = {0x0401, 0};
  print::WriteValue(empty);
  EXPECT_EQ(cap.out, "()");
  // 3X^2 + X + 2 modulo 5
  Word pm[] = {0x1804, 5, 2, 1, 3};
  // Coefficients are stored from the constant term up: behind the modulus 5, the words 2, 1, 3
  // mean 2 + X + 3*X^2. PolyText returns its text and leaves the capture alone.
  EXPECT_EQ(print::PolyText(pm), " 3*X^2 + X + 2");
  // -X^2 + (1//2)*X - 3
  Word poly[] = {0x0C0B, 3, 0x8001, 3, 0x1004, 0x0001, 1, 0x0001, 2, 0x8001, 1};
  EXPECT_EQ(print::PolyText(poly), " -X^2 + (1//2)*X - 3");
  Check({{"print _", " X \n"}});
}

// The first argument counts the columns before the point, the sign included: using(5,2) gives 5 +
// 1 + 2 = 8 characters. Under using(2,1), 9.96 rounds to 10.0, whose two digits leave no column
// for the sign.
TEST_F(PrintTest, Using) {
  Check({
      {"print using(5,2), 3.14159", "    3.14\n"},
      {"print using(3,1), 1.25", "  1.3\n"},
      {"print using(3), 99999", " ?-\n"},
      {"print using(3,0), 2.5", "  2\n"},
      {"print using(3,2), -1.5", " -1.50\n"},
      {"print using(,3), 7", " 7.000\n"},
      {"print using(4,1), 9.96", "  10.0\n"},
      {"print using(3,1), 9.96", " 10.0\n"},
      {"print using(2,1), 9.96", " ?.-\n"},  // the carry overflows into the ? form
      {"print using(6), 12;34", "    12    34\n"},
      {"print using(1), 5", " 5\n"},
      {"print using(5,2) 3", Err(Msg::Syntax)},
      {"print using(2721), 3", Err(Msg::BadParameter)},
      {"print using(2000,721), 3", Err(Msg::BadParameter)},
      {"print using(-1), 3", Err(Msg::BadParameter)},
      {"print using(5), 1:print 2", "    1\n 2 \n"},  // using ends with its statement
  });
}

// A positive tab( pads up to that column, three blanks from column 2 to 5, and does nothing once
// the column is passed.
TEST_F(PrintTest, Tab) {
  Check({
      {"print \"ab\";tab(5);\"c\"", "ab   c\n"},
      {"print \"abcdef\";tab(3);\"c\"", "abcdefc\n"},
      {"print tab(-4);\"x\"", "    x\n"},
      {"print tab(80)", Err(Msg::BadParameter)},
      {"print tab(1.5)", Err(Msg::BadParameter)},
  });
}

TEST_F(PrintTest, LocateAndScreenStatements) {
  // Values beyond the screen are clamped to the last column and the last window row, whereas
  // negative or fractional ones are refused.
  Run("locate 100,100");
  EXPECT_EQ(screen::X(), 79);
  EXPECT_EQ(screen::Y(), g.con.win_end - 1);
  Run("locate 3,2");
  EXPECT_EQ(screen::X(), 3);
  EXPECT_EQ(screen::Y(), 2);
  // An omitted column keeps the current one.
  Run("locate ,5");
  EXPECT_EQ(screen::X(), 3);
  EXPECT_EQ(screen::Y(), 5);
  Check({
      {"locate -1", Err(Msg::BadParameter)},
      {"locate 1.5", Err(Msg::BadParameter)},
      {"cls 4", Err(Msg::BadParameter)},
      {"width 80,25:width:width ,25", ""},
  });
  Run("cls");
  EXPECT_EQ(screen::X(), 0);
  EXPECT_EQ(screen::Y(), g.con.win_top);
  // Only the low byte reaches the attribute: 0x147 becomes 0x47.
  Run("color 0x147");
  EXPECT_EQ(g.con.attr, 0x47);
  Run("color");
  EXPECT_EQ(g.con.attr, 7);
}

TEST_F(PrintTest, Console) {
  EXPECT_EQ(Run("console 0,4"), Err(Msg::BadParameter));
  EXPECT_EQ(g.con.win_top, 0);
  EXPECT_EQ(g.con.win_end, 24);
  EXPECT_TRUE(g.con.labels_on);
  // The second argument is a number of rows and win_end is exclusive: 5 + 10 = 15.
  EXPECT_EQ(Run("console 5,10,0"), "");
  EXPECT_EQ(g.con.win_top, 5);
  EXPECT_EQ(g.con.win_end, 15);
  EXPECT_FALSE(g.con.labels_on);
  EXPECT_GE(screen::Y(), 5);
  EXPECT_EQ(Run("console *,*,1"), "");
  EXPECT_EQ(g.con.win_top, 0);
  EXPECT_EQ(g.con.win_end, 24);  // the label line takes the last row
  // An omitted top keeps the 3 set just before, so six rows end at 9.
  EXPECT_EQ(Run("console 3:console ,6"), "");
  EXPECT_EQ(g.con.win_top, 3);
  EXPECT_EQ(g.con.win_end, 9);
  EXPECT_EQ(Run("console 21"), Err(Msg::BadParameter));
  // An argument that fails to evaluate restores the full window too.
  struct Bad {
    const char* line;
    Msg msg;
  };
  for (const Bad& b : {Bad{"console 0,5,", Msg::BadParameter}, Bad{"console 2,1/0", Msg::DivByZero},
                       Bad{"console 3,5,*", Msg::Syntax}}) {
    // Narrowing the window first makes the checks below prove a restore; otherwise the full window
    // could be left over from the previous round.
    EXPECT_EQ(Run("console 3,6"), "");
    EXPECT_EQ(Run(b.line), Err(b.msg)) << b.line;
    EXPECT_EQ(g.con.win_top, 0) << b.line;
    EXPECT_EQ(g.con.win_end, 24) << b.line;
  }
  EXPECT_EQ(Run("console"), "");
  EXPECT_EQ(g.con.win_end, 24);
}

// Binary mode keeps the \r\n pairs visible to the comparison. A file that cannot be opened reads
// as an empty string.
std::string ReadFile(const char* name) {
  std::ifstream f(name, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

TEST_F(PrintTest, Redirection) {
  // Redirection appends to an existing file, so a leftover log would spoil the comparison below.
  std::remove("kxlog.txt");
  EXPECT_EQ(Run("print = \"kxlog.txt\""), "");
  EXPECT_EQ(Run("print 1"), "");
  EXPECT_EQ(Run("print = print + \"kxlog.txt\""), "");
  EXPECT_EQ(Run("print \"x\""), "x\n");
  // An empty target discards output: the 2 appears neither on the screen nor in the file.
  EXPECT_EQ(Run("print ="), "");
  EXPECT_EQ(Run("print 2"), "");
  EXPECT_EQ(Run("print = print"), "");
  EXPECT_EQ(Run("print 3"), " 3 \n");
  EXPECT_EQ(ReadFile("kxlog.txt"), " 1 \r\nx\r\n");
  EXPECT_EQ(Run("print = \"kxa.txt\" + \"kxb.txt\""), Err(Msg::Syntax));
  // The refused line may already have created its first file.
  std::remove("kxa.txt");
  EXPECT_EQ(Run("print = 5"), Err(Msg::Syntax));
  EXPECT_EQ(Run("print = \"" + std::string(32, 'n') + "\""), Err(Msg::FileNameTooLong));
  // An end-of-file mark is overwritten by appended output.
  {
    std::ofstream f("kxlog.txt", std::ios::binary);
    f << "old\x1A";
  }
  // The semicolon suppresses the line end, so the file must finish right after "new".
  Run("print = \"kxlog.txt\":print \"new\";:print = print");
  EXPECT_EQ(ReadFile("kxlog.txt"), "oldnew");
  std::remove("kxlog.txt");
}

TEST_F(PrintTest, ErrorInsideListRestoresNothingButOutput) {
  // Items printed before the failing one stay on the screen.
  EXPECT_EQ(Run("print 1;1/0"), " 1 " + Err(Msg::DivByZero));
}

}  // namespace
}  // namespace kx::coretest

namespace kx::coretest {
namespace {

// Each test runs in its own process, so the printer file can be chosen here.
TEST_F(PrintTest, PrinterDriver) {
  const char* name = "kx-printer-test.txt";
  std::remove(name);
  setenv("KALRIX_PRINTER", name, 1);
  EXPECT_EQ(Run("lprint \"ab\";tab(5);\"c\""), "");
  EXPECT_EQ(Run("lprint \"a\",\"b\""), "");
  // The semicolon leaves the printer line open, so the "s" printed to both targets below lands
  // right behind this "x".
  EXPECT_EQ(Run("llocate 3:lprint \"x\";"), "");
  EXPECT_EQ(Run("llocate 150"), Err(Msg::BadParameter));
  EXPECT_EQ(Run("lprint = print:lprint 7:lprint = lprint"), " 7 \n");
  EXPECT_EQ(Run("print = print + lprint:print \"s\":print = print"), "s\n");
  output::EndPrinterLine();
  platform::PrinterFlush();
  // Moving to a column is written as a carriage return and blanks from the left edge, as in "\r
  // c" for tab(5).
  EXPECT_EQ(ReadFile(name), "ab\r     c\r\na       b\r\n\r   xs\r\n");
  std::remove(name);
}

}  // namespace
}  // namespace kx::coretest
