// Memory images in one process: the layout word, the checks that refuse a
// damaged image before anything changes, and a round trip of the state.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>

#include "core_harness.h"
#include "files/freeze.h"

namespace kx {
namespace {

using files::kImageHeaderBytes;

class FreezeTest : public coretest::CoreTest {
 protected:
  // The image with `bytes` written over the state field at `offset` and
  // sealed again, so only the plausibility checks can refuse it.
  std::string Patched(size_t offset, const void* bytes, size_t n) {
    std::string img = files::MakeImage();
    std::memcpy(img.data() + kImageHeaderBytes + offset, bytes, n);
    files::SealImage(img);
    return img;
  }
  bool Accepted(const std::string& img, Msg* why = nullptr) {
    files::MeltedImage m;
    Msg w = Msg::Syntax;
    const bool ok = files::ReadImage(img, m, w);
    if (why) *why = w;
    return ok;
  }
};

TEST_F(FreezeTest, LayoutWordIsStableAndInTheHeader) {
  EXPECT_EQ(files::LayoutCheckWord(), files::LayoutCheckWord());
  const std::string img = files::MakeImage();
  uint32_t w;
  std::memcpy(&w, img.data() + 8, 4);
  EXPECT_EQ(w, files::LayoutCheckWord());
  EXPECT_TRUE(Accepted(img));
}

TEST_F(FreezeTest, RoundTripRestoresTheState) {
  Line("10 a = 1");
  Run("point 6 : b = 2^100");
  const std::string img = files::MakeImage();
  files::MeltedImage m;
  Msg why;
  ASSERT_TRUE(files::ReadImage(img, m, why));
  text::ClearProgram();
  Run("b = 0 : point 4");
  ASSERT_EQ(DSRd16(memmap::kTextArea), 0);
  files::ApplyImage(m);
  EXPECT_EQ(g.num.point, 6);
  EXPECT_EQ(Run("print b"), " 1267650600228229401496703205376 \n");
  EXPECT_NE(DSRd16(memmap::kTextArea), 0);
}

// Each field holds a value no running interpreter can produce; ReadImage must
// refuse it (the state it would index or load is outside its range).
TEST_F(FreezeTest, ImplausibleFieldsAreRefused) {
  const int too_many_for = kForFrames + 1, too_many_calls = -1, labels = kMaxLabels + 1;
  const uint16_t calc_unaligned = memmap::kRemainderCell - 2, text_end = memmap::kTextAreaEnd + 1;
  const uint16_t array_free = 0xFFFF;
  const int cursor = 500;
  const uint8_t bad_bool = 2, bad_mode = 3;
  const uint32_t seed = 0;
  const uint16_t modulus = 91;  // 7 x 13
  struct Case {
    const char* what;
    size_t offset;
    const void* bytes;
    size_t n;
  } cases[] = {
      {"for_top", offsetof(Interp, exec) + offsetof(ExecState, for_top), &too_many_for, sizeof(int)},
      {"call_top", offsetof(Interp, exec) + offsetof(ExecState, call_top), &too_many_calls, sizeof(int)},
      {"label_count", offsetof(Interp, flow) + offsetof(FlowState, label_count), &labels, sizeof(int)},
      {"calc_top", offsetof(Interp, num) + offsetof(NumState, calc_top), &calc_unaligned, 2},
      {"text_end", offsetof(Interp, text) + offsetof(TextState, text_end), &text_end, 2},
      {"array_free", offsetof(Interp, vars) + offsetof(VarState, array_free), &array_free, 2},
      {"cursor", offsetof(Interp, con) + offsetof(ConsoleState, x), &cursor, sizeof(int)},
      {"bool", offsetof(Interp, num) + offsetof(NumState, school), &bad_bool, 1},
      {"calc_floor", offsetof(Interp, num) + offsetof(NumState, calc_floor), &text_end, 2},
      {"file mode", offsetof(Interp, files) + offsetof(FilesState, data) + sizeof(DataFileEntry), &bad_mode, 1},
      {"random seed", offsetof(Interp, bi) + offsetof(BuiltinState, rnd_seed), &seed, 4},
      {"modulus", offsetof(Interp, bi) + offsetof(BuiltinState, modulus), &modulus, 2},
  };
  for (const Case& c : cases) {
    Msg why = Msg::Syntax;
    EXPECT_FALSE(Accepted(Patched(c.offset, c.bytes, c.n), &why)) << c.what;
    EXPECT_EQ(why, Msg::CannotMelt) << c.what;
  }
}

TEST_F(FreezeTest, DamagedFramesAreRefusedAndStateStays) {
  Line("10 a = 1");
  Run("a = 42");
  std::string img = files::MakeImage();
  const std::string good = img;
  img[kImageHeaderBytes + 100] ^= 1;  // checksum no longer matches
  EXPECT_FALSE(Accepted(img));
  EXPECT_FALSE(Accepted(good.substr(0, good.size() - 1)));
  EXPECT_FALSE(Accepted(good + "x"));
  std::string geometry = good;
  geometry[12] = 81;
  Msg why;
  EXPECT_FALSE(Accepted(geometry, &why));
  EXPECT_EQ(why, Msg::VideoMode);
  EXPECT_EQ(Run("print a"), " 42 \n");
}

}  // namespace
}  // namespace kx
