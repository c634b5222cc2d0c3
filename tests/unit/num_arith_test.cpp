// Operators by kind pair on the CalcStack: results, normal forms, the
// RemainderCell and the messages, at the default `point` of 4.
#include "num_support.h"

namespace kx::numtest {
namespace {

using namespace arith;

// One row of an operator table: both operands as literals, the operator token between them, and
// the text the result must print as. A refusal is written as "!" and the message number, so one
// string comparison covers both outcomes.
struct OpCase {
  const char* lhs;
  uint8_t tok;
  const char* rhs;
  std::string want;  // Show() of the result, or "!" + message number
};

// The "!" cannot be mistaken for a value, since the results in these tables start with a space, a
// minus sign or a quote.
std::string Err(Msg m) { return "!" + std::to_string(int(m)); }

class OperatorTest : public NumTest {
 protected:
  // Evaluates one row on an empty stack and returns text for Check to compare. The result is read
  // through `l`, because Binary leaves it in the left operand's slot and drops the right one.
  std::string Run(const OpCase& c) {
    // A row that ended in a message may leave its operands behind, so each row starts by clearing
    // the stack.
    calc::Reset();
    // The left operand has to be pushed first; Binary takes the top entry as the right operand.
    Word* l = Val(c.lhs);
    Val(c.rhs);
    try {
      Binary(c.tok);
    } catch (const KxError& e) {
      // The depth and normal form checks below are for successful results only.
      return Err(e.msg);
    }
    // Two operands in, one result out: a scratch entry left behind by an operator shows up here.
    EXPECT_EQ(calc::Depth(), 1) << c.lhs;
    // Canonical returns an empty text for a value in normal form. Printed text alone could hide a
    // wrong stored form, such as a leading zero word.
    EXPECT_EQ(Canonical(l), "") << c.lhs << " op " << c.rhs;
    return Show(l);
  }
  void Check(const std::vector<OpCase>& cases) {
    for (const OpCase& c : cases) {
      // The token is printed in hex, the form used for token codes in
      // OperatorTokensWithoutAnOperation.
      EXPECT_EQ(Run(c), c.want) << c.lhs << " [" << std::hex << int(c.tok) << "] " << c.rhs;
    }
  }
};

// These are built during static initialisation, before any test body places them in its table.
const std::string kTooLarge = Err(Msg::TooLarge);
const std::string kBad = Err(Msg::BadParameter);
const std::string kDiv0 = Err(Msg::DivByZero);
const std::string kFrac = Err(Msg::IntDivFraction);

// Results are reduced, carry the sign on the numerator and become an integer when the denominator
// reaches 1. The // operator stays exact for integers and rationals, while / gives a real: 1//2 /
// 2 is 0.25. A rational that meets a real is first truncated to a real. Integer division and
// modulo refuse rationals on either side.
TEST_F(OperatorTest, Rationals) {
  // Example of sign and reduction together: 3 // (-9//2) is 3 * 2 / -9 = 6 / -9, which becomes
  // -2//3.
  Check({
      {"1//2", tok::kPlus, "1//2", " 1"},
      {"1//3", tok::kTimes, "3", " 1"},
      {"3", tok::kTimes, "1//3", " 1"},
      {"-1", tok::kRatDiv, "-3", " 1//3"},
      {"1", tok::kRatDiv, "-3", "-1//3"},
      {"6", tok::kRatDiv, "3", " 2"},
      {"0", tok::kRatDiv, "5", " 0"},
      {"1//3", tok::kPlus, "0.0", " 1//3"},  // 0.0 is the integer 0
      {"1//6", tok::kPlus, "1//3", " 1//2"},
      {"1//6", tok::kMinus, "1//6", " 0"},
      {"5//6", tok::kMinus, "1//3", " 1//2"},
      {"2", tok::kMinus, "1//3", " 5//3"},
      {"1//3", tok::kMinus, "2", "-5//3"},
      {"2//3", tok::kTimes, "3//4", " 1//2"},
      {"-2//3", tok::kTimes, "9//4", "-3//2"},
      {"2//3", tok::kRatDiv, "4//9", " 3//2"},
      {"2//3", tok::kRatDiv, "-4", "-1//6"},
      {"-4", tok::kRatDiv, "2//3", "-6"},
      {"3", tok::kRatDiv, "-9//2", "-2//3"},
      {"1//2", tok::kRatDiv, "1//2", " 1"},
      {"1//2", tok::kRatDiv, "0", kDiv0},
      {"1", tok::kRatDiv, "0", kDiv0},
      {"1//2", tok::kDivide, "2", " 0.25"},
      {"1", tok::kDivide, "1//4", " 4.0"},
      {"1//3", tok::kPlus, "0.5", " 0.8333333333333333333"},
      {"1//2", tok::kTimes, "0.5", " 0.25"},
      {"1//2", tok::kRatDiv, "0.5", " 1.0"},
      {"1//2", tok::kIntDiv, "2", kBad},
      {"5", tok::kMod, "1//2", kBad},
  });
}

// Quotients are cut off, not rounded, so 2 / 3 ends in 6 for either sign. Integer division is
// Euclidean, with a remainder that is not negative: -7 = -4 * 2 + 1 and 7 = -3 * -2 + 1. A real
// result of exactly zero becomes the integer 0, as in 1 - 1.0.
TEST_F(OperatorTest, IntegersAndReals) {
  // The 0.1 * 10 row in numbers: 0.1 is stored as 1844674407370955161 / 2^64, and ten times that
  // is 6 units short of 2^64. The printed digits end in 9996, so the rounding of a final 9999 does
  // not apply.
  Check({
      {"1", tok::kDivide, "3", " 0.3333333333333333333"},
      {"2", tok::kDivide, "3", " 0.6666666666666666666"},
      {"-2", tok::kDivide, "3", "-0.6666666666666666666"},
      {"1", tok::kDivide, "0", kDiv0},
      {"0", tok::kDivide, "0", kDiv0},
      {"1.5", tok::kDivide, "0.0", kDiv0},
      {"0.5", tok::kTimes, "0.5", " 0.25"},
      {"3", tok::kTimes, "1.5", " 4.5"},
      {"1.5", tok::kPlus, "1", " 2.5"},
      {"1", tok::kMinus, "1.0", " 0"},
      {"1.5", tok::kMinus, "2", "-0.5"},
      {"-7", tok::kMod, "2", " 1"},
      {"-7", tok::kIntDiv, "2", "-4"},
      {"7", tok::kIntDiv, "-2", "-3"},
      {"1", tok::kIntDiv, "0", kDiv0},
      {"1.5", tok::kIntDiv, "2", kBad},
      {"3", tok::kMod, "1.5", kBad},
      {"0.1", tok::kTimes, "10", " 0.9999999999999999996"},  // 0.1 is truncated
      {"1.5", tok::kRatDiv, "3", " 0.5"},
  });
}

// A zero imaginary part turns the result back into a plain number. The two parts may differ in
// kind, as in 1.5+#i, but a rational part is turned into a real. Integer division and modulo work
// on each part and take only an integer divisor; a real part in the dividend has its own message,
// kFrac.
TEST_F(OperatorTest, Complex) {
  // Division multiplies by the conjugate: 1 / (1+#i) = (1-#i) / 2 = 0.5-0.5#i. Integer division of
  // -5+3#i by 2 gives -3 and 1, since -5 = -3 * 2 + 1 and 3 = 1 * 2 + 1.
  Check({
      {"1+#i", tok::kTimes, "1-#i", " 2"},
      {"#i", tok::kTimes, "#i", "-1"},
      {"1+2#i", tok::kDivide, "1+#i", " 1.5+0.5#i"},
      {"2+2#i", tok::kDivide, "2", " 1.0+1.0#i"},
      {"1", tok::kDivide, "1+#i", " 0.5-0.5#i"},
      {"1", tok::kDivide, "0.5#i", " 0-2.0#i"},  // both divisor parts below 1: scaled
      {"0.5", tok::kDivide, "0.25+0.25#i", " 1.0-1.0#i"},
      {"1+#i", tok::kPlus, "1//2", " 1.5+#i"},
      {"1+#i", tok::kMinus, "#i", " 1"},
      {"1+#i", tok::kMinus, "1+#i", " 0"},
      {"2+3#i", tok::kTimes, "1//2", " 1.0+1.5#i"},
      {"3", tok::kMinus, "#i", " 3-#i"},
      {"2", tok::kPlus, "5#i", " 2+5#i"},
      {"#i", tok::kTimes, "1.0", " 0+1.0#i"},
      {"1+#i", tok::kRatDiv, "2", " 0.5+0.5#i"},
      {"1+#i", tok::kDivide, "0", kDiv0},
      {"5+3#i", tok::kMod, "2", " 1+#i"},
      {"4+2#i", tok::kMod, "2", " 0"},
      {"4+2#i", tok::kIntDiv, "2", " 2+#i"},
      {"5+3#i", tok::kIntDiv, "2", " 2+#i"},
      {"-5+3#i", tok::kIntDiv, "2", "-3+#i"},
      {"1+4#i", tok::kIntDiv, "2", " 0+2#i"},
      {"1+#i", tok::kIntDiv, "2", " 0"},
      {"1.5+#i", tok::kIntDiv, "2", kFrac},
      {"1+#i", tok::kIntDiv, "0", kDiv0},
      {"2", tok::kIntDiv, "#i", kBad},
      {"2+#i", tok::kIntDiv, "1+#i", kBad},
      {"2+#i", tok::kMod, "1.0", kBad},
  });
}

// Exponents of 65536 and up no longer fit one word and succeed only for bases whose power is known
// without multiplying out: 1, -1 and #i by cycle, and magnitudes below 1, which give 0. Other
// bases get kTooLarge. A negative exponent inverts, exactly for integers and rationals and as a
// real otherwise. Zero to a nonzero power is 0, even for -1.
TEST_F(OperatorTest, Powers) {
  // The cycle of #i has length 4 and 65537 = 4 * 16384 + 1, so that row gives #i again. (1+#i)^8
  // is (2#i)^4 = 16.
  Check({
      {"0", tok::kPower, "0", " 1"},
      {"0", tok::kPower, "-1", " 0"},
      {"0", tok::kPower, "0.5", " 0"},
      {"2", tok::kPower, "-1", " 1//2"},
      {"2.0", tok::kPower, "-1", " 0.5"},
      {"1//2", tok::kPower, "3", " 1//8"},
      {"1//2", tok::kPower, "65536", " 0"},
      {"-1//2", tok::kPower, "65537", " 0"},
      {"3//2", tok::kPower, "65536", kTooLarge},
      {"#i", tok::kPower, "4", " 1"},
      {"#i", tok::kPower, "65537", " 0+#i"},
      {"1+#i", tok::kPower, "2", " 0+2#i"},
      {"1+#i", tok::kPower, "8", " 16"},
      {"-1", tok::kPower, "65537", "-1"},
      {"1", tok::kPower, "123456789012345678901234567890", " 1"},
      {"2", tok::kPower, "65536", kTooLarge},
      {"1.0", tok::kPower, "65536", " 1.0"},
      {"0.5", tok::kPower, "65536", " 0"},
      {"1.5", tok::kPower, "2", " 2.25"},
      {"-2", tok::kPower, "3", "-8"},
      {"2//3", tok::kPower, "-2", " 9//4"},
      {"-2", tok::kPower, "-3", "-1//8"},
      {"2.0", tok::kPower, "-2", " 0.25"},
      {"#i", tok::kPower, "-1", " 0-1.0#i"},
      {"2", tok::kPower, "1", " 2"},
      {"2", tok::kPower, "1//2", kBad},
      {"2", tok::kPower, "0.5", kBad},  // no exp/log installed
      {"2", tok::kPower, "#i", kBad},
      {"2", tok::kPower, "3.0", " 8.0"},  // exp(0) = 1.0
      {"2", tok::kPower, "-2.0", " 0.25"},
      {"1//2", tok::kPower, "2.0", " 0.25"},
      {"\"a\"", tok::kPower, "2", kBad},
      {"2", tok::kPower, "\"a\"", kBad},
  });
  // 2^8639 is the largest power of two.
  calc::Reset();
  Val("2");
  Val("8639");
  Pow();
  // 2^8639 has 8640 bits, which is exactly 540 words of 16 bits, the longest number. 2^8640 needs
  // one bit more.
  EXPECT_EQ(Len(calc::Top()), 540);
  // The first result stays on the stack; Pow uses only the two entries pushed above it.
  Val("2");
  Val("8640");
  EXPECT_EQ(Raised([] { Pow(); }), Msg::TooLarge);
}

// For strings, + joins and the other arithmetic operators are refused, as is a string mixed with a
// number. Packed values grow through + and -.
TEST_F(OperatorTest, StringsAndPacked) {
  Check({
      {"\"ab\"", tok::kPlus, "\"cde\"", "\"abcde\""},
      {"\"a\"", tok::kPlus, "\"\"", "\"a\""},
      {"\"a\"", tok::kPlus, "1", kBad},
      {"1", tok::kPlus, "\"a\"", kBad},
      {"\"a\"", tok::kMinus, "\"a\"", kBad},
      {"\"a\"", tok::kTimes, "2", kBad},
  });
  calc::Reset();
  Word* s = Str(std::string(1000, 'x'));
  Str(std::string(80, 'y'));
  Add();
  // 1080 bytes are 540 words of two bytes, so the string fills its slot and even a single further
  // byte must be refused.
  EXPECT_EQ(StringBytes(s), 1080);
  Str("z");
  EXPECT_EQ(Raised([] { Add(); }), Msg::TooLarge);

  // Packed values: pack(1) + pack(2, "b") joins, + x appends, - x appends -x.
  calc::Reset();
  // The packed operands are built by hand, starting from a header and one zero word, and then
  // filled through Add itself.
  Word* p = Slot();
  p[0] = Word(kKindPacked | 1);
  p[1] = 0;
  Int(1);
  // Add without arguments works on the two top entries and pops the right one, so `p` is on top
  // again afterwards.
  Add();
  // The second packed value sits above `p`, so the next additions go into `q` until it is joined.
  Word* q = Slot();
  q[0] = Word(kKindPacked | 1);
  q[1] = 0;
  Int(2);
  Add();
  Str("b");
  // This Add appends "b" to `q`; the next one finds `p` and `q` on top and joins them into `p`.
  Add();
  Add();
  EXPECT_EQ(Show(p), "( 1, 2,\"b\")");
  Val("1//3");
  // Subtracting from a packed value does not remove anything: the negated operand becomes a new
  // last element.
  Sub();
  EXPECT_EQ(Show(p), "( 1, 2,\"b\",-1//3)");
  Int(5);
  // A copy of `p` is pushed because the number has to be the left operand here, below the packed
  // value.
  CopyValue(calc::Push(), p);
  EXPECT_EQ(Raised([] { Add(); }), Msg::BadParameter);  // a number + a packed value
}

// A relation yields the integer 1 or 0. Strings compare character by character, and a string that
// is a prefix of another is the smaller one. A string against a number is refused even for
// equality.
TEST_F(OperatorTest, Relations) {
  // The tiny reals are the smallest steps at four words: 0.0000000000000000001 * 2^64 is about 1.8
  // and is stored as one unit. The rows next to 0, 1 and -1 therefore fail if the lowest word is
  // ignored.
  Check({
      {"3", tok::kEqual, "3.0", " 1"},
      {"1//2", tok::kEqual, "0.5", " 1"},
      {"1//3", tok::kEqual, "1", " 0"},
      {"1//2", tok::kEqual, "1", " 0"},
      {"2", tok::kEqual, "2//1", " 1"},
      {"\"abc\"", tok::kLt, "\"abd\"", " 1"},
      {"\"ab\"", tok::kLt, "\"abc\"", " 1"},
      {"\"\"", tok::kLt, "\"a\"", " 1"},
      {"\"b\"", tok::kGe, "\"abc\"", " 1"},
      {"\"ab\"", tok::kEqual, "\"ab\"", " 1"},
      {"\"a\"", tok::kEqual, "1", kBad},
      {"\"a\"", tok::kLt, "1", kBad},
      {"1", tok::kLt, "-3", " 0"},
      // Integers against reals are ordered by value.
      {"0", tok::kLt, "0.0000000000000000001", " 1"},
      {"0", tok::kGt, "-0.0000000000000000001", " 1"},
      {"1", tok::kLt, "1.0000000000000000001", " 1"},
      {"-1", tok::kGt, "-1.0000000000000000001", " 1"},
      {"2", tok::kGt, "1.5", " 1"},
      {"65536", tok::kGt, "65535.9", " 1"},
      {"1.5", tok::kLt, "2", " 1"},
      {"1", tok::kEqual, "1.0", " 1"},
      {"1", tok::kLe, "1.0", " 1"},
      {"1", tok::kNe, "1.0", " 0"},
      {"-1", tok::kEqual, "1.0", " 0"},
      {"0", tok::kEqual, "0.5", " 0"},
      // Rationals.
      {"1//3", tok::kLt, "1//2", " 1"},
      {"-1//3", tok::kGt, "-1//2", " 1"},
      {"0", tok::kLt, "1//3", " 1"},
      {"0", tok::kGt, "-1//3", " 1"},
      {"1", tok::kGt, "2//3", " 1"},
      {"1", tok::kLt, "4//3", " 1"},
      {"-2", tok::kLt, "-4//3", " 1"},
      {"1//2", tok::kLe, "0.5", " 1"},
      {"0.6", tok::kGt, "1//2", " 1"},
      {"1//2", tok::kGe, "0.6", " 0"},
      // Complex values are equal or not, never ordered.
      {"1+#i", tok::kEqual, "1+#i", " 1"},
      {"1+#i", tok::kEqual, "1.0+#i", " 1"},
      {"1+#i", tok::kNe, "1+2#i", " 1"},
      {"#i", tok::kEqual, "1", " 0"},
      {"0", tok::kEqual, "#i", " 0"},
      {"#i", tok::kLt, "1", kBad},
      {"1", tok::kGt, "#i", kBad},
  });
}

// The cell is shared state that outlives the operator: integer division and modulo leave their
// remainder in it, and a plain division sets it to 0.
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
  // 4 = 2 * 2 + 0 and 3 = 1 * 2 + 1, so the remainder has a zero real part and must still be
  // stored as a complex value.
  EXPECT_EQ(Fmt(calc::RemainderCell()), " 0+#i");
  Val("1");
  Val("3");
  arith::Div();
  // The cell held 0+#i before this division, so the single zero word shows that Div wrote it.
  EXPECT_EQ(Image(calc::RemainderCell()), std::vector<Word>{0});
}

// Neg changes the value in its slot. For a complex value both parts change sign, except that a
// zero part stays an unsigned 0.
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
  // Zero is the lone header word 0. A sign bit set there would make a second form of zero and
  // break comparisons of raw words.
  EXPECT_EQ(Image(zero), std::vector<Word>{0});
  EXPECT_EQ(Raised([&] { arith::Neg(Str("a")); }), Msg::BadParameter);
}

// Arithmetic on polynomials is passed to poly_binary, a global hook that gets only the token and
// finds its operands on the stack. Without a hook the operators refuse polynomials. Equality is
// answered without the hook.
TEST_F(NumTest, PolynomialsGoToTheirHook) {
  Word* x = Slot();  // the variable _
  const Word var[] = {0x0C04, 0x0002, 0x0000, 0x0001, 0x0001};
  std::memcpy(x, var, sizeof var);
  Int(1);
  EXPECT_EQ(Raised([] { arith::Add(); }), Msg::BadParameter);
  // Static storage lets the lambda below write to it without a capture.
  static uint8_t seen;
  arith::poly_binary = [](uint8_t tok) {
    seen = tok;
    calc::Pop();
  };
  // The refused Add left both operands in place, and Mul now uses the same two.
  arith::Mul();
  EXPECT_EQ(seen, tok::kTimes);
  EXPECT_EQ(calc::Depth(), 1);
  Int(2);
  // Cleared first, so that the value from Mul cannot be taken for a call from Pow.
  seen = 0;
  arith::Pow();
  EXPECT_EQ(seen, tok::kPower);
  // A polynomial exponent with a number base is refused here.
  calc::Reset();
  Int(2);
  std::memcpy(Slot(), var, sizeof var);
  seen = 0;
  EXPECT_EQ(Raised([] { arith::Pow(); }), Msg::BadParameter);
  // A zero here shows that the refusal came before any call to the hook.
  EXPECT_EQ(seen, 0);
  // A string with a polynomial is the string rule's, not the hook's.
  calc::Reset();
  Str("a");
  std::memcpy(Slot(), var, sizeof var);
  EXPECT_EQ(Raised([] { arith::Add(); }), Msg::BadParameter);
  EXPECT_EQ(seen, 0);
  // The hook is global and would stay active for the tests that run later in this process.
  arith::poly_binary = nullptr;

  // Equality with a one-coefficient polynomial compares the coefficient.
  calc::Reset();
  x = Slot();
  std::memcpy(x, var, sizeof var);
  Word* c = Slot();
  const Word konst[] = {0x0C03, 0x0001, 0x0001, 0x0005};
  std::memcpy(c, konst, sizeof konst);
  EXPECT_TRUE(arith::Equal(c, Int(5)));
  // The variable itself is not a constant, so it differs from every number; the operands are
  // swapped to cover the other order too.
  EXPECT_FALSE(arith::Equal(Int(5), x));
  EXPECT_TRUE(arith::Equal(x, x));
  Word* m = Slot();  // 1 + _ modulo 7
  const Word pm[] = {0x1803, 7, 1, 1};
  std::memcpy(m, pm, sizeof pm);
  // Comparing a modular polynomial with 0 is allowed, while any other number, such as the 1 below,
  // is refused.
  EXPECT_FALSE(arith::Equal(m, Int(0)));
  EXPECT_EQ(Raised([&] { arith::Equal(m, Int(1)); }), Msg::BadParameter);
}

// Pow with a real exponent gives the fraction to pow_transcendental and does the whole part by
// multiplication. The hook replaces `x` with its result, and the two factors are then multiplied.
TEST_F(NumTest, PowerWithARealExponentSplitsIt) {
  // 4 ^ 1.5 = exp(0.5 * log 4) * 4^1; the hook sees x = 4 and y = 0.5.
  static std::vector<Word> seen_x, seen_y;
  arith::pow_transcendental = [](Word* x, const Word* y) {
    seen_x = Image(x);
    seen_y = Image(y);
    // A fixed 2 stands for 4^0.5, so the expected values below depend on Pow alone.
    SetInt(x, 2);
  };
  Word* a = Val("4");
  Word* b = Val("1.5");
  arith::Pow(a, b);
  EXPECT_EQ(seen_x, Image(Val("4")));
  EXPECT_EQ(seen_y, Image(Val("0.5")));
  // 2 from the hook times 4^1 from the whole part.
  EXPECT_EQ(Fmt(a), " 8");
  // y = -1.5: the fraction keeps the sign, the power is (1/x)^1.
  Word* c = Val("4");
  Word* d = Val("-1.5");
  arith::Pow(c, d);
  EXPECT_EQ(seen_y, Image(Val("-0.5")));
  // The hook's 2 times the real 1/4 = 0.25 gives 0.5.
  EXPECT_EQ(Fmt(c), " 0.5");
  // |y| < 1 and complex y go to the hook whole.
  Word* e = Val("2");
  arith::Pow(e, Val("0.25"));
  EXPECT_EQ(seen_y, Image(Val("0.25")));
  Word* f = Val("2");
  arith::Pow(f, Val("1+#i"));
  EXPECT_EQ(seen_y, Image(Val("1+#i")));
  // The Powers table expects 2 ^ 0.5 to be refused, which holds only while no hook is installed.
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
  // The plain words among the samples are names that `make` builds by hand; the rest are literals.
  // With 21 samples on each side, 14 operators and 3 precisions this makes 18522 combinations.
  const char* samples[] = {"0",      "1",     "-7",        "65536",   "0.5",       "-1.25",
                           "1//3",   "-5//2", "#i",        "2-3#i",   "0.5+0.25#i", "\"ab\"",
                           "\"\"",   "big",   "bigreal",   "bigq",    "bigc",      "tiny",
                           "pack",   "poly",  "polymod"};
  const uint8_t toks[] = {tok::kPlus, tok::kMinus, tok::kTimes, tok::kDivide, tok::kMod, tok::kIntDiv, tok::kRatDiv,
                          tok::kPower, tok::kEqual,  tok::kNe,  tok::kGt,  tok::kGe,  tok::kLt,     tok::kLe};
  // Pushes exactly one entry for the named sample and returns it. Helper entries used on the way
  // are popped again.
  auto make = [&](const std::string& s) -> Word* {
    Word* v;
    if (s == "big" || s == "bigreal") {
      v = Slot();
      int n = s == "big" ? 540 : 538;
      for (int i = 1; i <= n; ++i) v[i] = Word(0x9E37 * i + 1);
      // The top word must not be 0, or the number would not be in normal form.
      v[n] |= 0x8000;
      v[0] = Word(n | (s == "bigreal" ? kKindReal : 0));
    } else if (s == "bigq" || s == "bigc") {
      Word* a = Slot();
      Word* b = Slot();
      // Two parts of 268 words stay within the 540 words of a slot with room for the headers.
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
        // The second number becomes the imaginary part, and Add merges both into one complex value
        // in `a`.
        MakeImaginary(b);
        arith::Add(a, b);
      }
      calc::Pop();
      v = a;
    } else if (s == "tiny") {
      v = Slot();
      // One unit in the lowest word, the smallest positive real at the precision in force.
      v[0] = Word(kKindReal | 1);
      v[1] = 1;
    } else if (s == "pack") {
      v = Slot();
      v[0] = Word(kKindPacked | 1);
      v[1] = 0;
      Word* e = Val("1//3");
      arith::Add(v, e);
      // Add with two arguments leaves the stack alone, unlike the form without arguments, so the
      // operand is popped here.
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
  // 539 is the extreme case: of 540 words only one is left for the integer part.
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
          // Names the operands, token and precision of a failing combination, which the loop would
          // otherwise hide.
          SCOPED_TRACE(std::string(x) + " op " + std::to_string(tok) + " " + y + " point " +
                       std::to_string(point));
          try {
            Binary(tok);
            EXPECT_EQ(Canonical(a), "");
            // Strings, packed values and the like are skipped because FormatNumber refuses them.
            if (IsNumeric(a)) convert::FormatNumber(a);
          } catch (const KxError& e) {
            EXPECT_NE(e.msg, Msg::Unknown);
            // Each round starts from an empty stack, so running out of entries would mean an
            // operator takes far too many.
            EXPECT_NE(e.msg, Msg::CalcStackFull);
          }
        }
      }
    }
  }
}

// Two valid operands are on the stack, so the Syntax message can only come from the token.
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
