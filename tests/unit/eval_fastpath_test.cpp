// The evaluator's fast path for small integers against the general operator
// path: the same image, the same RemainderCell, the same error, on edge and
// random operands of up to five words (both sides of the fast range).
#include "eval/eval.h"
#include "num_support.h"

namespace kx::numtest {
namespace {

using namespace arith;

// Power, both divisions and the logical operators are listed beside the integer ones: however
// ApplyOperator handles a code, its outcome has to equal that of Binary.
constexpr uint8_t kOps[] = {tok::kPlus, tok::kMinus, tok::kTimes, tok::kMod, tok::kIntDiv, tok::kEqual, tok::kNe,
                            tok::kGt,  tok::kGe,  tok::kLt,  tok::kLe,  tok::kDivide,    tok::kRatDiv, tok::kPower,
                            tok::kOr,  tok::kAnd};

// When an error is raised `result` stays empty, and equality then rests on the message and the
// remainder.
struct Outcome {
  std::vector<Word> result, rem;
  std::optional<Msg> err;
  bool operator==(const Outcome&) const = default;
};

class FastPathTest : public NumTest {
 protected:
  // Builds an integer image: word 0 holds the sign bit and the word count, then the magnitude
  // follows, lowest word first. 65536 becomes 2, 0, 1. Zero gets a plain 0 header even when `neg`
  // is set. `v` needs room for six words.
  static void Put(Word* v, bool neg, uint64_t lo, Word hi5) {
    int n = 0;
    Word w[5] = {Word(lo), Word(lo >> 16), Word(lo >> 32), Word(lo >> 48), hi5};
    // The count reaches up to the highest nonzero word, so zero words below it are kept.
    for (int i = 0; i < 5; ++i)
      if (w[i]) n = i + 1;
    for (int i = 0; i < n; ++i) v[1 + i] = w[i];
    v[0] = n ? Word((neg ? kSignBit : 0) | n) : 0;
  }
  Outcome Run(bool fast, uint8_t tok, const std::vector<Word>& a, const std::vector<Word>& b) {
    calc::Reset();
    // A known remainder is planted before each run, so a path that writes the cell when the other
    // leaves it alone is noticed.
    calc::RemainderCell()[0] = 0x0001;
    calc::RemainderCell()[1] = 0x1234;
    Word* l = calc::Push();
    std::copy(a.begin(), a.end(), l);
    Word* r = calc::Push();
    std::copy(b.begin(), b.end(), r);
    Outcome o;
    o.err = Raised([&] { fast ? eval::ApplyOperator(tok) : arith::Binary(tok); });
    if (!o.err) {
      EXPECT_EQ(calc::Depth(), 1);
      o.result = Image(l);
      if (tok >= tok::kEqual && tok <= tok::kNe) o.result.push_back(l[1]);  // truth images keep word 1
    }
    // Read after a failure as well, because both paths must leave the same remainder then too.
    o.rem = Image(calc::RemainderCell());
    return o;
  }
  void Compare(const std::vector<Word>& a, const std::vector<Word>& b) {
    for (uint8_t tok : kOps) {
      Outcome f = Run(true, tok, a, b), s = Run(false, tok, a, b);
      EXPECT_TRUE(f == s) << "op " << std::hex << int(tok) << " lhs " << Show(a.data()) << " rhs "
                          << Show(b.data());
    }
  }
};

TEST_F(FastPathTest, EdgeOperandsMatchTheGeneralPath) {
  // The magnitudes sit on both sides of the 16, 32, 48 and 63-bit limits and end at the largest
  // 64-bit value.
  const uint64_t mags[] = {0,          1,           2,           3,          7,
                           32767,      32768,       65535,       65536,      65537,
                           0xFFFFFFFF, 0x100000000, 0xFFFFFFFFFFFF, 0x1000000000000,
                           0x7FFFFFFFFFFFFFFF, 0x8000000000000000, 0xFFFFFFFFFFFFFFFF};
  std::vector<std::vector<Word>> vals;
  Word buf[8];
  for (uint64_t m : mags)
    for (bool neg : {false, true}) {
      Put(buf, neg, m, 0);
      vals.emplace_back(buf, buf + ImageWords(buf));
    }
  Put(buf, false, 5, 1);  // five words: outside the fast range
  vals.emplace_back(buf, buf + ImageWords(buf));
  for (auto& a : vals)
    for (auto& b : vals) Compare(a, b);
}

TEST_F(FastPathTest, RandomOperandsMatchTheGeneralPath) {
  std::mt19937_64 rng(4);
  Word buf[8];
  auto pick = [&] {
    // Drawing the bit length first makes short operands as likely as long ones. 64 is handled
    // apart because a shift by the full width is undefined, and 65 adds a fifth word, kept nonzero
    // by the |1.
    int bits = int(rng() % 66);
    uint64_t m = bits >= 64 ? rng() : rng() & ((uint64_t(1) << bits) - 1);
    Put(buf, rng() & 1, m, bits == 65 ? Word(rng() | 1) : Word(0));
    return std::vector<Word>(buf, buf + ImageWords(buf));
  };
  for (int i = 0; i < 3000; ++i) Compare(pick(), pick());
}

TEST_F(FastPathTest, OtherKindsStayOnTheGeneralPath) {
  calc::Reset();
  std::vector<std::string> others = {"1//3", "0.5", "#i", "\"ab\""};
  // Each kind is tried on both sides of an integer. The images are copied out because the calc
  // stack is reset before the next value is built.
  for (auto& o : others) {
    calc::Reset();
    Word* x = Val(o);
    std::vector<Word> xv = Image(x);
    calc::Reset();
    Word* y = Val("12");
    std::vector<Word> yv = Image(y);
    Compare(xv, yv);
    Compare(yv, xv);
  }
}

}  // namespace
}  // namespace kx::numtest
