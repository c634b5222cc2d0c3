// KXCONST7.DAT against independent computations: every constant word against
// mpmath (python3), the prime tables against a plain sieve.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "builtins/constants.h"

namespace {

using namespace kx;

// Generate fills the buffer in memory, so the comparisons need no KXCONST7.DAT on disk.
std::vector<uint8_t> Image() {
  std::vector<uint8_t> img(memmap::kConstantsSize);
  constants::Generate(img.data());
  return img;
}

// The offset counts bytes, not words, and the low byte comes first: bytes 88 6A read as 0x6A88.
uint16_t Rd(const std::vector<uint8_t>& img, uint32_t off) {
  return uint16_t(img[off] | img[off + 1] << 8);
}

// floor(c * 65536^550) for the seven blocks, in hex, one line each.
const char* kOracle = R"(python3 -c '
from mpmath import mp, mpf, pi, e, log, atan, euler, floor
mp.prec = 16*550 + 256
S = mpf(2)**(16*550)
for c in [pi, e, log(10), log(2), atan(mpf(1)/2), atan(mpf(1)/4), euler]:
    print("%x" % int(floor(c*S)))
' 2>/dev/null)";

TEST(NtConstants, EveryWordMatchesMpmath) {
  FILE* p = popen(kOracle, "r");
  ASSERT_NE(p, nullptr);
  std::vector<std::string> lines;
  char buf[4096];
  std::string cur;
  // A line holds about 2200 digits, four for each of 550 words. Pieces are still joined until a
  // newline arrives, so a line longer than the buffer would not be split in two.
  while (fgets(buf, sizeof buf, p)) {
    cur += buf;
    if (!cur.empty() && cur.back() == '\n') {
      cur.pop_back();
      lines.push_back(cur);
      cur.clear();
    }
  }
  pclose(p);
  // The command drops python's error output, so a failed import shows up here only as missing
  // lines.
  if (lines.size() != 7) FAIL() << "the oracle, python3 with mpmath, is missing (scripts/setup.sh installs it)";
  auto img = Image();
  for (int b = 0; b < 7; ++b) {
    const std::string& h = lines[size_t(b)];
    // word i covers hex digits counted from the right
    for (int i = 0; i < constants::kBlockWords; ++i) {
      // Pi has 2201 digits, so word 0 takes the last four and word 550 gets end = 1, leaving the
      // single digit 3. Log 2 has 2200 digits, so there end = 0 and the expected word is 0.
      int end = int(h.size()) - 4 * i;
      uint16_t want = 0;
      if (end > 0) {
        int start = std::max(0, end - 4);
        want = uint16_t(std::stoul(h.substr(size_t(start), size_t(end - start)), nullptr, 16));
      }
      ASSERT_EQ(Rd(img, b * constants::kBlockBytes + 2 * i), want) << "block " << b << " word " << i;
    }
  }
}

TEST(NtConstants, PrimeTablesMatchSieve) {
  auto img = Image();
  std::vector<char> comp(131072, 0);
  std::vector<uint32_t> primes;
  for (uint32_t i = 2; i < 131072; ++i) {
    if (comp[i]) continue;
    primes.push_back(i);
    // The square is formed in 64 bits because it passes 2^32 for primes from 65537 up.
    for (uint64_t j = uint64_t(i) * i; j < 131072; j += i) comp[j] = 1;
  }
  size_t k = 0;
  EXPECT_EQ(Rd(img, constants::kTableA), 1);
  // Entry 0 is 1, so entry i holds the i-th prime, which is primes[i - 1] in the vector.
  for (int i = 1; i <= 6542; ++i) ASSERT_EQ(Rd(img, constants::kTableA + 2 * i), primes[k++]) << i;
  EXPECT_EQ(Rd(img, 20800), 0);  // end of Table A
  EXPECT_EQ(primes[k - 1], 65521u);
  for (int i = 0; i < constants::kTableBEntries; ++i) {
    // An entry is the prime less 65536, rotated right by one bit: 65537 leaves 1 and is stored as
    // 0x8000. The same word is the high half of the prime shifted left by 15, whose low half is
    // 32768 because the prime is odd.
    uint16_t w = Rd(img, constants::kTableB + 2 * i);
    ASSERT_EQ(65536u + uint16_t(w << 1 | w >> 15), primes[k]) << i;
    ASSERT_EQ(uint32_t(w) * 65536 + 32768, primes[k] * 32768u);
    ++k;
  }
  EXPECT_EQ(k, primes.size());
  EXPECT_EQ(primes.back(), 131071u);
  EXPECT_EQ(constants::kTableB + 2 * constants::kTableBEntries, constants::kEndWord);
}

TEST(NtConstants, LoadFindsFileBesideExecutableThenCurrentDirectory) {
  auto img = Image();
  std::string dir = testing::TempDir() + "kxconst_test";
  std::string mk = "mkdir -p " + dir + "/bin " + dir + "/cwd";
  ASSERT_EQ(std::system(mk.c_str()), 0);
  img[constants::kEndWord] = 0x55;  // cleared by the loader
  FILE* f = std::fopen((dir + "/bin/KXCONST7.DAT").c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fwrite(img.data(), 1, img.size(), f);
  std::fclose(f);
  // The fill wipes out values from an earlier load, which could otherwise satisfy the reads below.
  std::memset(Seg(memmap::kConstantsSeg), 0xAA, memmap::kConstantsSize);
  EXPECT_TRUE(constants::Load(dir + "/bin/kalrix"));
  EXPECT_EQ(constants::BlockWords(constants::kPi)[550], 3);
  EXPECT_EQ(constants::PrimeA(6542), 65521);
  EXPECT_EQ(constants::PrimeB(constants::kTableBEntries - 1), 131071u);
  // The index one past the last prime reaches the end word, where the file holds 0x55.
  EXPECT_EQ(constants::PrimeBWord(constants::kTableBEntries), 0);
  EXPECT_TRUE(constants::Load(dir + "/bin"));  // the directory itself
  auto here = std::filesystem::current_path();
  std::filesystem::current_path(dir + "/cwd");
  EXPECT_FALSE(constants::Load(dir + "/none/kalrix"));  // not beside it, not in "."
  std::filesystem::copy_file(dir + "/bin/KXCONST7.DAT", dir + "/cwd/KXCONST7.DAT",
                             std::filesystem::copy_options::overwrite_existing);
  EXPECT_TRUE(constants::Load(dir + "/none/kalrix"));   // the current directory
  // The working directory belongs to the whole process. It has to be put back before remove_all
  // deletes the directory that is current now.
  std::filesystem::current_path(here);
  std::filesystem::remove_all(dir);
}

}  // namespace
