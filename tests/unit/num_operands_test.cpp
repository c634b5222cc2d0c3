// The operations on operands read in place give exactly the CalcStack
// operator's result on copies, or decline and leave everything untouched.
#include "num/operands.h"

#include "num_support.h"

namespace kx::numtest {
namespace {

// Supplies random operands and the reference result for the differential tests. Random builds an
// image directly in a slot, and General runs the ordinary operator on copies, so a test can
// compare without losing its operands.
class OperandsTest : public NumTest {
 protected:
  // An integer or real of n words with random words (a nonzero top), sign.
  void Random(Word* v, int n, Word kind, bool neg) {
    // Zero has one form, a bare header of 0, so neither the kind nor the sign may be set on it.
    if (n == 0) {
      v[0] = 0;
      return;
    }
    for (int i = 1; i <= n; ++i) v[i] = Word(rng_());
    // Runs of 0xFFFF and 0 carry and borrow across whole limbs.
    if (rng_() % 3 == 0)
      for (int i = 1; i <= n; ++i) v[i] = rng_() % 2 ? 0xFFFF : 0;
    // Has to follow the pattern above, which may have cleared the top word; a number whose length
    // counts a zero top word is not in normal form.
    if (v[n] == 0) v[n] = 1;
    v[0] = Word(kind | n | (neg ? kSignBit : 0));
  }
  // The operator on copies at the CalcStack top, or the message it raised.
  std::vector<Word> General(uint8_t tok, const Word* a, const Word* b, std::optional<Msg>& raised) {
    // The saved top is put back at the end because a raised message may leave the two copies on
    // the stack. The result is read into a vector before that.
    uint16_t top = g.num.calc_top;
    CopyValue(calc::Push(), a);
    CopyValue(calc::Push(), b);
    raised = Raised([&] { arith::Binary(tok); });
    std::vector<Word> r = raised ? std::vector<Word>{} : Image(calc::Top());
    g.num.calc_top = top;
    return r;
  }
  // One draw in six gives 0 to 8 words and one in six 536 to 540, so short values and those near
  // the length limit come up far more often than an even spread would give.
  int Length() {
    switch (rng_() % 6) {
      case 0: return int(rng_() % 9);
      case 1: return 536 + int(rng_() % 5);
      default: return int(rng_() % 541);
    }
  }
  // The fixed seed makes a failing round repeat, and each test starts the sequence afresh because
  // it gets its own fixture.
  std::mt19937 rng_{7};
};

TEST_F(OperandsTest, SumsAndDifferencesMatchTheOperator) {
  Word* a = Slot();
  Word* b = Slot();
  Word* d = Slot();
  Word* before = Slot();
  int declined = 0;
  for (int round = 0; round < 6000; ++round) {
    // Every seventh round forces equal lengths, so that which magnitude is larger depends on the
    // words and not on the length.
    int la = Length(), lb = round % 7 == 0 ? la : Length();
    // The XOR turns an integer kind into a real one and back, so about one pair in five is mixed.
    Word ka = rng_() % 4 ? kKindInt : kKindReal, kb = rng_() % 5 ? ka : Word(ka ^ kKindReal);
    Random(a, la, ka, rng_() % 2);
    Random(b, lb, kb, rng_() % 2);
    if (round % 11 == 0) CopyValue(b, a);  // equal magnitudes cancel to zero
    bool sub = rng_() % 2;
    std::optional<Msg> raised;
    std::vector<Word> want = General(sub ? tok::kMinus : tok::kPlus, a, b, raised);
    // Apart from both operands, over the left one, over the right one.
    for (int where = 0; where < 3; ++where) {
      // Two of the three placements overwrite an operand, so both are restored after each one; the
      // single expected image then holds for all three.
      Word save_a[kSlotWords], save_b[kSlotWords];
      std::memcpy(save_a, a, sizeof save_a);
      std::memcpy(save_b, b, sizeof save_b);
      Word* dst = where == 0 ? d : where == 1 ? a : b;
      // Apart from the operands, the slot is filled with a marker; over an operand, its words stay
      // as they are. In both cases `before` records what the destination held before the call.
      for (int i = 0; i < kSlotWords; ++i) dst[i] = before[i] = where ? dst[i] : Word(0xA5A5);
      bool done = operands::AddSub(dst, a, b, sub);
      std::vector<Word> got = done ? Image(dst) : std::vector<Word>{};
      if (done) {
        ASSERT_FALSE(raised) << "la " << la << " lb " << lb;
        ASSERT_EQ(got, want) << "la " << la << " lb " << lb << " sub " << sub << " where " << where;
        // Nothing past the result's own words.
        for (int i = ImageWords(dst); i < kSlotWords; ++i) ASSERT_EQ(dst[i], before[i]) << i << " where " << where;
      } else {
        // Declined: only operands that may overflow or need scaling or another kind.
        ASSERT_TRUE(la >= kMaxWords || lb >= kMaxWords || (la && lb && ka != kb) || (IsNeg(a) != (IsNeg(b) != sub)))
            << la << " " << lb;
        ++declined;
        // The whole slot is compared, not just the image, so a partial write before declining
        // would show.
        ASSERT_EQ(0, std::memcmp(dst, before, 2 * size_t(kSlotWords))) << where;
      }
      std::memcpy(a, save_a, sizeof save_a);
      std::memcpy(b, save_b, sizeof save_b);
    }
  }
  // Guards against passing by declining everything: of 18,000 calls, fewer than a third may
  // decline.
  EXPECT_LT(declined, 6000);
}

TEST_F(OperandsTest, OneOperandForBoth) {
  Word* a = Slot();
  Word* d = Slot();
  for (int n : {0, 1, 3, 4, 5, 8, 100, 269, 270, 539, 540}) {
    for (bool sub : {false, true}) {
      Random(a, n, kKindInt, n % 2);
      std::optional<Msg> raised;
      std::vector<Word> want = General(sub ? tok::kMinus : tok::kPlus, a, a, raised);
      bool done = operands::AddSub(d, a, a, sub);
      // At full length the call must decline even for a - a, whose result would be zero.
      if (n >= kMaxWords) {
        EXPECT_FALSE(done);
        continue;
      }
      ASSERT_TRUE(done);
      EXPECT_EQ(Image(d), want) << n;
      // Runs last because it overwrites the operand with the result.
      ASSERT_TRUE(operands::AddSub(a, a, a, sub));
      EXPECT_EQ(Image(a), want) << n;
    }
  }
}

TEST_F(OperandsTest, OtherKindsDecline) {
  Word* d = Slot();
  d[0] = 0x1234;
  for (auto [x, y] : {std::pair{"\"ab\"", "\"c\""}, {"1//3", "2"}, {"2", "1+#i"}, {"1.5", "3"}}) {
    EXPECT_FALSE(operands::AddSub(d, Val(x), Val(y), false)) << x << " " << y;
    // Val leaves one slot per value, so two pops bring the stack back to d.
    calc::Pop();
    calc::Pop();
  }
  EXPECT_EQ(d[0], 0x1234);
}

TEST_F(OperandsTest, RelationsAndArithmeticMatchTheOperator) {
  const char* vals[] = {"0", "7", "-7", "65536", "1.5", "-1.5", "1//3", "-2//7", "2+3#i", "\"ab\"", "\"abc\"",
                        "123456789012345678901234567890", "-123456789012345678901234567890.25"};
  const uint8_t relations[] = {tok::kEqual, tok::kNe, tok::kGt, tok::kGe, tok::kLt, tok::kLe, tok::kAnd, tok::kOr};
  const uint8_t arithmetic[] = {tok::kPlus, tok::kMinus, tok::kTimes, tok::kDivide, tok::kRatDiv,
                                tok::kIntDiv, tok::kMod, tok::kPower};
  for (const char* x : vals) {
    for (const char* y : vals) {
      Word* a = Val(x);
      Word* b = Val(y);
      for (uint8_t t : relations) {
        std::optional<Msg> raised;
        std::vector<Word> want = General(t, a, b, raised);
        // Starts at -1, the answer Truth gives for a token that is not a relation, as the kPlus
        // check below shows.
        int got = -1;
        std::optional<Msg> got_raised = Raised([&] { got = operands::Truth(t, a, b); });
        ASSERT_EQ(got_raised, raised) << x << " " << int(t) << " " << y;
        if (!raised) {
          ASSERT_EQ(want[0], Word(got)) << x << " " << int(t) << " " << y;  // header 1 or 0
        }
      }
      EXPECT_EQ(operands::Truth(tok::kPlus, a, b), -1);
      for (uint8_t t : arithmetic) {
        std::optional<Msg> raised;
        std::vector<Word> want = General(t, a, b, raised);
        // Arith writes its result over the left operand, so it works on a copy and a stays intact
        // for the remaining tokens.
        Word* l = Slot();
        CopyValue(l, a);
        bool done = false;
        std::optional<Msg> got_raised = Raised([&] { done = operands::Arith(t, l, b); });
        // With a string on either side Arith must return false and raise nothing, whatever the
        // operator did. For numbers it must raise the same message or give the same image.
        if (!IsNumeric(a) || !IsNumeric(b)) {
          EXPECT_FALSE(done);
          EXPECT_FALSE(got_raised);
        } else {
          ASSERT_EQ(got_raised, raised) << x << " " << int(t) << " " << y;
          if (!raised) {
            ASSERT_EQ(Image(l), want) << x << " " << int(t) << " " << y;
          }
        }
        calc::Pop();
      }
      calc::Pop();
      calc::Pop();
    }
  }
}

}  // namespace
}  // namespace kx::numtest
