// Data files and file arrays: the bytes on disk, reading back across `point`
// changes, the refusals, and damaged files that must not reach the arithmetic.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "core_harness.h"
#include "scratch_dir.h"
#include "files/datafile.h"
#include "files/image_check.h"
#include "files/program.h"
#include "platform/files.h"
#include "shell/services.h"

namespace kx {
namespace {

using coretest::Err;

std::string W(std::initializer_list<uint16_t> words) {
  std::string s;
  for (uint16_t w : words) {
    s += char(w & 0xFF);
    s += char(w >> 8);
  }
  return s;
}

std::string QsHeader(uint16_t point) { return "QS" + std::string(6, '\0') + W({point}) + std::string(6, '\0'); }

class DataFileTest : public coretest::CoreTest {
 protected:
  void SetUp() override {
    CoreTest::SetUp();
    services::InitSubsystems();  // the statements as the interpreter wires them
    files::file_selector = nullptr;
    scratch_.Enter("kx_data_");
  }
  void TearDown() override {
    files::CloseAllDataFiles();
    scratch_.Leave();
    CoreTest::TearDown();
  }
  static std::string ReadFile(const std::string& name) { return testfs::ReadFile(name); }
  static void WriteFile(const std::string& name, const std::string& bytes) { testfs::WriteFile(name, bytes); }
  // Opens `name` for input as #1 and reads one value into a, printing it.
  std::string ReadOne(const std::string& name) {
    files::CloseAllDataFiles();
    const std::string open = Run("open \"" + name + "\" for input as #1");
    if (!open.empty()) return open;
    return Run("input #1, a: print a");
  }

  testfs::ScratchDir scratch_;
};

TEST_F(DataFileTest, BinaryFileBytesAndReadingBack) {
  EXPECT_EQ(Run("open \"A\" for output as #1: print #1, 1, \"x\";-65536: close #1"), "");
  EXPECT_EQ(ReadFile("A.KXD"), QsHeader(4) + W({0x0001, 0x0001, 0x8801, 0x0078, 0x8002, 0x0000, 0x0001}));
  EXPECT_EQ(Run("open \"a\" for input as #1: input #1, a, b; c: print a; b; c; eof(1)"), " 1 x-65536  1 \n");
  EXPECT_EQ(Run("input #1, d"), Err(Msg::OutOfData));
  EXPECT_EQ(Run("restore #1: print eof(1): input #1, a: print a"), " 0 \n 1 \n");
  // Every kind survives the round trip.
  const char* values = "1//3, -2.5, 1+2#i, pack(1,\"ab\",pack()), poly(1,2,3), \"\", 2^300";
  EXPECT_EQ(Run(std::string("open \"K\" for create as #2: print #2, ") + values + ": close #2"), "");
  EXPECT_EQ(Run("open \"K\" for input as #2: input #2, a,b,c,d,e,f,g: print a;b;c;d;e;f;g=2^300"),
            Run("print 1//3;-2.5;1+2#i;pack(1,\"ab\",pack());poly(1,2,3);\"\";2^300=2^300"));
}

TEST_F(DataFileTest, TextFileBytesAndLines) {
  EXPECT_EQ(Run("open \"A.TXT\" for output as #1: print #1, 12: print #1, \"ab\";: print #1, \"c\": close"), "");
  EXPECT_EQ(ReadFile("A.TXT"), " 12 \r\nabc\r\n");
  // What a failing print # had printed before its error is in the file.
  EXPECT_EQ(Run("open \"F.TXT\" for output as #3: print #3, 1; 1/0"), Err(Msg::DivByZero));
  EXPECT_EQ(Run("close #3"), "");
  EXPECT_EQ(ReadFile("F.TXT"), " 1 ");
  EXPECT_EQ(Run("open \"a.txt\" for input as #1: input #1, s: print len(s); eof(1)"), " 6  0 \n");
  // A CR without LF is an ordinary byte; a line longer than 512 bytes comes in
  // pieces; the last piece is what is left, and then the empty string.
  WriteFile("L.TXT", "a\rb\r\n" + std::string(600, 'x') + "\r\nend");
  EXPECT_EQ(Run("open \"L.TXT\" for input as #2: input #2, a, b, c, d, e: print len(a);len(b);len(c);len(d);len(e)"),
            " 5  512  90  3  0 \n");
  EXPECT_EQ(Run("print eof(2)"), " 1 \n");
  // Lines that end in LF alone, as other tools write them.
  WriteFile("U.TXT", "one\ntwo\r\nthree");
  EXPECT_EQ(Run("open \"U.TXT\" for input as #3: input #3, a, b, c: print len(a);len(b);len(c)"), " 4  5  5 \n");
}

TEST_F(DataFileTest, OpenModes) {
  WriteFile("E.TXT", "old\r\n\x1A");
  EXPECT_EQ(Run("open \"E.TXT\" for output as #1"), Err(Msg::FileExists));
  EXPECT_EQ(ReadFile("E.TXT"), "old\r\n\x1A");
  // Append overwrites a final 0x1A; create truncates.
  EXPECT_EQ(Run("open \"E.TXT\" for append as #1: print #1, \"new\": close"), "");
  EXPECT_EQ(ReadFile("E.TXT"), "old\r\nnew\r\n");
  EXPECT_EQ(Run("open \"E.TXT\" for create as #1: close"), "");
  EXPECT_EQ(ReadFile("E.TXT"), "");
  // Append to a missing file creates it (binary: with its header).
  EXPECT_EQ(Run("open \"N\" for append as #3: print #3, 7: close"), "");
  EXPECT_EQ(ReadFile("N.KXD"), QsHeader(4) + W({1, 7}));
  EXPECT_EQ(Run("open \"none\" for input as #1"), Err(Msg::FileNotFound));
  WriteFile("T.KXD", "QT" + std::string(14, '\0'));
  EXPECT_EQ(Run("open \"T\" for input as #1"), Err(Msg::FileType));
  EXPECT_EQ(Run("open \"T\" for append as #1"), Err(Msg::FileType));
  EXPECT_EQ(Run("open \"N\" for input as #4: open \"N\" for input as #4"), Err(Msg::FileAlreadyOpen));
  EXPECT_EQ(Run("open \"N\" for input as #0"), Err(Msg::BadParameter));
  EXPECT_EQ(Run("open \"N\" for input as #11"), Err(Msg::BadParameter));
  EXPECT_EQ(Run("open \"\" for input as #5"), Err(Msg::Syntax));
  EXPECT_EQ(Run("print #4, 1"), Err(Msg::NotOpen));
  EXPECT_EQ(Run("input #6, a"), Err(Msg::NotOpen));
  EXPECT_EQ(Run("restore #6"), Err(Msg::NotOpen));
  EXPECT_EQ(Run("print eof(6)"), Err(Msg::BadParameter));
  EXPECT_EQ(Run("close #3, #9: close: close"), "");
}

TEST_F(DataFileTest, RealsFollowTheCurrentPoint) {
  EXPECT_EQ(Run("open \"P\" for output as #1: print #1, 1.5, 1.5#i+2, pack(0.25): close"), "");
  g.num.point = 6;
  EXPECT_EQ(Run("open \"P\" for input as #1: input #1, a, b, c: print a; b; c"), " 1.5  2+1.5#i ( 0.25 )\n");
  files::CloseAllDataFiles();
  // Appending at another point warns and keeps the file at its own scale.
  EXPECT_EQ(Run("open \"P\" for append as #2: print #2, 2.25: close"),
            "\x8Cx\x8D\x90\x81" "FPOINT \x82\xAA\x88\xE1\x82\xC1\x82\xC4\x82\xA2\x82\xDC\x82\xB7\x81I\n");
  EXPECT_EQ(ReadFile("P.KXD").substr(8, 2), W({4}));
  EXPECT_EQ(Run("open \"P\" for input as #1: input #1, a, b, c, d: print d"), " 2.25 \n");
  files::CloseAllDataFiles();
  g.num.point = 2;
  EXPECT_EQ(Run("open \"P\" for input as #1: input #1, a, b, c, d: print a; d"), " 1.5  2.25 \n");
}

TEST_F(DataFileTest, DamagedBinaryFilesAreRefused) {
  struct Case {
    std::string payload;
    Msg msg;
  };
  const Case cases[] = {
      {W({0x021D}), Msg::BadData},                          // 541 words
      {W({0x0003, 1}), Msg::OutOfData},                     // payload cut short
      {W({0x0002, 5, 0}), Msg::BadData},                    // leading zero word
      {W({0x8000}), Msg::BadData},                          // negative zero
      {W({0x1004, 0x0001, 1, 0x0001, 1}), Msg::BadData},    // denominator 1
      {W({0x1004, 0x0001, 1, 0x8001, 3}), Msg::BadData},    // negative denominator
      {W({0x2003, 0x0001, 1, 0x0000}), Msg::BadData},       // imaginary part 0
      {W({0x0403, 2, 0x0001, 1}), Msg::BadData},            // two elements announced, one given
      {W({0x0402, 1, 0x0005}), Msg::BadData},               // element longer than the value
      {W({0x8801, 0x4142}), Msg::BadData},                  // odd string with a high byte
      {W({0x0C03, 1, 0x0800, 0}), Msg::BadData},            // string as a coefficient
      {W({0x1803, 5, 1, 7}), Msg::BadData},                 // residue above its modulus
      {W({0x3001, 1}), Msg::BadData},                       // no such kind
  };
  for (const Case& c : cases) {
    WriteFile("D.KXD", QsHeader(4) + c.payload);
    EXPECT_EQ(ReadOne("D"), Err(c.msg)) << testing::PrintToString(c.payload);
  }
  WriteFile("D.KXD", QsHeader(4) + W({0x1004, 0x0001, 1, 0x0001, 3}));
  EXPECT_EQ(ReadOne("D"), " 1//3 \n");
  WriteFile("D.KXD", QsHeader(0) + W({0x0001, 1}));  // a header claiming point 0
  EXPECT_EQ(ReadOne("D"), Err(Msg::FileType));
  WriteFile("D.KXD", "QS");
  EXPECT_EQ(ReadOne("D"), Err(Msg::FileType));
}

TEST_F(DataFileTest, FileArrays) {
  EXPECT_EQ(Run("open \"M\" as file1(9, 9) word 4"), "");
  EXPECT_EQ(std::filesystem::file_size("M.KXD"), 16u + 100 * 10);
  EXPECT_EQ(ReadFile("M.KXD").substr(0, 16), "DR" + W({99, 0, 10, 4, 9, 0, 0}));
  EXPECT_EQ(Run("print file1(-1); file1(-2); file1(-3); file1(-4); file1(-5)"), " 99  4  4  9  9 \n");
  EXPECT_EQ(Run("print file1(10, 0)"), Err(Msg::BadSubscript));
  EXPECT_EQ(Run("print file1(0, 10)"), Err(Msg::BadSubscript));
  EXPECT_EQ(Run("print file1(-6)"), Err(Msg::BadSubscript));
  EXPECT_EQ(Run("file1(3, 4) = -77: file1(9, 9) = 0.5: print file1(3, 4); file1(9, 9); file1(0, 0)"), "-77  0.5  0 \n");
  EXPECT_EQ(ReadFile("M.KXD").substr(16 + 34 * 10, 4), W({0x8001, 77}));
  EXPECT_EQ(Run("file1(1, 1) = 2^64"), Err(Msg::TooLarge));  // 6 words in a slot of 5
  EXPECT_EQ(Run("open \"V\" as file2(9): print file2(-4); file2(-5)"), " 0  9 \n");
  EXPECT_EQ(Run("open \"M\" as file3(1)"), Err(Msg::FileExists));
  EXPECT_EQ(Run("open \"M\" as file1"), Err(Msg::FileAlreadyOpen));
  // A second run opens the same file and sees what the first one wrote,
  // rescaled to its own point.
  EXPECT_EQ(Run("close file1"), "");
  g.num.point = 5;
  EXPECT_EQ(Run("open \"m\" as file3: print file3(3, 4); file3(9, 9); file3(-3)"), "-77  0.5  4 \n");
  EXPECT_EQ(Run("close: open \"M\" for create as file1(2): print file1(-1); file1(2)"), " 2  0 \n");
  EXPECT_EQ(Run("open \"none\" as file2"), Err(Msg::CannotOpen));
  EXPECT_EQ(Run("print file3(0)"), Err(Msg::NotOpen));
  EXPECT_EQ(Run("open \"X\" as file2(65536, 65536)"), Err(Msg::BadParameter));
  EXPECT_EQ(Run("open \"X\" as file2(1) word 541"), Err(Msg::BadParameter));
}

TEST_F(DataFileTest, DamagedFileArrays) {
  // Slot of 3 words: an element claiming 3 payload words does not fit it.
  std::string m = "DR" + W({1, 0, 6, 4, 1, 0, 0}) + W({0x0002, 1, 2}) + W({0x0003, 1, 2});
  WriteFile("B.KXD", m);
  EXPECT_EQ(Run("open \"B\" as file1: print file1(0)"), " 131073 \n");
  EXPECT_EQ(Run("print file1(1)"), Err(Msg::BadData));
  EXPECT_EQ(Run("close"), "");
  const std::string bad[] = {
      "DS" + m.substr(2),
      "DR" + W({1, 0, 7, 4, 1, 0, 0}),  // odd element size
      "DR" + W({1, 0, 6, 0, 1, 0, 0}),  // point 0
      "DR" + W({1, 0, 6, 4, 5, 0, 0}),  // bound above the last index
      "DR",
  };
  for (const std::string& b : bad) {
    WriteFile("B.KXD", b);
    EXPECT_EQ(Run("open \"B\" as file1"), Err(Msg::FileType));
  }
}

TEST_F(DataFileTest, NamesIgnoreCase) {
  WriteFile("Data.Kxd", QsHeader(4) + W({1, 5}));
  EXPECT_EQ(ReadOne("DATA"), " 5 \n");
  EXPECT_EQ(ReadOne("data.KXD"), " 5 \n");
  WriteFile("Note.txt", "hi\r\n");
  EXPECT_EQ(ReadOne("NOTE.TXT"), "hi\n\n");  // the line keeps its CR LF
}

TEST_F(DataFileTest, RewriteKeepsTheOldFileOnFailure) {
  WriteFile("p.KX", "old");
  ::chmod("p.KX", 0640);
  // A file size limit makes the write fail half-way.
  struct rlimit saved;
  ::getrlimit(RLIMIT_FSIZE, &saved);
  auto* prev = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = saved;
  small.rlim_cur = 100;
  ::setrlimit(RLIMIT_FSIZE, &small);
  const platform::WriteStatus st = platform::WriteWholeFile("P.kx", std::string(1000, 'n'));
  ::setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, prev);
  EXPECT_EQ(st, platform::WriteStatus::kDiskFull);
  EXPECT_EQ(ReadFile("p.KX"), "old");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator("."), {}), 1);  // no temporary left
  // A rewrite that succeeds keeps the name's case and the permissions.
  EXPECT_EQ(platform::WriteWholeFile("P.kx", "new"), platform::WriteStatus::kOk);
  EXPECT_EQ(ReadFile("p.KX"), "new");
  struct stat sb;
  ASSERT_EQ(::stat("p.KX", &sb), 0);
  EXPECT_EQ(sb.st_mode & 0777, 0640u);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator("."), {}), 1);
}

TEST(FilesImage, WellFormedAndRescaled) {
  const Word half[] = {0x4004, 0, 0, 0, 0x8000};  // 0.5 at point 4
  EXPECT_TRUE(files::ImageWellFormed(half, 5));
  EXPECT_FALSE(files::ImageWellFormed(half, 4));  // runs past the words read
  Word out[kSlotWords];
  files::RescaleReals(half, 4, 6, out);
  EXPECT_EQ(out[0], 0x4006);
  EXPECT_EQ(out[6], 0x8000);
  files::RescaleReals(half, 4, 1, out);
  EXPECT_EQ(out[0], 0x4001);
  EXPECT_EQ(out[1], 0x8000);
  const Word tiny[] = {0x4001, 5};  // below the lowest word kept
  files::RescaleReals(tiny, 4, 2, out);
  EXPECT_EQ(out[0], 0);
  const Word imag[] = {0x2003, 0x0001, 3, 0x4001, 5};  // 3 + tiny#i: the imaginary part vanishes
  files::RescaleReals(imag, 4, 2, out);
  EXPECT_EQ(out[0], 0x0001);
  EXPECT_EQ(out[1], 3);
  Word big[kSlotWords] = {Word(0x4000 | 540)};
  big[540] = 1;
  EXPECT_THROW(files::RescaleReals(big, 4, 5, out), KxError);
}

}  // namespace
}  // namespace kx
