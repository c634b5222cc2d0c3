#include "platform/sjis.h"

#include <gtest/gtest.h>

#include "shell/messages.h"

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
  EXPECT_EQ(sjis::FromUtf8("\xFF\xC3"), "??");
  EXPECT_EQ(sjis::ToUtf8("\x81"), "\xEF\xBF\xBD");
  EXPECT_TRUE(sjis::LooksLikeUtf8("日本"));
  EXPECT_FALSE(sjis::LooksLikeUtf8("abc"));
  EXPECT_FALSE(sjis::LooksLikeUtf8("\x93\xFA"));
}

}  // namespace
}  // namespace kx
