// Decimal output of every numeric kind and the decimal fraction literals.
#include "num_support.h"

namespace kx::numtest {
namespace {

struct FmtCase {
  const char* expr;  // a literal, or lhs op rhs with op one of / // * + -
  const char* want;
};

class FormatTest : public NumTest {
 protected:
  // Splits the text at the first operator of the table that it contains and evaluates both sides;
  // without one, the whole text is a literal. Operators need a space on each side, so in "1//3 +
  // 0.0" only the + splits and 1//3 stays a literal.
  std::string Eval(std::string e) {
    calc::Reset();
    static const std::pair<const char*, uint8_t> ops[] = {
        {" // ", tok::kRatDiv}, {" / ", tok::kDivide}, {" * ", tok::kTimes},
        {" + ", tok::kPlus},     {" - ", tok::kMinus}, {" ^ ", tok::kPower}};
    for (auto [text, tok] : ops) {
      size_t p = e.find(text);
      if (p == std::string::npos) continue;
      Val(e.substr(0, p));
      Val(e.substr(p + std::strlen(text)));
      arith::Binary(tok);
      return Fmt(calc::Top());
    }
    return Fmt(Val(e));
  }
  void Check(const std::vector<FmtCase>& cases) {
    for (const FmtCase& c : cases) EXPECT_EQ(Eval(c.expr), c.want) << c.expr;
  }
};

// A value without a minus starts with a space, so the digits line up; the sign of an imaginary
// part is written between the parts.
TEST_F(FormatTest, EveryKindWithItsSignPosition) {
  Check({
      {"0", " 0"},
      {"5", " 5"},
      {"-5", "-5"},
      {"100000000000000000000", " 100000000000000000000"},
      {"2//4", " 1//2"},
      {"-1//3", "-1//3"},
      {"#i", " 0+#i"},
      {"-#i", " 0-#i"},
      {"1-2#i", " 1-2#i"},
      {"3-#i", " 3-#i"},
      {"2+5#i", " 2+5#i"},
      {"0.5#i", " 0+0.5#i"},
      {"-1.5-0.5#i", "-1.5-0.5#i"},
      {"1//2 + #i", " 0.5+#i"},
      {"3.0", " 3.0"},
      {"-0.5", "-0.5"},
      {"1.05", " 1.05"},
      {"65536.25", " 65536.25"},
  });
}

TEST_F(FormatTest, RealsAreTruncatedExceptForATrailingRunOfNines) {
  // Twenty nines are stored as 2^64 - 1 units. That prints as nineteen nines, and the added unit
  // carries through to 1.0.
  Check({
      {"2 / 3", " 0.6666666666666666666"},
      {"1 / 3", " 0.3333333333333333333"},
      {"1//3 + 0.0", " 1//3"},
      {"1//3 * 1.0", " 0.3333333333333333333"},
      {"0.1", " 0.1"},
      {"0.05", " 0.05"},
      {"0.99999999999999999999", " 1.0"},
      {"9.99999999999999999999", " 10.0"},
      {"-99.99999999999999999999", "-100.0"},
      {"0.0000000000000000001", " 0.0"},  // 2^-64, below the printed digits
      {"-0.0000000000000000001", "-0.0"},
      {"0.00000000000000000001", " 0"},  // truncated to nothing: the integer 0
  });
}

// Each word of 16 bits holds about 4.816 decimal digits, rounded down in total: 4 words give 19
// and 5 give 24. School mode prints two digits per word.
TEST_F(FormatTest, FractionDigitsFollowPointAndSchoolMode) {
  struct {
    int point;
    bool school;
    int digits;
  } cases[] = {{2, false, 9}, {4, false, 19}, {5, false, 24}, {539, false, 2596},
               {5, true, 10},  {4, true, 8},   {539, true, 1078}};
  for (auto c : cases) {
    g.num.point = uint16_t(c.point);
    g.num.school = c.school;
    EXPECT_EQ(convert::PrintedFractionDigits(), c.digits) << c.point;
    EXPECT_EQ(Eval("1 / 3"), " 0." + std::string(size_t(c.digits), '3')) << c.point;
  }
  g.num.school = false;
  g.num.point = 539;
  EXPECT_EQ(convert::FractionDigits(), 2596);
}

TEST_F(FormatTest, FractionLiteralsUseThePointInForce) {
  // The same items give a different value after the precision changed.
  g.num.point = 2;
  Word* a = Num("0.1");
  // 0.1 * 2^32 cut off is 0x19999999, stored with the low word first after the header.
  EXPECT_EQ(Image(a), (std::vector<Word>{0x4002, 0x9999, 0x1999}));
  g.num.point = 3;
  Word* b = Num("0.1");
  EXPECT_EQ(Image(b), (std::vector<Word>{0x4003, 0x9999, 0x9999, 0x1999}));
}

TEST_F(FormatTest, OtherKindsAreRefused) {
  // A string is a valid stack value but has no decimal form.
  EXPECT_EQ(Raised([&] { convert::FormatNumber(Str("a")); }), Msg::BadParameter);
}

}  // namespace
}  // namespace kx::numtest
