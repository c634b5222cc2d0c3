// val( and decode( of arbitrary bytes end in a value or a message, never in a
// crash; encode( and decode( round-trip; string results respect 1,080 bytes.
#include <random>

#include "builtins/poly.h"
#include "builtins/strings.h"
#include "core_harness.h"
#include "shell/dispatch_tables.h"

namespace kx::coretest {
namespace {

class StrTest : public CoreTest {
 protected:
  void SetUp() override {
    builtins::RegisterPoly();
    builtins::RegisterStrings();
    CoreTest::SetUp();
    shell::WireDispatchTables();
  }
};

std::string HexLiteral(const std::string& bytes) {
  // chr( of a hexadecimal literal yields the bytes, lowest first.
  static const char* d = "0123456789abcdef";
  std::string h = "0x";
  for (size_t i = bytes.size(); i-- > 0;) {
    h += d[uint8_t(bytes[i]) >> 4];
    h += d[uint8_t(bytes[i]) & 15];
  }
  return h;
}

TEST_F(StrTest, ValAndDecodeOfArbitraryBytesNeverCrash) {
  std::mt19937 rng(5);
  for (int t = 0; t < 600; ++t) {
    std::string b(1 + rng() % 24, '\0');
    for (auto& c : b) c = char(rng() % 256);
    if (b.back() == 0) b.back() = 1;
    std::string lit = HexLiteral(b);
    Run("s = chr(" + lit + ")");
    Run("x = val(s)");
    Run("x = val(chr(0) + s)");
    Run("x = decode(chr(0) + s)");
    Run("x = decode(encode(s))");
  }
  EXPECT_EQ(Run("print val(\"1+2*3\")"), " 7 \n");
}

TEST_F(StrTest, EncodeDecodeRoundTrip) {
  for (const char* src : {"1+2*3", "a*(b+c)", "sin(x)^2", "left(t,2)+chr(65)", "1.05+0x1f"}) {
    std::string once = Run(std::string("print decode(encode(\"") + src + "\"))");
    std::string twice = Run(std::string("print decode(encode(decode(encode(\"") + src + "\"))))");
    EXPECT_EQ(once, twice) << src;
    EXPECT_EQ(once.find('!'), std::string::npos) << src << " " << once;
  }
  Run("a = 4");
  EXPECT_EQ(Run("print val(encode(\"a*a\"))"), " 16 \n");
}

TEST_F(StrTest, ResultsStayWithinTheStringLimit) {
  const std::string big = Err(Msg::TooLarge);
  EXPECT_EQ(Run("x = spc(1080) + \"a\""), big);
  EXPECT_EQ(Run("x = hex(spc(541))"), big);
  // zenkaku( stops at 1,080 bytes: 540 full-width blanks.
  EXPECT_EQ(Run("x = zenkaku(spc(1000)) : print mid(x, 1079, 2) = zenkaku(\" \"); mid(x, 1081) = \"\""),
            " 1  1 \n");
  EXPECT_EQ(Run("x = chr(2^8639) + chr(2^8639) + chr(1)"), big);
  // 513 numbers take 3 bytes each as tokens.
  std::string doubling = "x = \"+1\"";
  for (int i = 0; i < 9; ++i) doubling += " : x = x + x";
  Run(doubling + " : x = \"1\" + x");
  EXPECT_EQ(Run("y = encode(x)"), big);
  EXPECT_EQ(Run("print val(x)"), big);
  EXPECT_EQ(Run("print val(right(x, 500))"), " 250 \n");
}

}  // namespace
}  // namespace kx::coretest
