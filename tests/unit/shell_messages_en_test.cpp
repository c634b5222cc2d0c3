// The English texts: one for every message and start-up text, readable ASCII,
// told apart from each other, and chosen only by the session's language.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "base/interp.h"
#include "base/messages_en.h"

namespace kx {
namespace {

// Bytes from 0x80 up fail whether char is signed or not: 0x93 is either negative, so below 0x20,
// or 147, so above 0x7E. An empty string passes, so callers that need text check for that
// themselves.
bool PrintableAscii(const std::string& s) {
  for (char c : s)
    if (c < 0x20 || c > 0x7E) return false;
  return true;
}

TEST(ShellMessagesEn, EveryMessageHasItsOwnEnglishText) {
  std::set<std::string> seen;
  for (int m = 0; m < kMessageCount; ++m) {
    SCOPED_TRACE(m);
    // Fatal, because building a std::string from a null pointer is undefined.
    ASSERT_NE(kMessageTableEn[m], nullptr);
    const std::string en = kMessageTableEn[m];
    EXPECT_FALSE(en.empty());
    EXPECT_TRUE(PrintableAscii(en)) << en;
    EXPECT_NE(en.back(), ' ') << "the error path writes the blank behind it";
    EXPECT_TRUE(seen.insert(en).second) << "two messages read alike: " << en;
  }
  // The loop stops at kMessageCount, so only this comparison notices surplus rows in the table.
  EXPECT_EQ(std::size(kMessageTableEn), size_t(kMessageCount));
}

TEST(ShellMessagesEn, StartupTextsInBothLanguages) {
  for (const StartupTexts& t : kStartupTexts) {
    ASSERT_NE(t.ja, nullptr);
    ASSERT_NE(t.en, nullptr);
    EXPECT_TRUE(PrintableAscii(t.en)) << t.en;
    EXPECT_STRNE(t.ja, t.en);
  }
}

TEST(ShellMessagesEn, LanguageChoosesTheTextShown) {
  // The flag is global and outlives the test. The checks below are EXPECTs, which carry on after a
  // failure, so the restore at the end is still reached.
  const bool saved = host.shell.english;
  host.shell.english = false;
  EXPECT_STREQ(MessageText(int(Msg::DivByZero)), kMessageTable[int(Msg::DivByZero)]);
  EXPECT_STREQ(Text(StartupText::FreeTextAfter), kStartupTexts[size_t(StartupText::FreeTextAfter)].ja);
  host.shell.english = true;
  EXPECT_STREQ(MessageText(int(Msg::DivByZero)), "Division by 0");
  EXPECT_STREQ(Text(StartupText::ConstantsMissing), "KXCONST7.DAT not found.");
  host.shell.english = saved;
}

}  // namespace
}  // namespace kx
