/*
 * Pins the clock texts character by character: month, day and hour are padded with blanks, minutes
 * and seconds with zeros.
 */
#include "files/dos.h"

#include <gtest/gtest.h>

namespace kx::files {
namespace {

TEST(FilesClock, DateLayout) {
  EXPECT_EQ(DateText(2026, 12, 20, 16, 5, 9), " 2026/12/20/ 16:05:09");
  EXPECT_EQ(DateText(2001, 1, 2, 3, 4, 5), " 2001/ 1/ 2/  3:04:05");
  EXPECT_EQ(DateText(987, 10, 31, 0, 0, 0), "  987/10/31/  0:00:00");
}

TEST(FilesClock, ElapsedLayoutAndWeekWrap) {
  struct Case { uint64_t ms; const char* text; };
  // Hours may grow to three digits. At 168 hours, one week, the count starts again, so 168 h and 1
  // s reads as one second.
  const Case cases[] = {
      {0, "  0:00:00"},
      {999, "  0:00:00"},
      {61'000, "  0:01:01"},
      {(9 * 3600 + 59 * 60 + 59) * 1000ull, "  9:59:59"},
      {(99 * 3600) * 1000ull, " 99:00:00"},
      {(100 * 3600 + 5) * 1000ull, " 100:00:05"},
      {(167 * 3600 + 59 * 60 + 59) * 1000ull, " 167:59:59"},
      {(168 * 3600 + 1) * 1000ull, "  0:00:01"},
  };
  for (const Case& c : cases) EXPECT_EQ(ElapsedText(c.ms), c.text) << c.ms;
}

}  // namespace
}  // namespace kx::files
