#include <gtest/gtest.h>

#include <string>

#include "files/reference.h"
#include "text/tokens.h"

namespace kx::files {
namespace {

// Every keyword of the four tables has its topic in the reference, found by
// the spelling a user types (help "left$", the help key on "left$(").
TEST(Reference, EveryKeywordHasATopic) {
  std::string missing, elsewhere;
  for (auto table : {text::TableA(), text::TableB(), text::TableC(), text::TableD()})
    for (const text::Keyword& k : table) {
      const ReferenceFile* f = FindTopic(k.spelling);
      if (!f) {
        missing += std::string(" ") + k.spelling;
        continue;
      }
      // The topic found is the one that names this spelling.
      bool named = false;
      for (const std::string& s : TopicSpellings(f->text)) named |= s == k.spelling || s + "(" == k.spelling;
      if (!named) elsewhere += std::string(" ") + k.spelling + "->" + f->name;
    }
  EXPECT_EQ(missing, "");
  EXPECT_EQ(elsewhere, "");
}

TEST(Reference, LookupIgnoresCaseAndEndings) {
  ASSERT_NE(FindTopic(""), nullptr);
  EXPECT_STREQ(FindTopic("")->name, "README.md");
  for (const char* t : {"LEFT$", "left(", "Left$(", " left "}) {
    ASSERT_NE(FindTopic(t), nullptr) << t;
    EXPECT_STREQ(FindTopic(t)->name, "left.md") << t;
  }
  EXPECT_EQ(FindTopic("no such topic"), nullptr);
  // A spelling that differs only by "$" does not hide an exact one.
  EXPECT_STREQ(FindTopic("input")->name, "input.md");
  EXPECT_STREQ(FindTopic("input$")->name, "input-keys.md");
  EXPECT_STREQ(FindTopic("INPUT$(")->name, "input-keys.md");
  EXPECT_STREQ(FindTopic("str$")->name, "str.md");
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

#include <cstring>
#include <vector>

#include "screen/screen.h"
#include "core_harness.h"
#include "files/help.h"

namespace kx::coretest {
namespace {

// A terminal that answers every key request from a list (ESC when it runs out).
class FakeTerminal : public Capture {
 public:
  bool FullScreen() const override { return true; }
  int ReadKey() override {
    ++reads;
    if (keys.empty()) return 0x1B;
    const int k = keys.front();
    keys.erase(keys.begin());
    return k;
  }
  std::vector<int> keys;
  int reads = 0;
};

class HelpPagerTest : public CoreTest {
 protected:
  void SetUp() override {
    CoreTest::SetUp();
    platform::SetConsole(&term);
    screen::Write("kept on the screen");
  }
  std::vector<uint8_t> Cells() const {
    return std::vector<uint8_t>(screen::Shadow(), screen::Shadow() + screen::Columns() * screen::Rows() * 2);
  }
  FakeTerminal term;
};

// The pager draws over the screen and gives every cell and the cursor back;
// nothing reaches the output stream, also for a word without a topic (the
// help key must not write into the line being edited).
TEST_F(HelpPagerTest, PagesOverTheScreenAndRestoresIt) {
  for (const char* topic : {"dir", "no-such-word"}) {
    const std::vector<uint8_t> before = Cells();
    const int x = screen::X(), y = screen::Y();
    term.out.clear();
    term.reads = 0;
    term.keys = {' ', ' ', 0x12, 0x18, 0x05, 0x11};
    files::ShowHelp(topic);
    EXPECT_EQ(term.reads, 7) << topic;  // six keys, then ESC
    EXPECT_EQ(term.out, "") << topic;
    EXPECT_TRUE(Cells() == before) << topic;
    EXPECT_EQ(screen::X(), x);
    EXPECT_EQ(screen::Y(), y);
  }
}

}  // namespace
}  // namespace kx::coretest
