// Operators by kind pair on the CalcStack: results, normal forms, the
// RemainderCell and the messages, at the default `point` of 4.
#include "num_support.h"

namespace kx::numtest {
namespace {

using namespace arith;

struct OpCase {
  const char* lhs;
  uint8_t tok;
  const char* rhs;
  std::string want;  // Show() of the result, or "!" + message number
};

std::string Err(Msg m) { return "!" + std::to_string(int(m)); }

class OperatorTest : public NumTest {
 protected:
  std::string Run(const OpCase& c) {
    calc::Reset();
    Word* l = Val(c.lhs);
    Val(c.rhs);
    try {
      Binary(c.tok);
    } catch (const KxError& e) {
      return Err(e.msg);
    }
    EXPECT_EQ(calc::Depth(), 1) << c.lhs;
    EXPECT_EQ(Canonical(l), "") << c.lhs << " op " << c.rhs;
    return Show(l);
  }
  void Check(const std::vector<OpCase>& cases) {
    for (const OpCase& c : cases) {
      EXPECT_EQ(Run(c), c.want) << c.lhs << " [" << std::hex << int(c.tok) << "] " << c.rhs;
    }
  }
};

const std::string kTooLarge = Err(Msg::TooLarge);
const std::string kBad = Err(Msg::BadParameter);
const std::string kDiv0 = Err(Msg::DivByZero);
const std::string kFrac = Err(Msg::IntDivFraction);

TEST_F(OperatorTest, Rationals) {
  Check({
      {"1//2", kTokAdd, "1//2", " 1"},
      {"1//3", kTokMul, "3", " 1"},
      {"3", kTokMul, "1//3", " 1"},
      {"-1", kTokRatDiv, "-3", " 1//3"},
      {"1", kTokRatDiv, "-3", "-1//3"},
      {"6", kTokRatDiv, "3", " 2"},
      {"0", kTokRatDiv, "5", " 0"},
      {"1//3", kTokAdd, "0.0", " 1//3"},  // 0.0 is the integer 0
      {"1//6", kTokAdd, "1//3", " 1//2"},
      {"1//6", kTokSub, "1//6", " 0"},
      {"5//6", kTokSub, "1//3", " 1//2"},
      {"2", kTokSub, "1//3", " 5//3"},
      {"1//3", kTokSub, "2", "-5//3"},
      {"2//3", kTokMul, "3//4", " 1//2"},
      {"-2//3", kTokMul, "9//4", "-3//2"},
      {"2//3", kTokRatDiv, "4//9", " 3//2"},
      {"2//3", kTokRatDiv, "-4", "-1//6"},
      {"-4", kTokRatDiv, "2//3", "-6"},
      {"3", kTokRatDiv, "-9//2", "-2//3"},
      {"1//2", kTokRatDiv, "1//2", " 1"},
      {"1//2", kTokRatDiv, "0", kDiv0},
      {"1", kTokRatDiv, "0", kDiv0},
      {"1//2", kTokDiv, "2", " 0.25"},
      {"1", kTokDiv, "1//4", " 4.0"},
      {"1//3", kTokAdd, "0.5", " 0.8333333333333333333"},
      {"1//2", kTokMul, "0.5", " 0.25"},
      {"1//2", kTokRatDiv, "0.5", " 1.0"},
      {"1//2", kTokIntDiv, "2", kBad},
      {"5", kTokMod, "1//2", kBad},
  });
}

TEST_F(OperatorTest, IntegersAndReals) {
  Check({
      {"1", kTokDiv, "3", " 0.3333333333333333333"},
      {"2", kTokDiv, "3", " 0.6666666666666666666"},
      {"-2", kTokDiv, "3", "-0.6666666666666666666"},
      {"1", kTokDiv, "0", kDiv0},
      {"0", kTokDiv, "0", kDiv0},
      {"1.5", kTokDiv, "0.0", kDiv0},
      {"0.5", kTokMul, "0.5", " 0.25"},
      {"3", kTokMul, "1.5", " 4.5"},
      {"1.5", kTokAdd, "1", " 2.5"},
      {"1", kTokSub, "1.0", " 0"},
      {"1.5", kTokSub, "2", "-0.5"},
      {"-7", kTokMod, "2", " 1"},
      {"-7", kTokIntDiv, "2", "-4"},
      {"7", kTokIntDiv, "-2", "-3"},
      {"1", kTokIntDiv, "0", kDiv0},
      {"1.5", kTokIntDiv, "2", kBad},
      {"3", kTokMod, "1.5", kBad},
      {"0.1", kTokMul, "10", " 0.9999999999999999996"},  // 0.1 is truncated
      {"1.5", kTokRatDiv, "3", " 0.5"},
  });
}

TEST_F(OperatorTest, Complex) {
  Check({
      {"1+#i", kTokMul, "1-#i", " 2"},
      {"#i", kTokMul, "#i", "-1"},
      {"1+2#i", kTokDiv, "1+#i", " 1.5+0.5#i"},
      {"2+2#i", kTokDiv, "2", " 1.0+1.0#i"},
      {"1", kTokDiv, "1+#i", " 0.5-0.5#i"},
      {"1", kTokDiv, "0.5#i", " 0-2.0#i"},  // both divisor parts below 1: scaled
      {"0.5", kTokDiv, "0.25+0.25#i", " 1.0-1.0#i"},
      {"1+#i", kTokAdd, "1//2", " 1.5+#i"},
      {"1+#i", kTokSub, "#i", " 1"},
      {"1+#i", kTokSub, "1+#i", " 0"},
      {"2+3#i", kTokMul, "1//2", " 1.0+1.5#i"},
      {"3", kTokSub, "#i", " 3-#i"},
      {"2", kTokAdd, "5#i", " 2+5#i"},
      {"#i", kTokMul, "1.0", " 0+1.0#i"},
      {"1+#i", kTokRatDiv, "2", " 0.5+0.5#i"},
      {"1+#i", kTokDiv, "0", kDiv0},
      {"5+3#i", kTokMod, "2", " 1+#i"},
      {"4+2#i", kTokMod, "2", " 0"},
      {"4+2#i", kTokIntDiv, "2", " 2+#i"},
      {"5+3#i", kTokIntDiv, "2", " 2+#i"},
      {"-5+3#i", kTokIntDiv, "2", "-3+#i"},
      {"1+4#i", kTokIntDiv, "2", " 0+2#i"},
      {"1+#i", kTokIntDiv, "2", " 0"},
      {"1.5+#i", kTokIntDiv, "2", kFrac},
      {"1+#i", kTokIntDiv, "0", kDiv0},
      {"2", kTokIntDiv, "#i", kBad},
      {"2+#i", kTokIntDiv, "1+#i", kBad},
      {"2+#i", kTokMod, "1.0", kBad},
  });
}

TEST_F(OperatorTest, Powers) {
  Check({
      {"0", kTokPow, "0", " 1"},
      {"0", kTokPow, "-1", " 0"},
      {"0", kTokPow, "0.5", " 0"},
      {"2", kTokPow, "-1", " 1//2"},
      {"2.0", kTokPow, "-1", " 0.5"},
      {"1//2", kTokPow, "3", " 1//8"},
      {"1//2", kTokPow, "65536", " 0"},
      {"-1//2", kTokPow, "65537", " 0"},
      {"3//2", kTokPow, "65536", kTooLarge},
      {"#i", kTokPow, "4", " 1"},
      {"#i", kTokPow, "65537", " 0+#i"},
      {"1+#i", kTokPow, "2", " 0+2#i"},
      {"1+#i", kTokPow, "8", " 16"},
      {"-1", kTokPow, "65537", "-1"},
      {"1", kTokPow, "123456789012345678901234567890", " 1"},
      {"2", kTokPow, "65536", kTooLarge},
      {"1.0", kTokPow, "65536", " 1.0"},
      {"0.5", kTokPow, "65536", " 0"},
      {"1.5", kTokPow, "2", " 2.25"},
      {"-2", kTokPow, "3", "-8"},
      {"2//3", kTokPow, "-2", " 9//4"},
      {"-2", kTokPow, "-3", "-1//8"},
      {"2.0", kTokPow, "-2", " 0.25"},
      {"#i", kTokPow, "-1", " 0-1.0#i"},
      {"2", kTokPow, "1", " 2"},
      {"2", kTokPow, "1//2", kBad},
      {"2", kTokPow, "0.5", kBad},  // no exp/log installed
      {"2", kTokPow, "#i", kBad},
      {"2", kTokPow, "3.0", " 8.0"},  // exp(0) = 1.0
      {"2", kTokPow, "-2.0", " 0.25"},
      {"1//2", kTokPow, "2.0", " 0.25"},
      {"\"a\"", kTokPow, "2", kBad},
      {"2", kTokPow, "\"a\"", kBad},
  });
  // 2^8639 is the largest power of two.
  calc::Reset();
  Val("2");
  Val("8639");
  Pow();
  EXPECT_EQ(Len(calc::Top()), 540);
  Val("2");
  Val("8640");
  EXPECT_EQ(Raised([] { Pow(); }), Msg::TooLarge);
}

TEST_F(OperatorTest, StringsAndPacked) {
  Check({
      {"\"ab\"", kTokAdd, "\"cde\"", "\"abcde\""},
      {"\"a\"", kTokAdd, "\"\"", "\"a\""},
      {"\"a\"", kTokAdd, "1", kBad},
      {"1", kTokAdd, "\"a\"", kBad},
      {"\"a\"", kTokSub, "\"a\"", kBad},
      {"\"a\"", kTokMul, "2", kBad},
  });
  calc::Reset();
  Word* s = Str(std::string(1000, 'x'));
  Str(std::string(80, 'y'));
  Add();
  EXPECT_EQ(StringBytes(s), 1080);
  Str("z");
  EXPECT_EQ(Raised([] { Add(); }), Msg::TooLarge);

  // Packed values: pack(1) + pack(2, "b") joins, + x appends, - x appends -x.
  calc::Reset();
  Word* p = Slot();
  p[0] = Word(kKindPacked | 1);
  p[1] = 0;
  Int(1);
  Add();
  Word* q = Slot();
  q[0] = Word(kKindPacked | 1);
  q[1] = 0;
  Int(2);
  Add();
  Str("b");
  Add();
  Add();
  EXPECT_EQ(Show(p), "( 1, 2,\"b\")");
  Val("1//3");
  Sub();
  EXPECT_EQ(Show(p), "( 1, 2,\"b\",-1//3)");
  Int(5);
  CopyValue(calc::Push(), p);
  EXPECT_EQ(Raised([] { Add(); }), Msg::BadParameter);  // a number + a packed value
}

TEST_F(OperatorTest, Relations) {
  Check({
      {"3", kTokEq, "3.0", " 1"},
      {"1//2", kTokEq, "0.5", " 1"},
      {"1//3", kTokEq, "1", " 0"},
      {"1//2", kTokEq, "1", " 0"},
      {"2", kTokEq, "2//1", " 1"},
      {"\"abc\"", kTokLt, "\"abd\"", " 1"},
      {"\"ab\"", kTokLt, "\"abc\"", " 1"},
      {"\"\"", kTokLt, "\"a\"", " 1"},
      {"\"b\"", kTokGe, "\"abc\"", " 1"},
      {"\"ab\"", kTokEq, "\"ab\"", " 1"},
      {"\"a\"", kTokEq, "1", kBad},
      {"\"a\"", kTokLt, "1", kBad},
      {"1", kTokLt, "-3", " 0"},
      // Integers against reals are ordered by value.
      {"0", kTokLt, "0.0000000000000000001", " 1"},
      {"0", kTokGt, "-0.0000000000000000001", " 1"},
      {"1", kTokLt, "1.0000000000000000001", " 1"},
      {"-1", kTokGt, "-1.0000000000000000001", " 1"},
      {"2", kTokGt, "1.5", " 1"},
      {"65536", kTokGt, "65535.9", " 1"},
      {"1.5", kTokLt, "2", " 1"},
      {"1", kTokEq, "1.0", " 1"},
      {"1", kTokLe, "1.0", " 1"},
      {"1", kTokNe, "1.0", " 0"},
      {"-1", kTokEq, "1.0", " 0"},
      {"0", kTokEq, "0.5", " 0"},
      // Rationals.
      {"1//3", kTokLt, "1//2", " 1"},
      {"-1//3", kTokGt, "-1//2", " 1"},
      {"0", kTokLt, "1//3", " 1"},
      {"0", kTokGt, "-1//3", " 1"},
      {"1", kTokGt, "2//3", " 1"},
      {"1", kTokLt, "4//3", " 1"},
      {"-2", kTokLt, "-4//3", " 1"},
      {"1//2", kTokLe, "0.5", " 1"},
      {"0.6", kTokGt, "1//2", " 1"},
      {"1//2", kTokGe, "0.6", " 0"},
      // Complex values are equal or not, never ordered.
      {"1+#i", kTokEq, "1+#i", " 1"},
      {"1+#i", kTokEq, "1.0+#i", " 1"},
      {"1+#i", kTokNe, "1+2#i", " 1"},
      {"#i", kTokEq, "1", " 0"},
      {"0", kTokEq, "#i", " 0"},
      {"#i", kTokLt, "1", kBad},
      {"1", kTokGt, "#i", kBad},
  });
}

TEST_F(NumTest, RemainderCellAfterDivisions) {
  Val("-7");
  Val("2");
  arith::Mod();
  EXPECT_EQ(Fmt(calc::RemainderCell()), " 1");
  calc::Reset();
  Val("5+3#i");
  Val("2");
  arith::IntDiv();
  EXPECT_EQ(Fmt(calc::Top()), " 2+#i");
  EXPECT_EQ(Fmt(calc::RemainderCell()), " 1+#i");
  calc::Reset();
  Val("4+3#i");
  Val("2");
  arith::IntDiv();
  EXPECT_EQ(Fmt(calc::RemainderCell()), " 0+#i");
  Val("1");
  Val("3");
  arith::Div();
  EXPECT_EQ(Image(calc::RemainderCell()), std::vector<Word>{0});
}

TEST_F(NumTest, NegationByKind) {
  Word* v = Val("1//3");
  arith::Neg(v);
  EXPECT_EQ(Fmt(v), "-1//3");
  Word* z = Val("1-2#i");
  arith::Neg(z);
  EXPECT_EQ(Fmt(z), "-1+2#i");
  Word* i = Val("#i");
  arith::Neg(i);
  EXPECT_EQ(Fmt(i), " 0-#i");
  Word* zero = Int(0);
  arith::Neg(zero);
  EXPECT_EQ(Image(zero), std::vector<Word>{0});
  EXPECT_EQ(Raised([&] { arith::Neg(Str("a")); }), Msg::BadParameter);
}

TEST_F(NumTest, PolynomialsGoToTheirHook) {
  Word* x = Slot();  // the variable _
  const Word var[] = {0x0C04, 0x0002, 0x0000, 0x0001, 0x0001};
  std::memcpy(x, var, sizeof var);
  Int(1);
  EXPECT_EQ(Raised([] { arith::Add(); }), Msg::BadParameter);
  static uint8_t seen;
  arith::poly_binary = [](uint8_t tok) {
    seen = tok;
    calc::Pop();
  };
  arith::Mul();
  EXPECT_EQ(seen, arith::kTokMul);
  EXPECT_EQ(calc::Depth(), 1);
  Int(2);
  seen = 0;
  arith::Pow();
  EXPECT_EQ(seen, arith::kTokPow);
  // A polynomial exponent with a number base is refused here.
  calc::Reset();
  Int(2);
  std::memcpy(Slot(), var, sizeof var);
  seen = 0;
  EXPECT_EQ(Raised([] { arith::Pow(); }), Msg::BadParameter);
  EXPECT_EQ(seen, 0);
  // A string with a polynomial is the string rule's, not the hook's.
  calc::Reset();
  Str("a");
  std::memcpy(Slot(), var, sizeof var);
  EXPECT_EQ(Raised([] { arith::Add(); }), Msg::BadParameter);
  EXPECT_EQ(seen, 0);
  arith::poly_binary = nullptr;

  // Equality with a one-coefficient polynomial compares the coefficient.
  calc::Reset();
  x = Slot();
  std::memcpy(x, var, sizeof var);
  Word* c = Slot();
  const Word konst[] = {0x0C03, 0x0001, 0x0001, 0x0005};
  std::memcpy(c, konst, sizeof konst);
  EXPECT_TRUE(arith::Equal(c, Int(5)));
  EXPECT_FALSE(arith::Equal(Int(5), x));
  EXPECT_TRUE(arith::Equal(x, x));
  Word* m = Slot();  // 1 + _ modulo 7
  const Word pm[] = {0x1803, 7, 1, 1};
  std::memcpy(m, pm, sizeof pm);
  EXPECT_FALSE(arith::Equal(m, Int(0)));
  EXPECT_EQ(Raised([&] { arith::Equal(m, Int(1)); }), Msg::BadParameter);
}

TEST_F(NumTest, PowerWithARealExponentSplitsIt) {
  // 4 ^ 1.5 = exp(0.5 * log 4) * 4^1; the hook sees x = 4 and y = 0.5.
  static std::vector<Word> seen_x, seen_y;
  arith::pow_transcendental = [](Word* x, const Word* y) {
    seen_x = Image(x);
    seen_y = Image(y);
    SetInt(x, 2);
  };
  Word* a = Val("4");
  Word* b = Val("1.5");
  arith::Pow(a, b);
  EXPECT_EQ(seen_x, Image(Val("4")));
  EXPECT_EQ(seen_y, Image(Val("0.5")));
  EXPECT_EQ(Fmt(a), " 8");
  // y = -1.5: the fraction keeps the sign, the power is (1/x)^1.
  Word* c = Val("4");
  Word* d = Val("-1.5");
  arith::Pow(c, d);
  EXPECT_EQ(seen_y, Image(Val("-0.5")));
  EXPECT_EQ(Fmt(c), " 0.5");
  // |y| < 1 and complex y go to the hook whole.
  Word* e = Val("2");
  arith::Pow(e, Val("0.25"));
  EXPECT_EQ(seen_y, Image(Val("0.25")));
  Word* f = Val("2");
  arith::Pow(f, Val("1+#i"));
  EXPECT_EQ(seen_y, Image(Val("1+#i")));
  arith::pow_transcendental = nullptr;
}

}  // namespace
}  // namespace kx::numtest

namespace kx::numtest {
namespace {

// Every operator on every pair of sample values of every kind, large ones
// included: a canonical result or one of the messages, never anything else
// (the sanitizer build checks the memory side).
TEST_F(NumTest, EveryKindPairGivesAResultOrAMessage) {
  const char* samples[] = {"0",      "1",     "-7",        "65536",   "0.5",       "-1.25",
                           "1//3",   "-5//2", "#i",        "2-3#i",   "0.5+0.25#i", "\"ab\"",
                           "\"\"",   "big",   "bigreal",   "bigq",    "bigc",      "tiny",
                           "pack",   "poly",  "polymod"};
  const uint8_t toks[] = {kTokAdd, kTokSub, kTokMul, kTokDiv, kTokMod, kTokIntDiv, kTokRatDiv,
                          kTokPow, kTokEq,  kTokNe,  kTokGt,  kTokGe,  kTokLt,     kTokLe};
  auto make = [&](const std::string& s) -> Word* {
    Word* v;
    if (s == "big" || s == "bigreal") {
      v = Slot();
      int n = s == "big" ? 540 : 538;
      for (int i = 1; i <= n; ++i) v[i] = Word(0x9E37 * i + 1);
      v[n] |= 0x8000;
      v[0] = Word(n | (s == "bigreal" ? kKindReal : 0));
    } else if (s == "bigq" || s == "bigc") {
      Word* a = Slot();
      Word* b = Slot();
      a[0] = 268;
      b[0] = 268;
      for (int i = 1; i <= 268; ++i) {
        a[i] = Word(0x7F4A * i + 3);
        b[i] = Word(0x3C6E * i + 7);
      }
      a[268] = 0xFFFF;
      b[268] = 1;
      b[1] |= 1;
      if (s == "bigq") {
        arith::RatDiv(a, b);  // reduced by whatever gcd they share
      } else {
        MakeImaginary(b);
        arith::Add(a, b);
      }
      calc::Pop();
      v = a;
    } else if (s == "tiny") {
      v = Slot();
      v[0] = Word(kKindReal | 1);
      v[1] = 1;
    } else if (s == "pack") {
      v = Slot();
      v[0] = Word(kKindPacked | 1);
      v[1] = 0;
      Word* e = Val("1//3");
      arith::Add(v, e);
      calc::Pop();
    } else if (s == "poly") {
      v = Slot();
      const Word var[] = {0x0C04, 0x0002, 0x0000, 0x0001, 0x0001};
      std::memcpy(v, var, sizeof var);
    } else if (s == "polymod") {
      v = Slot();
      const Word pm[] = {0x1803, 7, 1, 1};
      std::memcpy(v, pm, sizeof pm);
    } else {
      v = Val(s);
    }
    return v;
  };
  for (int point : {4, 2, 539}) {
    for (const char* x : samples) {
      for (const char* y : samples) {
        for (uint8_t tok : toks) {
          calc::Reset();
          g.num.point = 4;  // the samples are literals at 4; reals are rescaled below
          Word* l = make(x);
          Word* r = make(y);
          if (point != 4) {
            // Same values at another precision: reals keep their raw words.
            g.num.point = uint16_t(point);
          }
          // Operands must be the two top entries.
          Word* a = Slot();
          CopyValue(a, l);
          Word* b = Slot();
          CopyValue(b, r);
          SCOPED_TRACE(std::string(x) + " op " + std::to_string(tok) + " " + y + " point " +
                       std::to_string(point));
          try {
            Binary(tok);
            EXPECT_EQ(Canonical(a), "");
            if (IsNumeric(a)) convert::FormatNumber(a);
          } catch (const KxError& e) {
            EXPECT_NE(e.msg, Msg::Unknown);
            EXPECT_NE(e.msg, Msg::CalcStackFull);
          }
        }
      }
    }
  }
}

TEST_F(NumTest, OperatorTokensWithoutAnOperation) {
  for (uint8_t tok : {0xD0, 0xD7, 0xDB, 0xDF, 0xE4, 0xEA, 0xEE}) {
    calc::Reset();
    Int(1);
    Int(2);
    EXPECT_EQ(Raised([&] { arith::Binary(tok); }), Msg::Syntax) << int(tok);
  }
}

}  // namespace
}  // namespace kx::numtest
