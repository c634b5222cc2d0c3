// Value images as programs see them, the kind conversions, the literal items
// of program lines and the CalcStack limits.
#include <functional>

#include "num_support.h"
#include "text/cache.h"

namespace kx::numtest {
namespace {

using V = std::vector<Word>;

// Pins the exact words of each kind. The low ten header bits count the words that follow, lowest
// word first. For 1.5 the header 0x4005 means a real of five words: four of fraction, where 0x8000
// on top is one half, then the integer part 1. In "abc" the top header bit marks an odd byte
// count, since three bytes fill two words.
TEST_F(NumTest, ImagesOfTheDefinition) {
  struct Case {
    const char* what;
    // A callable, so that each value is built inside the loop after the stack reset and not while
    // the table is being set up.
    std::function<Word*()> make;
    V image;
  };
  std::vector<Case> cases = {
      {"1", [&] { return Int(1); }, {0x0001, 0x0001}},
      {"-1", [&] { return Int(-1); }, {0x8001, 0x0001}},
      {"65535", [&] { return Int(65535); }, {0x0001, 0xFFFF}},
      {"65536", [&] { return Int(65536); }, {0x0002, 0x0000, 0x0001}},
      {"1.5", [&] { return Num("1.5"); }, {0x4005, 0, 0, 0, 0x8000, 0x0001}},
      {"0.5", [&] { return Num("0.5"); }, {0x4004, 0, 0, 0, 0x8000}},
      {".5", [&] { return Num(".5"); }, {0x4004, 0, 0, 0, 0x8000}},
      {"0.0", [&] { return Num("0.0"); }, {0x0000}},
      {"0.", [&] { return Num("0."); }, {0x0000}},
      {"3.0", [&] { return Num("3.0"); }, {0x4005, 0, 0, 0, 0, 3}},
      {"1.", [&] { return Num("1."); }, {0x4005, 0, 0, 0, 0, 1}},
      {"0.1", [&] { return Num("0.1"); }, {0x4004, 0x9999, 0x9999, 0x9999, 0x1999}},
      {"-1//3", [&] { return Q(-1, 3); }, {0x1004, 0x8001, 0x0001, 0x0001, 0x0003}},
      {"2//4", [&] { return Q(2, 4); }, {0x1004, 0x0001, 0x0001, 0x0001, 0x0002}},
      {"0//5", [&] { return Q(0, 5); }, {0x0000}},
      {"6//3", [&] { return Q(6, 3); }, {0x0001, 0x0002}},
      {"#i", [&] { return C("0", "1"); }, {0x2003, 0x0000, 0x0001, 0x0001}},
      {"abc", [&] { return Str("abc"); }, {0x8802, 0x6261, 0x0063}},
      {"ab", [&] { return Str("ab"); }, {0x0801, 0x6261}},
      {"empty string", [&] { return Str(""); }, {0x0800}},
  };
  for (auto& c : cases) {
    calc::Reset();
    EXPECT_EQ(Image(c.make()), c.image) << c.what;
  }
}

// Complex, real and rational differences all have to drop their kind when they reach zero; V{0} is
// one word holding 0, not an empty vector.
TEST_F(NumTest, ZeroResultsAreTheSingleWordZero) {
  Word* a = C("2", "1");
  Word* b = C("2", "1");
  arith::Sub(a, b);
  EXPECT_EQ(Image(a), V{0});
  Word* x = Num("0.5");
  Word* y = Num("0.5");
  arith::Sub(x, y);
  EXPECT_EQ(Image(x), V{0});
  Word* q = Q(1, 3);
  Word* r = Q(1, 3);
  arith::Sub(q, r);
  EXPECT_EQ(Image(q), V{0});
}

TEST_F(NumTest, SmallConstructorsRoundTrip) {
  Word* v = Slot();
  for (int64_t x : {int64_t(0), int64_t(1), int64_t(-1), int64_t(65535), int64_t(-65536),
                    INT64_MAX, INT64_MIN, int64_t(1) << 48}) {
    SetInt(v, x);
    EXPECT_EQ(Canonical(v), "") << x;
    int64_t back = 0;
    ASSERT_TRUE(GetInt64(v, back)) << x;
    EXPECT_EQ(back, x);
  }
  SetUInt(v, UINT64_MAX);
  int64_t out;
  EXPECT_FALSE(GetInt64(v, out));
  // The magnitude 2^63 is one too large as a positive number, yet with the sign bit set it is
  // exactly INT64_MIN and must be accepted.
  SetUInt(v, uint64_t(1) << 63);
  EXPECT_FALSE(GetInt64(v, out));
  v[0] |= kSignBit;
  ASSERT_TRUE(GetInt64(v, out));
  EXPECT_EQ(out, INT64_MIN);
  // The kind decides here: 1.0 is refused although its value is whole.
  EXPECT_FALSE(GetInt64(Num("1.0"), out));
  EXPECT_FALSE(GetInt64(Q(1, 2), out));
}

TEST_F(NumTest, StringLimit) {
  Word* v = Slot();
  // 1080 bytes fill 540 words exactly. With 1079 the word count stays the same, the header gains
  // the odd-length bit, and the unused high byte of the last word must be zero.
  SetString(v, std::string(1080, 'x'));
  EXPECT_EQ(v[0], Word(0x0800 | 540));
  SetString(v, std::string(1079, 'x'));
  EXPECT_EQ(v[0], Word(0x8800 | 540));
  EXPECT_EQ(v[540] >> 8, 0);
  EXPECT_EQ(Raised([&] { SetString(v, std::string(1081, 'x')); }), Msg::TooLarge);
}

TEST_F(NumTest, IntegerRealConversions) {
  Word* v = Int(-7);
  // The conversion puts four zero fraction words below the integer, so one word becomes five;
  // 0xC005 is the sign bit, the real kind and length 5.
  IntToReal(v);
  EXPECT_EQ(Image(v), (V{0xC005, 0, 0, 0, 0, 7}));
  RealToInt(v);
  EXPECT_EQ(Image(v), (V{0x8001, 7}));
  Word* z = Int(0);
  IntToReal(z);
  EXPECT_EQ(Image(z), V{0});
  // Besides rounding to 0 and not -1, the result must lose its sign, as there is no negative zero.
  Word* h = Num("-0.75");
  RealToInt(h);
  EXPECT_EQ(Image(h), V{0});  // truncation toward zero
  // 536 words move up by 4 to exactly 540; one more word is too many.
  Word* big = Slot();
  big[0] = 536;
  for (int i = 1; i <= 536; ++i) big[i] = 0xFFFF;
  IntToReal(big);
  EXPECT_EQ(big[0], Word(kKindReal | 540));
  RealToInt(big);
  big[0] = 537;
  big[537] = 1;
  EXPECT_EQ(Raised([&] { IntToReal(big); }), Msg::TooLarge);
}

TEST_F(NumTest, JoiningPartsChecksTheLength) {
  Word* n = Slot();
  n[0] = 300;
  for (int i = 1; i <= 300; ++i) n[i] = Word(i);
  Word* d = Slot();
  d[0] = 238;
  for (int i = 1; i <= 238; ++i) d[i] = 0x8001;
  Word* out = Slot();
  MakeRational(out, n, d);  // 301 + 239 = 540
  EXPECT_EQ(out[0], Word(kKindRational | 540));
  // One more denominator word makes 301 + 240 = 541, past the limit, and a complex pair is held to
  // the same total.
  d[0] = 239;
  d[239] = 3;
  EXPECT_EQ(Raised([&] { MakeRational(out, n, d); }), Msg::TooLarge);
  EXPECT_EQ(Raised([&] { MakeComplex(out, n, d); }), Msg::TooLarge);
  // The numerator may be the destination itself.
  SetInt(out, -5);
  SetInt(d, 7);
  MakeRational(out, out, d);
  EXPECT_EQ(Image(out), (V{0x1004, 0x8001, 5, 1, 7}));
  // A denominator of 1 must collapse to a plain integer, so 9 over 1 gives the image {1, 9}.
  SetInt(d, 1);
  SetInt(out, 9);
  MakeRational(out, out, d);
  EXPECT_EQ(Image(out), (V{1, 9}));
}

TEST_F(NumTest, LiteralItems) {
  struct Case {
    std::string digits;
    std::vector<uint8_t> item;
  } cases[] = {
      {"0", {0xF0}},
      {"00012", {0xF1, 12, 0}},
      {"65535", {0xF1, 0xFF, 0xFF}},
      {"65536", {0xF2, 2, 0, 0, 0, 1, 0}},
      {"", {0xF0}},
  };
  // Each number is written as a program-line item and read back. 0xF0 alone is zero, 0xF1 carries
  // one word low byte first, and 0xF2 carries a word count and then the words: 65536 gives count
  // 2, words 0 and 1. Leading zeros vanish, and no digits at all count as zero.
  for (const Case& c : cases) {
    Word* v = Slot();
    convert::ParseDecimal(c.digits, v);
    uint8_t buf[8];
    int n = convert::WriteLiteral(v, buf);
    EXPECT_EQ(std::vector<uint8_t>(buf, buf + n), c.item) << c.digits;
    Word* back = Slot();
    EXPECT_EQ(convert::ReadLiteral(buf, back), n);
    EXPECT_EQ(Image(back), Image(v));
  }
  Word* v = Slot();
  convert::ParseHex("00ff", v);
  EXPECT_EQ(Image(v), (V{1, 0xFF}));
  convert::ParseHex("", v);
  EXPECT_EQ(Image(v), V{0});
  uint8_t buf[8];
  // v is still zero from the empty hex string. The third argument selects the hex form, which
  // spends three bytes, the tag and a zero count, even on zero.
  EXPECT_EQ(convert::WriteLiteral(v, buf, true), 3);  // 0x0 is 0xF2 with N = 0
  EXPECT_EQ(buf[0], 0xF2);
  // Digits are grouped in fours from the right: CDef, 34AB, then the short group 12 as the top
  // word.
  convert::ParseHex("1234ABCDef", v);
  EXPECT_EQ(Image(v), (V{3, 0xCDef, 0x34AB, 0x12}));
}

TEST_F(NumTest, ReadNumberTakesTheFraction) {
  // "1.05": 0xF1 1, 0x2E, 0xF1 105, then an operator byte.
  const uint8_t text[] = {0xF1, 1, 0, 0x2E, 0xF1, 105, 0, 0xDD};
  Word* v = Slot();
  // The fraction item holds 105, not 5, because a leading 1 keeps the zero of "05". The count 7 is
  // 3 + 1 + 3 bytes and leaves the operator byte unread.
  EXPECT_EQ(convert::ReadNumber(text, v), 7);
  Word* want = Num("1.05");
  EXPECT_EQ(Image(v), Image(want));
  const uint8_t plain[] = {0xF2, 1, 0, 0x34, 0x12, 0x2C};
  EXPECT_EQ(convert::ReadNumber(plain, v), 5);
  EXPECT_EQ(Image(v), (V{1, 0x1234}));
  // A byte that starts no number gives 0, meaning nothing was consumed.
  const uint8_t none[] = {0x22};
  EXPECT_EQ(convert::ReadNumber(none, v), 0);
}

TEST_F(NumTest, LiteralLimit) {
  Word* v = Slot();
  // 65536^540 - 1 has 2601 digits; 65536^540 does not fit.
  std::string max(2601, '0');
#ifdef KX_HAVE_GMP
  mpz_t z;
  mpz_init(z);
  mpz_ui_pow_ui(z, 2, 540 * 16);
  mpz_sub_ui(z, z, 1);
  max = ZStr(z, 10);
  convert::ParseDecimal(max, v);
  EXPECT_EQ(v[0], 540);
  mpz_add_ui(z, z, 1);
  std::string over = ZStr(z, 10);
  EXPECT_EQ(Raised([&] { convert::ParseDecimal(over, v); }), Msg::TooLarge);
  // Leading zeros must not hide the overflow.
  EXPECT_EQ(Raised([&] { convert::ParseDecimal("000" + over, v); }), Msg::TooLarge);
  mpz_clear(z);
#endif
  EXPECT_EQ(Raised([&] { convert::ParseDecimal(std::string(3000, '9'), v); }), Msg::TooLarge);
  // Four hex digits make a word, so 2160 digits fill all 540 words and one more is too long.
  EXPECT_EQ(Raised([&] { convert::ParseHex(std::string(2161, 'f'), v); }), Msg::TooLarge);
  convert::ParseHex(std::string(2160, 'f'), v);
  EXPECT_EQ(v[0], 540);
}

TEST_F(NumTest, ScratchBelowTheFloorIsCalcStackFull) {
  // A program text that leaves room for three slots only.
  Word* a = Q(1, 3);
  Word* b = Q(1, 6);
  // The two operands already occupy two of those slots, which leaves too little scratch room for
  // the sum.
  text::SetTextEnd(uint16_t(memmap::kRemainderCell - 4 * memmap::kValueSlotBytes));
  EXPECT_EQ(Raised([&] { arith::Add(); }), Msg::CalcStackFull);
  EXPECT_EQ(calc::Depth(), 2);  // the frame's reservation is released
  (void)a;
  (void)b;
  text::SetTextEnd(memmap::kTextArea + 1);
  // The same operands are added again once there is room; the correct 1/3 + 1/6 = 1/2 shows that
  // the failed attempt left them unchanged.
  arith::Add();
  EXPECT_EQ(Fmt(calc::Top()), " 1//2");
}

}  // namespace
}  // namespace kx::numtest
