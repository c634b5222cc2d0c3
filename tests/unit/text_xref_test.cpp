// vchg: renaming that would overflow the TextArea is refused before anything
// moves; a rename that fits changes every reference and only those.
#include <gtest/gtest.h>

#include <string>

#include "core_harness.h"
#include "shell/services.h"
#include "text/linestore.h"
#include "text/lister.h"
#include "text/tokens.h"

namespace kx {
namespace {

using coretest::Err;

class XrefTest : public coretest::CoreTest {
 protected:
  void SetUp() override {
    CoreTest::SetUp();
    services::InitSubsystems();
  }
  std::string Listing() {
    std::string out;
    for (uint16_t h = memmap::kTextArea, next; (next = text::NextLine(h)); h = next) out += text::ListLine(h) + "\n";
    return out;
  }
};

TEST_F(XrefTest, VchgChecksTheRoomFirst) {
  // Lines of 50 references to A until fewer than 50 bytes stay free.
  std::string refs = "10 a=a";
  for (int i = 0; i < 48; ++i) refs += "+a";
  int n = 10;
  while (text::FreeBytes() > 400) {
    Line(std::to_string(n) + refs.substr(2));
    n += 10;
  }
  const std::string before = Listing();
  const uint16_t free = text::FreeBytes();
  EXPECT_EQ(Run("vchg a, abcdefgh"), Err(Msg::TextAreaFull));
  EXPECT_EQ(Listing(), before);
  EXPECT_EQ(text::FreeBytes(), free);
  // The same length fits: every A becomes Z, nothing else moves.
  EXPECT_EQ(Run("vchg a to z"), "");
  std::string renamed = before;
  for (char& c : renamed)
    if (c == 'A') c = 'Z';
  EXPECT_EQ(Listing(), renamed);
  EXPECT_EQ(text::FreeBytes(), free);
}

}  // namespace
}  // namespace kx
