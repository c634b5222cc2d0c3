#include <gtest/gtest.h>

#include <string>

#include "files/reference.h"
#include "text/tokens.h"

namespace kx::files {
namespace {

// Every keyword of the four tables has its topic in the reference, found by
// the spelling a user types (help "left$", the help key on "left$(").
TEST(Reference, EveryKeywordHasATopic) {
  std::string missing;
  for (auto table : {text::TableA(), text::TableB(), text::TableC(), text::TableD()})
    for (const text::Keyword& k : table)
      if (!FindTopic(k.spelling)) missing += std::string(" ") + k.spelling;
  EXPECT_EQ(missing, "");
}

TEST(Reference, LookupIgnoresCaseAndEndings) {
  ASSERT_NE(FindTopic(""), nullptr);
  EXPECT_STREQ(FindTopic("")->name, "README.md");
  for (const char* t : {"LEFT$", "left(", "Left$(", " left "}) {
    ASSERT_NE(FindTopic(t), nullptr) << t;
    EXPECT_STREQ(FindTopic(t)->name, "left.md") << t;
  }
  EXPECT_EQ(FindTopic("no such topic"), nullptr);
}

TEST(Reference, PlainTextDropsMarks) {
  const auto lines = PlainText("# top\n\nSee [dir](dir.md) and `x`.\n\n```kalrix\nprint 1\n```\n");
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0], "top");
  EXPECT_EQ(lines[2], "See dir and x.");
  EXPECT_EQ(lines[4], "    print 1");
}

}  // namespace
}  // namespace kx::files
