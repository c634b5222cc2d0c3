#include "platform/sjis.h"

#include <gtest/gtest.h>

#include "base/messages.h"

namespace kx {
namespace {

TEST(Sjis, RoundTripsMessagesAndKana) {
  for (const char* m : kMessageTable) {
    std::string s = m;
    EXPECT_EQ(sjis::FromUtf8(sjis::ToUtf8(s)), s);
  }
  EXPECT_EQ(sjis::ToUtf8("\x93\xFA\x96\x7B"), "日本");
  EXPECT_EQ(sjis::FromUtf8("ｱｲ"), "\xB1\xB2");
  EXPECT_EQ(sjis::ToUtf8(kMessageTable[10]), "0 で除算をしました");
}

TEST(Sjis, BadInputNeverThrows) {
  EXPECT_EQ(sjis::FromUtf8("\xFF\xC3"), "\x81\xAC\x81\xAC");
  EXPECT_EQ(sjis::ToUtf8("\x81"), "\xEF\xBF\xBD");
  EXPECT_TRUE(sjis::LooksLikeUtf8("日本"));
  EXPECT_FALSE(sjis::LooksLikeUtf8("abc"));
  EXPECT_FALSE(sjis::LooksLikeUtf8("\x93\xFA"));
}

// Input with no Shift-JIS form arrives as 〓 (0x81AC), one per bad byte or
// unmappable character; everything valid passes unchanged.
TEST(Sjis, InputBoundaryMapsToGeta) {
  const std::string g = "\x81\xAC";
  const struct {
    const char* in;
    std::string want;
  } utf8[] = {
      {"print 1", "print 1"},
      {"\x80", g},                               // lone continuation byte
      {"a\xE6\x97" "b", "a" + g + g + "b"},          // truncated three-byte sequence
      {"\xC0\xAF", g + g},                       // overlong '/'
      {"\xED\xA0\x80", g + g + g},               // surrogate
      {"\xF4\x90\x80\x80", g + g + g + g},       // beyond U+10FFFF
      {"\xF0\x9F\x98\x80x", g + "x"},           // emoji: valid, no Shift-JIS form
      {"\xC3\xA9", g},                           // e acute
      {"\xE3\x80\x93", g},                       // 〓 itself
      {"\x01\t\x7F", "\x01\t\x7F"},              // control bytes stay
  };
  for (const auto& c : utf8) EXPECT_EQ(sjis::FromUtf8(c.in), c.want) << c.in;
  const struct {
    std::string in, want;
  } raw[] = {
      {"\x93\xFA\x96\x7B", "\x93\xFA\x96\x7B"},   // 日本
      {"\xB1 \xDF", "\xB1 \xDF"},                 // half-width kana
      {"\x80\xA0\xFD\xFE\xFF", g + g + g + g + g},  // never a character
      {"\x93", g},                                // lead byte at the end
      {"\x93 a", g + " a"},                       // lead byte without trail
      {"\x93\x7F", g + "\x7F"},
  };
  for (const auto& c : raw) EXPECT_EQ(sjis::FromSjis(c.in), c.want) << c.in;
  EXPECT_EQ(sjis::EncodeInput(0x1F600), g);
  EXPECT_EQ(sjis::EncodeInput(0xD800), g);
  EXPECT_EQ(sjis::EncodeInput(0x65E5), "\x93\xFA");
}

}  // namespace
}  // namespace kx
