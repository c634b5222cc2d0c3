// Variables of the six kinds, the store rules and the statements of assignment
// and arrays, with every error they raise.
#include "core_harness.h"

#include "vars/vars.h"

namespace kx::coretest {
namespace {

// One line typed at the interpreter and the exact text it must give back. Output printed before an
// error counts too, so a case can expect " 9  8 " followed by the error text.
struct Case {
  const char* line;
  std::string out;
};

class VarsTest : public CoreTest {
 protected:
  // Runs the cases in order on one interpreter, so variables, arrays and the `word` setting carry
  // over from row to row; reordering rows changes their results. A mismatch is reported with its
  // line and the remaining rows still run.
  void Check(const std::vector<Case>& cases) {
    for (const auto& c : cases) EXPECT_EQ(Run(c.line), c.out) << c.line;
  }
};

// The one name `a` holds six independent values here. Upper and lower case are the same name, and
// names that agree in their first 16 letters are too: the 20-letter name is read back through its
// 16-letter beginning.
TEST_F(VarsTest, SixKindsAreSeparateNameSpaces) {
  Check({
      {"a=1:a%=2:a#=3:dim a(1),a%(1),a#(1):a(0)=4:a%(0)=5:a#(0)=6", ""},
      {"print a;a%;a#;a(0);a%(0);a#(0)", " 1  2  3  4  5  6 \n"},
      {"print A;Abc=aBC", " 1  1 \n"},
      {"abcdefghijklmnopqrst=7:print abcdefghijklmnop", " 7 \n"},
      {"print never", " 0 \n"},
  });
}

// A % variable holds -32767 to 32767, so -32768 is refused as well. `word -3` then limits an
// unsuffixed variable to 3 words of 16 bits: 2^47 needs 48 bits and fits, 2^48 needs 49 and does
// not. The # kind is not bound by that limit.
TEST_F(VarsTest, StoreRules) {
  Check({
      {"a%=32767:print a%", " 32767 \n"},
      {"a%=-32767:print a%", "-32767 \n"},
      {"a%=32768", Err(Msg::TooLarge)},
      {"a%=-32768", Err(Msg::TooLarge)},
      {"a%=65536", Err(Msg::TooLarge)},
      {"a%=1.5", Err(Msg::ShortFraction)},
      {"a%=1//2", Err(Msg::TooLarge)},  // a rational has more than one payload word
      {"a%=0:print a%", " 0 \n"},
      {"word -3", ""},
  });
  cap.out.clear();
  Check({
      {"a=2^47:print a", " 140737488355328 \n"},
      {"a=2^48", Err(Msg::TooLarge)},
      {"a#=2^48:print a#", " 281474976710656 \n"},
      {"dim b(2):b(1)=2^48", Err(Msg::TooLarge)},
      {"dim c#(2):c#(1)=2^48:print c#(1)", " 281474976710656 \n"},
  });
}

// `v = w` of one variable into another: every kind, the long variable's
// word limit, and the statement going on behind it.
TEST_F(VarsTest, VariableToVariable) {
  // Zeroing `a` after the copies shows that b and c# hold values of their own. 2^8000 ends in 376,
  // so adding 7 leaves 383 as the remainder by 1000.
  Check({
      {"a=2^8000+7:b=a:c#=b:a=0:print c#@1000;b@1000", " 383  383 \n"},
      {"s=\"xyz\":t=s:r=1//3:q=r:x=1.5:y=x:print t;q;y", "xyz 1//3  1.5 \n"},
      {"a=-5:a=a:b#=a:print a;b#", "-5 -5 \n"},
      {"b=a print b", "-5 \n"},
      {"word -3", ""},
  });
  cap.out.clear();
  // Still under `word -3`: the refused copy of 2^48 must leave the old 5 in b.
  Check({
      {"a#=2^47:b=a#:print b", " 140737488355328 \n"},
      {"a#=2^48:b=5:b=a#", Err(Msg::TooLarge)},
      {"print b", " 5 \n"},
      {"c#=a#:print c#", " 281474976710656 \n"},
  });
}

TEST_F(VarsTest, WordAndPointMessages) {
  // A negative argument sets the value without the message, and `word -*` selects the maximum,
  // 540. The digit count is 16 bits per word turned into decimal places and rounded down: 4 words
  // give 19.27, so 19, and 6 give 28.9, so 28.
  Check({
      {"word 10", "\x92\xB7\x95\xCF\x90\x94\x82\xCC\x83\x8F\x81[\x83h\x90\x94\x82\xCD 10 (\x93\xE0\x95\x94\x8Cv\x8EZ\x82\xCC\x83\x8F\x81[\x83h\x90\x94\x82\xCD 540)\n"},
      {"word -10", ""},
      // The message ends its line; the print item then ends the statement's line.
      {"word -*:print word", "\x92\xB7\x95\xCF\x90\x94\x82\xCC\x83\x8F\x81[\x83h\x90\x94\x82\xCD 540 (\x93\xE0\x95\x94\x8Cv\x8EZ\x82\xCC\x83\x8F\x81[\x83h\x90\x94\x82\xCD 540)\n\n"},
      {"word 1", Err(Msg::BadParameter)},
      {"word 541", Err(Msg::BadParameter)},
      {"word 2.5", Err(Msg::BadParameter)},
      {"point 4", ""},
      {"point 6", "\x8F\xAC\x90\x94\x95\x94\x82\xCC\x83\x8F\x81[\x83h\x90\x94\x82\xCD 6 (10\x90i\x82\xC5\x82\xCC\x95\x5C\x8E\xA6\x8C\x85\x90\x94\x82\xCD 28)\n"},
      {"point -4:print point;", "\x8F\xAC\x90\x94\x95\x94\x82\xCC\x83\x8F\x81[\x83h\x90\x94\x82\xCD 4 (10\x90i\x82\xC5\x82\xCC\x95\x5C\x8E\xA6\x8C\x85\x90\x94\x82\xCD 19)\n"},
      {"point 540", Err(Msg::BadParameter)},
      {"point 1", Err(Msg::BadParameter)},
  });
}

TEST_F(VarsTest, WordRelayoutClearsLongValuesAndArrays) {
  // Changing `word` zeroes a and a# and removes the array's declaration, so x(1) is undefined
  // rather than 0. The short a% keeps its 6.
  Check({
      {"a=5:a%=6:a#=7:dim x(3):x(1)=8", ""},
      {"word -10:print a;a%;a#", " 0  6  0 \n"},
      {"print x(1)", Err(Msg::Undefined)},
  });
}

// A refused `point` must leave the old setting in force, hence the look at g.num.point after the
// error. An integer variable does not stand in the way of the change.
TEST_F(VarsTest, PointInProgramRefusesWhileRealsExist) {
  Line("10 a=1.5:point 6");
  EXPECT_EQ(RunProgram(), Err(Msg::PointChange) + " in 10");
  EXPECT_EQ(g.num.point, 4);
  text::ClearProgram();
  Line("10 a%=3:point -6:print a%");
  EXPECT_EQ(RunProgram(), " 3 \n");
  EXPECT_EQ(g.num.point, 6);
  text::ClearProgram();
  Line("10 a#=1+0.5#i:point -4");  // a real inside a complex value counts as well
  EXPECT_EQ(RunProgram(), Err(Msg::PointChange) + " in 10");
}

TEST_F(VarsTest, CompoundAssignment) {
  // The rows form a chain: 900\7 gives 128 with 4 left in `res`, 128@10 gives 8, and 8//12 reduces
  // to 2//3. In `a=b=c` the second = compares; b and c are both unset and so equal, which stores
  // 1.
  Check({
      {"a=7:a+=5:print a", " 12 \n"},
      {"a-=2:print a", " 10 \n"},
      {"a*=3:print a", " 30 \n"},
      {"a^=2:print a", " 900 \n"},
      {"a\\=7:print a;res", " 128  4 \n"},
      {"a@=10:print a", " 8 \n"},
      {"a//=12:print a", " 2//3 \n"},
      {"a=2:a*=1+2:print a", " 6 \n"},  // the right side is bracketed as a whole
      {"a=1:a>=3", Err(Msg::Syntax)},
      {"a 3", Err(Msg::Syntax)},
      {"a=b=c", ""},
      {"print a", " 1 \n"},
      {"x%=3:x%*=20000", Err(Msg::TooLarge)},
  });
}

TEST_F(VarsTest, Arrays) {
  // Bounds are inclusive, so dim a(10) has elements 0 to 10. For q(300,300,300) the first stride
  // would be 301*301 = 90,601, past 65,535. With two dimensions the strides fit, but the block is
  // too big for the variable area.
  Check({
      {"dim a(10):a(10)=3:print a(10);a(0)", " 3  0 \n"},
      {"dim a(10)", Err(Msg::DuplicateArray)},
      {"print a(11)", Err(Msg::BadSubscript)},
      {"print a(-1)", Err(Msg::BadSubscript)},
      {"print a(1.5)", Err(Msg::BadSubscript)},
      {"print a(1,2)", Err(Msg::BadSubscript)},
      {"print b(1)", Err(Msg::Undefined)},
      {"dim m%(2,3,4):m%(2,3,4)=9:m%(1,0,0)=8:print m%(2,3,4);m%(1,0,0);m%(0,4,0)", " 9  8 " + Err(Msg::BadSubscript)},
      {"print m%(2,3,4);m%(1,0,0)", " 9  8 \n"},
      {"dim q(65535)", Err(Msg::BadSubscript)},
      {"dim q(1,2,3,4)", Err(Msg::Syntax)},
      {"dim q(300,300,300)", Err(Msg::BadSubscript)},  // stride beyond 16 bits
      {"dim q(300,300)", Err(Msg::VariableAreaFull)},
      {"dim q%(40000):q%(40000)=1:print q%(40000)", " 1 \n"},
      {"dim r#(1000)", Err(Msg::VariableAreaFull)},
  });
}

TEST_F(VarsTest, ArrayBlockLayout) {
  Run("dim m%(2,3,4)");
  Run("a=varptr(m%(0,0,0))");  // no varptr yet: inspect the block directly
  uint16_t entry = 0;
  // m% is the one array declared, so the entry of kind 0x82 is taken as its own. Without a match
  // `entry` stays 0 and the ASSERT stops the test before a wrong block is read.
  for (int i = 0; i < 180; ++i) {
    uint16_t e = vars::EntryOffset(i);
    if (vars::EntryKind(e) == 0x82) entry = e;
  }
  ASSERT_NE(entry, 0);
  // The slot holds the block's paragraph. Word 0 is the number of dimensions; from word 2 on come
  // pairs of upper bound and stride, the last subscript varying fastest: 4*5 = 20, then 5, then 1.
  const Word* h = vars::Linear(vars::ParaLinear(vars::SlotWord(entry)));
  EXPECT_EQ(h[0], 3);
  EXPECT_EQ(h[2], 2);
  EXPECT_EQ(h[3], 20);
  EXPECT_EQ(h[4], 3);
  EXPECT_EQ(h[5], 5);
  EXPECT_EQ(h[6], 4);
  EXPECT_EQ(h[7], 1);
  Run("m%(1,2,3)=-5");
  // Elements start at word 16, so m%(1,2,3) is word 16+33 = 49. Negative values are sign and
  // magnitude: 0x8000 plus 5, not two's complement.
  EXPECT_EQ(h[16 + 1 * 20 + 2 * 5 + 3], 0x8005);
}

TEST_F(VarsTest, EraseMovesLaterBlocks) {
  // b lies between a and c, so erasing it moves c; both ends of c are read to show that the whole
  // block arrived. Erasing needs the parentheses after the name.
  Check({
      {"dim a(3),b(5),c(4):a(3)=1:b(5)=2:c(0)=30:c(4)=34", ""},
      {"erase b():print a(3);c(0);c(4)", " 1  30  34 \n"},
      {"print b(1)", Err(Msg::Undefined)},
      {"dim b(2):b(2)=5:print b(2);c(4)", " 5  34 \n"},
      {"erase c(),a():print b(2)", " 5 \n"},
      {"erase a()", Err(Msg::Undefined)},
      {"erase z", Err(Msg::Syntax)},
  });
}

TEST_F(VarsTest, ClrIncDecNeg) {
  // 65535 and -65536 test the carry and borrow across a word boundary. Under `word -2` the value
  // 65536*65536-1 fills both words, so one more would need a third.
  Check({
      {"a=5:a%=6:a#=7:dim x(2):x(1)=8:clr a,a%,a#,x(1):print a;a%;a#;x(1)", " 0  0  0  0 \n"},
      {"a%=32767:inc a%", Err(Msg::TooLarge)},
      {"a%=-32767:dec a%", Err(Msg::TooLarge)},
      {"a=0:dec a:print a", "-1 \n"},
      {"a=-1:inc a:print a", " 0 \n"},
      {"a=65535:inc a:print a:dec a:print a", " 65536 \n 65535 \n"},
      {"a=-65536:inc a:print a", "-65535 \n"},
      {"a=1.5:inc a", Err(Msg::BadParameter)},
      {"a=\"x\":dec a", Err(Msg::BadParameter)},
      {"a%=5:b=7:inc a%,b:print a%;b", " 6  8 \n"},
      {"word -1", Err(Msg::BadParameter)},
      {"word -2:a=65536*65536-1:inc a", Err(Msg::TooLarge)},
  });
  // Goes back to the full length first, since the rows above ended with 2 words. Negating 0 must
  // print a plain 0, without a sign.
  Check({
      {"word -540:a=3:b=1.5:c=1//3:d=2-3#i:e%=4:neg a,b,c,d,e%:print a;b;c;d;e%", "-3 -1.5 -1//3 -2+3#i -4 \n"},
      {"d=3#i:neg d:print d", " 0-3#i \n"},
      {"a=0:neg a:print a", " 0 \n"},
      {"a=\"s\":neg a", Err(Msg::BadParameter)},
  });
}

TEST_F(VarsTest, SwapAndReduce) {
  // `swap` needs two operands of the same kind, though an array element may pair with a plain
  // variable; `reduce` accepts mixed kinds. `reduce` divides both by their common divisor and
  // moves the sign to the first: 6 and -4 become -3 and 2.
  Check({
      {"a=2^100:b=3:swap a,b:print a;b", " 3  1267650600228229401496703205376 \n"},
      {"a%=1:b%=2:swap a%,b%:print a%;b%", " 2  1 \n"},
      {"dim x(3):x(2)=9:swap a,x(2):print a;x(2)", " 9  3 \n"},
      {"swap a,a%", Err(Msg::TypeMismatch)},
      {"swap a,a#", Err(Msg::TypeMismatch)},
      {"swap 1,a", Err(Msg::BadParameter)},
      {"n=6:d=-4:reduce n,d:print n;d", "-3  2 \n"},
      {"n=5:d=0:reduce n,d:print n;d", " 1  0 \n"},
      {"n=0:d=7:reduce n,d:print n;d", " 0  1 \n"},
      {"n%=12:d#=18:reduce n%,d#:print n%;d#", " 2  3 \n"},
      {"n=1.5:reduce n,d", Err(Msg::BadParameter)},
  });
}

TEST_F(VarsTest, MidAssignment) {
  // The string never changes length here. Without a count one character is replaced, and * means
  // up to the end. Starting just past the end changes nothing, while position 0 is an error.
  Check({
      {"s=\"abcdef\":mid(s,2,3)=\"WXYZ\":print s", "aWXYef\n"},
      {"s=\"abcdef\":mid(s,5)=\"XY\":print s", "abcdXf\n"},
      {"s=\"abcdef\":mid(s,5,*)=\"XYZ\":print s", "abcdXY\n"},
      {"s=\"abc\":mid(s,4)=\"X\":print s", "abc\n"},
      {"s=\"abc\":mid(s,0)=\"X\"", Err(Msg::BadParameter)},
      {"s=\"abc\":mid(s,1)=5", Err(Msg::BadParameter)},
      {"s=5:mid(s,1)=\"x\"", Err(Msg::BadParameter)},
      {"mid(s%,1)=\"x\"", Err(Msg::BadParameter)},
  });
}

TEST_F(VarsTest, BlockStatements) {
  // Unequal counts are reported after the copy has run: a(0..2) already holds b's 0, 11 and 12
  // when BlockCount comes. The later rows build on that: adding 100 gives 111, 112, 100, and
  // multiplying by 11, 12, 13 gives 1221, 1344, 1300.
  Check({
      {"dim a(5),b(5)", ""},
      {"block a(*)=7:print a(0);a(5)", " 7  7 \n"},
      {"block a(*)=0:print a(3)", " 0 \n"},
      {"b(1)=11:b(2)=12:b(3)=13:block a(0..2)=block b(1..3):print a(0);a(1);a(2);a(3)", " 11  12  13  0 \n"},
      {"block a(*)=0:block a(0..2)=block b(0..3)", Err(Msg::BlockCount)},
      {"print a(0);a(1);a(2)", " 0  11  12 \n"},
      {"block a(1..3)+=100:print a(1);a(2);a(3);a(4)", " 111  112  100  0 \n"},
      {"block a(1..3)*=block b(1..3):print a(1);a(2);a(3)", " 1221  1344  1300 \n"},
      {"block a(3..2)=1", Err(Msg::BadSubscript)},
      {"block a(6)=1", Err(Msg::BadSubscript)},
      {"block a(1,2)=1", Err(Msg::BadSubscript)},
      {"block z(1)=1", Err(Msg::Undefined)},
      {"block a(1)^=2", Err(Msg::Syntax)},
      {"clr block a(1..2):print a(1);a(2);a(3)", " 0  0  1300 \n"},
      {"neg block a(3..5):print a(3)", "-1300 \n"},
      {"swap block a(0..1),b(1..2):print a(0);a(1);b(1);b(2)", " 11  12  0  0 \n"},
      {"dim c%(5):swap block a(*),c%(*)", Err(Msg::TypeMismatch)},
      {"dim m(2,2):block m(*,1)=5:print m(0,1);m(2,1);m(1,0)", " 5  5  0 \n"},
  });
}

TEST_F(VarsTest, TooManyVariablesInProgram) {
  // Program lines are limited in length: spread the names over several lines.
  for (int i = 0; i < 180; i += 30) {
    std::string l = std::to_string(10 + i) + " ";
    // Six lines of 30 names give v0% to v179%, which fills the table's 180 entries exactly. The
    // closing `rem` follows the last colon.
    for (int j = i; j < i + 30; ++j) l += "v" + std::to_string(j) + "%=1:";
    Line(l + "rem");
  }
  EXPECT_EQ(RunProgram(), "");
  Line("500 extra%=1");
  // The 181st name fails while names are being bound, before any line runs, so the message carries
  // no " in 500".
  EXPECT_EQ(RunProgram(), Err(Msg::TooManyVariables));
  // The failed pass left the program text with its names.
  EXPECT_FALSE(g.text.variables_bound);
}

TEST_F(VarsTest, DirectLineLimits) {
  // Variables first created by direct-mode lines take the headroom below
  // ArrayBase (32 KB with an empty program: 30 long variables of 68
  // paragraphs); with no array block ArrayBase moves up for more.
  std::string l;
  // 30 blocks of 68 paragraphs are 32,640 bytes, just under 32,768. w30 no longer fits and makes
  // ArrayBase move, after which w0 must still read 1.
  for (int i = 0; i < 30; ++i) l += "w" + std::to_string(i) + "=1:";
  EXPECT_EQ(Run(l + "rem"), "");
  EXPECT_EQ(Run("w30=2:print w30;w0"), " 2  1 \n");
  // Short variables need no block: the table's 180 entries are the limit.
  l.clear();
  // Starts at 31 because w0 to w30 already hold 31 entries; the 149 names up to v179% complete the
  // 180. They go out in batches to keep each direct line short.
  for (int i = 31; i < 180; ++i) {
    l += "v" + std::to_string(i) + "%=1:";
    if (l.size() > 300) {
      EXPECT_EQ(Run(l + "rem"), "");
      l.clear();
    }
  }
  if (!l.empty()) {
    EXPECT_EQ(Run(l + "rem"), "");
  }
  // In direct mode a full table gives VariableAreaFull, not the TooManyVariables of a program.
  EXPECT_EQ(Run("v%=1"), Err(Msg::VariableAreaFull));
  EXPECT_EQ(Run("print v179%"), " 1 \n");
}

TEST_F(VarsTest, DirectLineHeadroomWithArrays) {
  // Once an array block exists, moving ArrayBase would erase it: the
  // headroom is the limit.
  EXPECT_EQ(Run("dim a(3):a(3)=7"), "");
  std::string l;
  // At 68 paragraphs each, 40 variables would take 43,520 bytes, well past the 32 KB headroom.
  for (int i = 0; i < 40; ++i) l += "w" + std::to_string(i) + "#=1:";
  EXPECT_EQ(Run(l + "rem"), Err(Msg::VariableAreaFull));
}

}  // namespace
}  // namespace kx::coretest
