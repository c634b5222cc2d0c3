// Program files: the name normaliser, both file formats, the commands and the
// reader's defences against damaged files.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "core_harness.h"
#include "scratch_dir.h"
#include "files/filename.h"
#include "files/program.h"
#include "files/program_format.h"
#include "platform/sjis.h"
#include "shell/services.h"
#include "text/commands.h"
#include "text/lister.h"
#include "text/tokens.h"
#include "text_support.h"

namespace kx {
namespace {

using coretest::Err;
using memmap::kTextArea;
using test::Bytes;

// ---- FileNameBuffer ----------------------------------------------------------

struct NameCase {
  // One call of NormaliseName: `in` is the raw name, `kind` the value it must return and `buffer`
  // what BufferName() must hold afterwards.
  const char* in;
  files::NameKind kind;
  const char* buffer;
};

TEST(FilesName, Normalise) {
  using K = files::NameKind;
  // A name without an extension gains a trailing dot, while an explicit trailing dot is removed. A
  // name starting with a dot gets '*' in front. Reading stops at a quote or at a blank behind the
  // name, and leading blanks are dropped.
  const NameCase cases[] = {
      {"", K::kNoName, ""},
      {"   ", K::kNoName, ""},
      {"prog", K::kNoExtension, "prog."},
      {"  prog.kx  rest", K::kExplicit, "prog.kx"},
      {"prog\"x", K::kNoExtension, "prog."},
      {".KX", K::kExplicit, "*.KX"},
      {"PROG.", K::kExplicit, "PROG"},
      {"A:", K::kNoName, "A:"},
      {"sub\\", K::kNoName, "sub\\"},
      {"sub/", K::kNoName, "sub/"},
      {"A:\\dir\\prog", K::kNoExtension, "A:\\dir\\prog."},
      {"..\\PROG.KX", K::kExplicit, "*..\\PROG.KX"},
      {"\"", K::kNoName, ""},
      // 0x83 0x5C is one character whose second byte looks like '\'.
      {"\x83\x5C", K::kNoExtension, "\x83\x5C."},
  };
  for (const NameCase& c : cases) {
    EXPECT_EQ(files::NormaliseName(c.in), c.kind) << c.in;
    EXPECT_EQ(files::BufferName(), c.buffer) << c.in;
  }
}

TEST(FilesName, Limits) {
  // True only when FileNameTooLong is raised; a normal return and a KxError with a different
  // message both give false.
  auto raises = [](const std::string& s) {
    try {
      files::NormaliseName(s);
    } catch (const KxError& e) {
      return e.msg == Msg::FileNameTooLong;
    }
    return false;
  };
  // The whole name may have 31 bytes; the 32nd is refused.
  EXPECT_FALSE(raises(std::string(31, 'a')));
  EXPECT_TRUE(raises(std::string(32, 'a')));
  EXPECT_TRUE(raises(std::string(32, ' ')));  // counted before blanks are skipped
  // A name that is only a directory has a tighter limit: 16 letters and the backslash make 17
  // bytes and pass, 17 letters make 18 and fail. With "x" behind it, the same 18-byte directory
  // passes, since only the 31-byte limit is left.
  EXPECT_FALSE(raises(std::string(16, 'd') + "\\"));  // directory part of 17 bytes
  EXPECT_TRUE(raises(std::string(17, 'd') + "\\"));
  EXPECT_FALSE(raises(std::string(17, 'd') + "\\x"));  // a name behind it is fine
}

TEST(FilesName, ExtensionAndDirectory) {
  // `kx` is the answer when ExtensionIs accepts anything that begins with the extension,
  // `kx_at_end` when nothing may follow it. So "prog.kxd" gives true and then false. Letter case
  // does not matter in either mode.
  struct Case {
    const char* name;
    bool kx, kx_at_end;
  } cases[] = {
      {"prog.KX", true, true}, {"prog.kx", true, true},   {"prog.Kx", true, true},
      {"prog.kxd", true, false}, {"prog.TXT", false, false}, {"..\\prog.KX", false, false},
      {"prog", false, false},   {"p.k", false, false},
  };
  for (const Case& c : cases) {
    // The name goes into the buffer without NormaliseName, so ExtensionIs sees exactly these
    // bytes.
    files::SetBufferName(c.name);
    EXPECT_EQ(files::ExtensionIs("kx", false), c.kx) << c.name;
    EXPECT_EQ(files::ExtensionIs("kx", true), c.kx_at_end) << c.name;
  }
  EXPECT_EQ(files::DirectoryPart("A:\\dir\\prog.KX"), "A:\\dir\\");
  EXPECT_EQ(files::DirectoryPart("A:prog.KX"), "A:");
  EXPECT_EQ(files::DirectoryPart("prog.KX"), "");
  // The 0x5C here is the second byte of a double-byte character. Splitting at it would cut the
  // name in half, so the directory must end at the slash.
  EXPECT_EQ(files::DirectoryPart("d/\x83\x5C.KX"), "d/");
  // HostName turns the Shift-JIS bytes of the buffer into UTF-8 for the host's file system.
  EXPECT_EQ(files::HostName("\x93\xFA\x96\x7B.KX"), "日本.KX");
}

// ---- Commands ------------------------------------------------------------------

// Keys for the overwrite question; output goes to the harness capture.
class KeyConsole : public platform::Console {
 public:
  // The capture is borrowed, not owned; it must outlive the console.
  explicit KeyConsole(coretest::Capture* cap) : cap_(cap) {}
  void Emit(std::string_view s) override { cap_->Emit(s); }
  std::optional<std::string> ReadLine() override { return std::nullopt; }
  // Hands out the scripted keys one by one and returns -1 when none are left. The cast to uint8_t
  // keeps bytes from 0x80 up positive, so that no key can be mistaken for that -1.
  int ReadKey() override {
    if (keys.empty()) return -1;
    const int k = uint8_t(keys[0]);
    keys.erase(0, 1);
    return k;
  }
  void Flush() override {}
  // Keys still to be pressed, first one in front. A test sets this before the command that asks,
  // and can leave some unread.
  std::string keys;

 private:
  coretest::Capture* cap_;
};

// A fixed time makes the names that save builds from the clock predictable: day 7, 09:05:03 gives
// 07090503.
platform::LocalTime FixedClock() { return {2026, 3, 7, 9, 5, 3}; }

// Runs the file commands with scripted keys, a fixed clock and a directory of its own. The static
// helpers look at the line store from outside: as raw bytes, as a listing, and as a chain checked
// link by link.
class FilesTest : public coretest::CoreTest {
 protected:
  void SetUp() override {
    CoreTest::SetUp();
    platform::SetConsole(&keys);
    services::InitSubsystems();
    // The reader's statuses are tested without the FileSelector (its own
    // tests put it back).
    files::file_selector = nullptr;
    files::save_clock = FixedClock;
    scratch_.Enter("kx_files_");
  }
  // save_clock is a global that outlives the test, so the real clock has to be put back for
  // whatever runs next.
  void TearDown() override {
    scratch_.Leave();
    files::save_clock = platform::Now;
    CoreTest::TearDown();
  }

  static std::string ReadFile(const std::string& name) { return testfs::ReadFile(name); }
  static void WriteFile(const std::string& name, const std::string& bytes) { testfs::WriteFile(name, bytes); }
  // The TextArea from the first link word through the terminating zero word.
  static std::string TextArea() {
    // text_end is the address of the last byte of the terminating zero word, hence the + 1. An
    // empty program gives 2 bytes.
    return std::string(reinterpret_cast<const char*>(DS(kTextArea)), size_t(g.text.text_end + 1 - kTextArea));
  }
  static std::string Listing() {
    std::string s;
    // NextLine gives 0 at the terminating word, which ends the loop before that word is listed as
    // a line.
    for (uint16_t h = kTextArea, next; (next = text::NextLine(h)); h = next) s += text::ListLine(h) + "\n";
    return s;
  }
  // The line store's invariant, checked from scratch.
  static void ExpectWellFormed() {
    // Walks the chain from the first link to the zero word. A failing ASSERT leaves only this
    // helper, so the calling test goes on after it.
    uint16_t h = kTextArea;
    uint32_t previous = 0;
    while (text::LineLink(h) != 0) {
      const uint16_t link = text::LineLink(h);
      // The smallest line has 7 bytes: link, number, one more byte, one item byte and the 0x0D. A
      // link must therefore be at least h + 7, which also rules out loops and backward links.
      ASSERT_GT(link, h + 6);
      ASSERT_LT(link, memmap::kTextAreaEnd);
      // `previous` starts at 0, so this refuses a line number 0 as well as equal or falling
      // numbers.
      ASSERT_GT(text::LineNumber(h), previous);
      previous = text::LineNumber(h);
      // Items begin behind the 5 header bytes. Stepping item by item, not byte by byte, keeps a
      // 0x0D inside an item's data from being taken for the end of the line.
      uint16_t p = uint16_t(h + 5);
      while (*DS(p) != tok::kEol) {
        p = text::StepItemInLine(p);
        ASSERT_LT(p, link);
      }
      // The 0x0D that the item walk reaches must be the byte just before the next line; otherwise
      // items and link disagree about the line's length.
      ASSERT_EQ(p, link - 1);
      h = link;
    }
    // h now stands on the zero word, and text_end must name its second byte.
    ASSERT_EQ(g.text.text_end, h + 1);
  }
  // Stored bytes of numbered lines, as the tokenizer makes them.
  static std::vector<std::string> Tokenized(const std::vector<std::string>& lines) {
    std::vector<std::string> out;
    for (const std::string& l : lines) out.push_back(text::TokenizeToBytes(sjis::FromUtf8(l)));
    return out;
  }
  // The binary file of those lines, built independently of the line store.
  static std::string BinaryFileOf(const std::vector<std::string>& lines) {
    // Joins the tokenized lines and overwrites the first two bytes of each with the file offset of
    // the next line, low byte first. Two 7-byte lines get the links 7 and 14. The closing zero
    // word ends the chain.
    std::string f;
    for (std::string b : Tokenized(lines)) {
      const size_t next = f.size() + b.size();
      b[0] = char(next);
      b[1] = char(next >> 8);
      f += b;
    }
    return f + std::string(2, '\0');
  }
  // Enters the lines through the editor path without clearing first, so they merge into a program
  // that is already there.
  void Program(const std::vector<std::string>& lines) {
    for (const std::string& l : lines) Line(sjis::FromUtf8(l));
  }

  KeyConsole keys{&cap};

 private:
  testfs::ScratchDir scratch_;
};

// Labels, double-byte strings and names, a long literal, a comment, fractions,
// hex, skip-link tokens of all shapes.
const std::vector<std::string> kRealistic = {
    "10 *start: a=1: 数=2",
    "20   print \"日本語のテキスト\";a;数",
    "30 if a then print \"yes\" else print \"no\"",
    "40 x=123456789012345678901234567890123456789*0xffffffffffff",
    "50\tprint 1.05, .5, 3#i",
    "60 ' a comment with \"quotes\" and 日本",
    "70 while a<3: a=a+1: wend",
    "80 if a=1 then 10 elseif a=2 then 20 else 30",
    "90 b=and{a=1, a=2} + or{a, 0}",
    "100 gosub *start: goto 10",
    "65535 end",
};

TEST_F(FilesTest, BinaryFileLayoutIsTheTextWithFileRelativeLinks) {
  Program(kRealistic);
  EXPECT_EQ(Run("save \"prog\""), "");
  const std::string file = ReadFile("prog.KX");
  // The expected bytes come from the tokenizer and the offset arithmetic of BinaryFileOf alone, so
  // a mistake in the line store cannot hide on both sides.
  EXPECT_EQ(file, BinaryFileOf(kRealistic)) << test::Hex(file);
  EXPECT_EQ(file.size(), size_t(g.text.text_end + 1 - kTextArea));
  // The reader tells the two formats apart by the last byte: zero means binary, anything else
  // text.
  EXPECT_EQ(file.back(), '\0');
}

TEST_F(FilesTest, BinaryRoundTripRestoresTheSameText) {
  Program(kRealistic);
  const std::string text = TextArea();
  const std::string listing = Listing();
  // With addresses in the text, save has to write the names again, or the file would hold
  // addresses that mean nothing in a later session.
  vars::BindProgram();  // names in the text become entry addresses
  ASSERT_TRUE(g.text.variables_bound);
  EXPECT_EQ(Run("save \"prog\""), "");
  EXPECT_TRUE(g.text.variables_bound);  // binding given back
  // Only the size is compared, because the bound text holds addresses where `text` holds names.
  EXPECT_EQ(TextArea().size(), text.size());
  EXPECT_EQ(Run("new"), "");
  // The file is prog.KX; the name is found in any letter case, with the extension added.
  EXPECT_EQ(Run("load \"PROG\""), "");
  EXPECT_EQ(TextArea(), text);
  EXPECT_EQ(Listing(), listing);
  ExpectWellFormed();
  // Saved again: byte-identical.
  EXPECT_EQ(Run("save \"again.kx\""), "");
  EXPECT_EQ(ReadFile("again.kx"), ReadFile("prog.KX"));
}

TEST_F(FilesTest, CacheSlotsAreClearedOnReading) {
  // Starts from clean bytes, dirties the slots by hand and expects load followed by save to give
  // the clean bytes back.
  std::string file = BinaryFileOf({"10 *a: if x then rem", "20 goto *a"});
  // Fill every cache slot as a run would: the SkipLinks of if/rem, the label
  // caches, the label kinds resolved.
  const std::string clean = file;
  auto put16 = [&](size_t k, uint16_t v) {
    file[k] = char(v);
    file[k + 1] = char(v >> 8);
  };
  // Line 10: header 5, F5 01 'A' cache(2), 8D link, 83 02 'X' 00, 8E, 98 link, 0D.
  file[5] = char(0xF6);
  // These offsets follow from the layout above: 8 is the cache of label *a, 11 the link behind
  // `if`, 19 the link behind `rem`. Changing the line's text moves them.
  put16(8, 0x1234);
  put16(11, 0x2222);
  put16(19, 0x3333);
  const size_t l20 = uint8_t(file[0]);
  file[l20 + 6] = char(0xF6);
  put16(l20 + 9, 0x4444);
  WriteFile("cached.kx", file);
  EXPECT_EQ(Run("load \"cached.kx\""), "");
  EXPECT_EQ(Run("save \"clean.kx\""), "");
  EXPECT_EQ(ReadFile("clean.kx"), clean) << test::Hex(ReadFile("clean.kx"));
}

TEST_F(FilesTest, TextRoundTrip) {
  Program(kRealistic);
  const std::string text = TextArea();
  EXPECT_EQ(Run("asave \"prog\""), "");
  const std::string file = ReadFile("prog.KX");
  std::string want;
  // A text file is the listing itself with CR LF behind each line, including the last.
  for (uint16_t h = kTextArea, next; (next = text::NextLine(h)); h = next) want += text::ListLine(h) + "\r\n";
  EXPECT_EQ(file, want);
  // Compares the first 23 bytes to pin the number column, the changed letter case and the
  // double-byte name in Shift-JIS.
  EXPECT_EQ(file.substr(0, 23), "   10   *Start:A=1:\x90\x94=2");
  EXPECT_NE(file.back(), '\0');
  EXPECT_EQ(Run("new"), "");
  EXPECT_EQ(Run("load \"prog.kx\""), "");
  // Tokenizing the listing must give back the very bytes it was made from, so listing loses
  // nothing that is stored.
  EXPECT_EQ(TextArea(), text);
  // save with ,"a" writes the same text file.
  EXPECT_EQ(Run("save \"prog2\",\"A\""), "");
  EXPECT_EQ(ReadFile("prog2.KX"), file);
  EXPECT_TRUE(g.files.text_form);
  EXPECT_EQ(Run("save \"prog3\",\"b\""), Err(Msg::Syntax));
}

TEST_F(FilesTest, Utf8TextFileIsConvertedToShiftJis) {
  // The literal is split after the byte order mark because the hex escape would otherwise swallow
  // the digits of "10".
  WriteFile("u.kx", "\xEF\xBB\xBF" "10 print \"日本語\"\n20 名前=1 ' コメント\n");
  EXPECT_EQ(Run("load \"u\""), "");
  // The strings, names and comments are all converted. The plain letters O, R and g in the
  // expected text are second bytes of double-byte characters.
  EXPECT_EQ(Listing(), "   10   print \"\x93\xFA\x96\x7B\x8C\xEA\"\n   20   \x96\xBC\x91O=1 ' \x83R\x83\x81\x83\x93\x83g\n");
  ExpectWellFormed();
  // A Shift-JIS file is taken as it is.
  WriteFile("s.kx", "10 print \"\x93\xFA\x96\x7B\"\r\n");
  EXPECT_EQ(Run("load \"s\""), "");
  EXPECT_EQ(Listing(), "   10   print \"\x93\xFA\x96\x7B\"\n");
}

TEST_F(FilesTest, TextFileLineEnds) {
  const std::string want = "   10   A=1\n   20   B=2\n   30   C=3\n";
  const char* variants[] = {
      "10 a=1\r\n20 b=2\r\n30 c=3\r\n",
      "10 a=1\n20 b=2\n30 c=3",
      "10 a=1\r20 b=2\r30 c=3\r",
      "10 a=1\r\n20 b=2\r\n30 c=3\r\n\r\n\r\n\x1A\x1A",
      "\r\n10 a=1\r\n   \r\n20 b=2\r\n15\r\n30 c=3\r\n\x1A" "40 d=4\r\n",  // blank, number alone, text behind EOF
  };
  for (const char* v : variants) {
    WriteFile("t.kx", v);
    EXPECT_EQ(Run("load \"t\""), "") << v;
    EXPECT_EQ(Listing(), want) << v;
    ExpectWellFormed();
  }
}

TEST_F(FilesTest, EmptyOrControlOnlyFilesLoadAnEmptyProgram) {
  // Two zero bytes are a binary file that is nothing but its terminating word; the other two go
  // the text way. The old line is entered first to show that the load removes it.
  for (const std::string& content : {std::string(), std::string("\r\n\r\n\x1A"), std::string(2, '\0')}) {
    Program({"10 a=1"});
    WriteFile("e.kx", content);
    EXPECT_EQ(Run("load \"e\""), "");
    EXPECT_EQ(DSRd16(kTextArea), 0);
    ExpectWellFormed();
  }
}

TEST_F(FilesTest, TextOutOfOrderKeepsTheLinesReadSoFar) {
  Program({"5 old=1"});
  Run("x=5");
  WriteFile("o.kx", "10 a=1\r\n30 c=3\r\n20 b=2\r\n40 d=4\r\n");
  EXPECT_EQ(Run("load \"o\""), Err(Msg::BadProgram));
  EXPECT_EQ(Listing(), "   10   A=1\n   30   C=3\n");
  ExpectWellFormed();
  EXPECT_EQ(Run("print x"), " 0 \n");  // the reset of a successful load was done
  // An unnumbered line is refused the same way.
  WriteFile("u.kx", "10 a=1\r\nprint 2\r\n20 b=2\r\n");
  // Text without a number can't be placed in the chain, so it ends the load at that point too.
  EXPECT_EQ(Run("load \"u\""), Err(Msg::BadProgram));
  EXPECT_EQ(Listing(), "   10   A=1\n");
}

TEST_F(FilesTest, TokenizerErrorLeavesAWellFormedProgram) {
  WriteFile("t.kx", "10 a=1\r\n20 goto 99999\r\n30 c=3\r\n");
  EXPECT_EQ(Run("load \"t\""), Err(Msg::BadLineNumber));
  EXPECT_EQ(Listing(), "   10   A=1\n");
  ExpectWellFormed();
}

TEST_F(FilesTest, MissingFile) {
  Program({"10 a=1"});
  Run("x=7");
  g.num.point = 6;
  EXPECT_EQ(Run("load \"none\""), Err(Msg::FileNotFound));
  EXPECT_EQ(Listing(), "   10   A=1\n");
  // A load that finds no file has already reset point and the variables; only the program text
  // survives.
  EXPECT_EQ(g.num.point, 4);
  EXPECT_EQ(Run("print x"), " 0 \n");
  // No usable name and no FileSelector: no file.
  EXPECT_EQ(Run("load"), Err(Msg::FileNotFound));
  EXPECT_EQ(Run("load \"\""), Err(Msg::FileNotFound));
  EXPECT_EQ(Run("load 0"), Err(Msg::FileNotFound));
  // A directory without a file name counts as no usable name.
  EXPECT_EQ(Run("load \"sub\\\""), Err(Msg::FileNotFound));
  Run("x=7");
  EXPECT_EQ(Run("append \"none\""), Err(Msg::FileNotFound));
  EXPECT_EQ(Run("print x"), " 7 \n");  // append did not get as far as its reset
  EXPECT_EQ(Listing(), "   10   A=1\n");
  // A directory is not a program file.
  std::filesystem::create_directory("dir.kx");
  EXPECT_EQ(Run("load \"dir\""), Err(Msg::FileNotFound));
}

TEST_F(FilesTest, NameErrors) {
  Program({"10 a=1"});
  const std::string n32(32, 'p');
  // One byte over the 31 allowed, for save and load alike.
  EXPECT_EQ(Run("save \"" + n32 + "\""), Err(Msg::FileNameTooLong));
  EXPECT_EQ(Run("load \"" + n32 + "\""), Err(Msg::FileNameTooLong));
  // The directory part is 19 bytes here, over its own limit of 17, although the whole name is
  // short enough.
  EXPECT_EQ(Run("save \"" + std::string(18, 'd') + "\\\""), Err(Msg::FileNameTooLong));
  EXPECT_EQ(Run("save \"PROG.TXT\""), Err(Msg::Syntax));
  // KXD begins with KX but is not a program extension, so the commands need the exact match.
  EXPECT_EQ(Run("save \"PROG.KXD\""), Err(Msg::Syntax));
  EXPECT_EQ(Run("load \"..\\PROG.KX\""), Err(Msg::Syntax));
  EXPECT_EQ(Run("load \"prog.bas\""), Err(Msg::Syntax));
  // A number in place of the name is a bad parameter, apart from `load 0`, which acts like a
  // missing name.
  EXPECT_EQ(Run("save 5"), Err(Msg::BadParameter));
  EXPECT_EQ(Run("load 5"), Err(Msg::BadParameter));
  EXPECT_EQ(Listing(), "   10   A=1\n");
  // An empty program is reported before the name is looked at.
  Run("new");
  EXPECT_EQ(Run("save 5"), Err(Msg::NothingToSave));
  EXPECT_EQ(Run("save \"PROG.TXT\""), Err(Msg::NothingToSave));
  EXPECT_EQ(Run("asave"), Err(Msg::NothingToSave));
}

TEST_F(FilesTest, NameFromTheClock) {
  Program({"10 a=1"});
  EXPECT_EQ(Run("save"), "");
  EXPECT_TRUE(std::filesystem::exists("07090503.KX"));
  // Removed before the next save: the clock stands still, so the same name would come up again and
  // raise the overwrite question, for which no key is scripted.
  std::filesystem::remove("07090503.KX");
  EXPECT_EQ(Run("save \"\""), "");
  EXPECT_TRUE(std::filesystem::exists("07090503.KX"));
  std::filesystem::remove("07090503.KX");
  EXPECT_EQ(Run("save \"A:\""), "");  // the drive has no meaning on the host
  EXPECT_TRUE(std::filesystem::exists("07090503.KX"));
  std::filesystem::create_directory("sub");
  // The directory is kept and the clock's name is put behind it; asave writes the text form.
  EXPECT_EQ(Run("asave \"sub/\""), "");
  EXPECT_EQ(ReadFile("sub/07090503.KX"), "   10   A=1\r\n");
}

TEST_F(FilesTest, OverwriteQuestion) {
  const std::string question = "\n\x8F\x91\x82\xAB\x8A\xB7\x82\xA6\x82\xDC\x82\xB7\x82\xA9?(Y/N)   ";
  Program({"10 a=1"});
  WriteFile("old.KX", "old contents");
  keys.keys = "n";
  // Answering n echoes the key, prints the abort message and leaves the old file as it was.
  EXPECT_EQ(Run("save \"old\""), question + "n\n\x92\x86\x8E\x7E\x82\xB5\x82\xDC\x82\xB5\x82\xBD\x81\x42");
  EXPECT_EQ(ReadFile("old.KX"), "old contents");
  // Other keys are refused until Y or N; the name matches in any case.
  keys.keys = "x\rY";
  // The x and the CR leave no trace in the output; only the accepted key is echoed.
  EXPECT_EQ(Run("save \"OLD.kx\""), question + "Y\n");
  EXPECT_EQ(ReadFile("old.KX"), BinaryFileOf({"10 a=1"}));
  // The existing file was rewritten under its own spelling, so no second file differing only in
  // case appears.
  EXPECT_FALSE(std::filesystem::exists("OLD.kx"));
  // A shorter program truncates the longer old file.
  Program({"20 b=2"});
  Run("save \"long\"");
  // A number alone deletes that line, which leaves the shorter program. Remains of the first save
  // would show in the full comparison below.
  Line("20");
  keys.keys = "y";
  Run("save \"long\"");
  EXPECT_EQ(ReadFile("long.KX"), BinaryFileOf({"10 a=1"}));
}

TEST_F(FilesTest, WriteFailure) {
  Program({"10 a=1"});
  EXPECT_EQ(Run("save \"nodir/prog\""), Err(Msg::DiskError));
  if (std::filesystem::exists("/dev/full")) {
    // A write that stores fewer bytes than asked.
    std::filesystem::create_symlink("/dev/full", "full.KX");
    // The link makes the name exist, so save asks first and needs the y before it tries to write.
    keys.keys = "y";
    const std::string out = Run("save \"full\"");
    // The question comes first in the output, so only its end is compared with the message.
    EXPECT_EQ(out.substr(out.size() - Err(Msg::DiskFull).size()), Err(Msg::DiskFull));
  }
}

TEST_F(FilesTest, SaveInsideARunningProgramKeepsItRunning) {
  Program({"10 a=1: save \"run\": a=a+4: b=a", "20 print b"});
  EXPECT_EQ(RunProgram(), " 5 \n");
  EXPECT_EQ(ReadFile("run.KX"), BinaryFileOf({"10 a=1: save \"run\": a=a+4: b=a", "20 print b"}));
}

TEST_F(FilesTest, LoadInsideAProgramEndsIt) {
  WriteFile("next.kx", "10 c=3\r\n");
  Program({"10 load \"next\": print 99", "20 print 98"});
  // Neither print 99 nor print 98 runs: the text they stood in has been replaced.
  EXPECT_EQ(RunProgram(), "");
  EXPECT_EQ(Listing(), "   10   C=3\n");
  // The program pointer has left the TextArea, so nothing goes on reading at an address inside the
  // old line.
  EXPECT_EQ(g.exec.pp, memmap::kTokenBuffer);
}

// ---- append ------------------------------------------------------------------------

TEST_F(FilesTest, AppendRenumbersTheNewLines) {
  Program({"100 a=1", "200 goto 100"});
  Run("x=3");
  WriteFile("add.kx", BinaryFileOf({"10 print 1: gosub 30", "20 if a then 10 else 30", "30 restore 20: goto *l",
                                    "40 restore: goto 10"}));
  EXPECT_EQ(Run("append \"add\""), "");
  EXPECT_EQ(Listing(),
            "  100   A=1\n"
            "  200   goto 100\n"
            " 1200   print 1:gosub 1220\n"
            " 1210   if A then 1200 else 1220\n"
            " 1220   restore 1210:goto *L\n"
            " 1230   restore:goto 1200\n");
  ExpectWellFormed();
  // The current line becomes the first appended one, under its new number.
  EXPECT_EQ(g.text.current_line, 1200);
  EXPECT_EQ(Run("print x"), " 0 \n");  // variables discarded
}

TEST_F(FilesTest, AppendBehindTheLastLineKeepsNumbers) {
  Program({"100 a=1"});
  // The first number, 200, is above the last line, 100, so nothing is renumbered and goto 100 may
  // point at a line outside the file.
  WriteFile("add.kx", "200 goto 100\r\n210 b=2\r\n");
  EXPECT_EQ(Run("append \"add\""), "");
  EXPECT_EQ(Listing(), "  100   A=1\n  200   goto 100\n  210   B=2\n");
  ExpectWellFormed();
  EXPECT_EQ(g.text.current_line, 200);
  // Onto an empty program.
  Run("new");
  EXPECT_EQ(Run("append \"add\""), "");
  EXPECT_EQ(Listing(), "  200   goto 100\n  210   B=2\n");
}

TEST_F(FilesTest, AppendFailuresRestoreTheProgram) {
  const std::vector<std::string> old = {"100 a=1", "200 b=2"};
  struct Case {
    const char* what;
    std::string file;
    Msg msg;
  } cases[] = {
      {"reference outside the file", BinaryFileOf({"10 goto 100"}), Msg::CannotDo},
      {"computed target", BinaryFileOf({"10 goto a"}), Msg::CannotDo},
      {"out of order", "10 a=1\r\n5 b=2\r\n", Msg::BadProgram},
      {"tokenizer", "300 a=1\r\n310 goto 0\r\n", Msg::BadLineNumber},
      {"bad binary", std::string("\x05\x00\x0A\x00\x03\x00\x00", 7), Msg::BadProgram},
  };
  for (const Case& c : cases) {
    text::ClearProgram();
    Program(old);
    // Compared byte by byte afterwards: append must undo its work completely, unlike load, which
    // keeps the lines read so far.
    const std::string before = TextArea();
    WriteFile("add.kx", c.file);
    EXPECT_EQ(Run("append \"add\""), Err(c.msg)) << c.what;
    EXPECT_EQ(TextArea(), before) << c.what;
    ExpectWellFormed();
  }
  // Numbers that would pass 65535.
  text::ClearProgram();
  Program({"64000 a=1"});
  std::string lines;
  for (int n = 1; n <= 55; ++n) lines += std::to_string(n) + " a=1\r\n";
  WriteFile("add.kx", lines);
  const std::string before = TextArea();
  EXPECT_EQ(Run("append \"add\""), Err(Msg::CannotDo));
  EXPECT_EQ(TextArea(), before);
  lines.resize(lines.find("55 "));  // 54 lines end at 65530
  WriteFile("add.kx", lines);
  EXPECT_EQ(Run("append \"add\""), "");
  EXPECT_EQ(text::LineNumber(text::LastLine()), 65530);
}

// ---- Room -----------------------------------------------------------------------------

TEST_F(FilesTest, TextAreaLimit) {
  // Lines of 100 stored bytes: 396 fill 39,600 of the 39,655 free bytes.
  std::vector<std::string> lines;
  // The number takes two bytes in store whatever its digits, so all 397 lines have the same size.
  for (int n = 1; n <= 397; ++n) lines.push_back(std::to_string(n * 10) + " ' " + std::string(90, 'x'));
  ASSERT_EQ(text::TokenizeToBytes(lines[0]).size(), 100u);
  std::vector<std::string> fit(lines.begin(), lines.end() - 1);
  WriteFile("fit.kx", BinaryFileOf(fit));
  EXPECT_EQ(Run("load \"fit\""), "");
  // 39,655 - 39,600 = 55, so a further 100-byte line cannot fit.
  EXPECT_EQ(text::FreeBytes(), 55);
  ExpectWellFormed();

  Program({"5 keep=1"});
  WriteFile("big.kx", BinaryFileOf(lines));
  EXPECT_EQ(Run("load \"big\""), Err(Msg::TextAreaFull));
  EXPECT_EQ(DSRd16(kTextArea), 0);  // emptied as by new: revive brings it back
  // A binary file is measured before the text is overwritten, so the old lines are still there for
  // revive to link up again.
  EXPECT_EQ(Run("revive"), "");
  EXPECT_EQ(text::LineNumber(kTextArea), 5);
  ExpectWellFormed();

  std::string text_file;
  for (const std::string& l : lines) text_file += l + "\r\n";
  WriteFile("big.kx", text_file);
  // The same 397 lines as text also end in an empty program, not in the part that did fit.
  EXPECT_EQ(Run("load \"big\""), Err(Msg::TextAreaFull));
  EXPECT_EQ(DSRd16(kTextArea), 0);
  ExpectWellFormed();

  // Append against what is already there.
  WriteFile("fit.kx", BinaryFileOf(std::vector<std::string>(lines.end() - 2, lines.end())));
  // Two lines take 200 bytes and leave 39,455, less than the 39,600 of the file to be appended,
  // which fits only into an empty TextArea.
  Run("load \"fit\"");
  WriteFile("add.kx", BinaryFileOf(fit));
  const std::string before = TextArea();
  EXPECT_EQ(Run("append \"add\""), Err(Msg::TextAreaFull));
  EXPECT_EQ(TextArea(), before);

  // Files the reader refuses by their size alone.
  WriteFile("huge.kx", std::string(65280, 'a'));
  EXPECT_EQ(Run("load \"huge\""), Err(Msg::TextAreaFull));
}

// ---- run with a file name -----------------------------------------------------------

TEST_F(FilesTest, LoadProgramFileForRun) {
  WriteFile("p.kx", "10 a=1\r\n20 b=2\r\n");
  Program({"5 old=1"});
  Run("x=1");
  // Values other than the defaults, so that the checks below prove a reset by LoadProgramFile
  // itself.
  g.num.point = 8;
  g.flow.error_handler = 0x1234;
  files::LoadProgramFile("p");
  EXPECT_EQ(Listing(), "   10   A=1\n   20   B=2\n");
  EXPECT_EQ(g.num.point, 4);
  EXPECT_EQ(g.flow.error_handler, 0);
  EXPECT_EQ(Run("print x"), " 0 \n");

  // Returns the message raised, or Msg::Unknown when nothing was, so an unexpected success fails
  // the comparison.
  auto raised = [](const std::string& name) {
    try {
      files::LoadProgramFile(name);
    } catch (const KxError& e) {
      return e.msg;
    }
    return Msg::Unknown;
  };
  EXPECT_EQ(raised("none"), Msg::FileNotFound);
  EXPECT_EQ(raised(""), Msg::FileNotFound);
  EXPECT_EQ(raised("p.txt"), Msg::Syntax);
  EXPECT_EQ(Listing(), "   10   A=1\n   20   B=2\n");  // kept
  WriteFile("o.kx", "10 a=1\r\n30 c=3\r\n20 b=2\r\n");
  EXPECT_EQ(raised("o"), Msg::BadProgram);
  EXPECT_EQ(Listing(), "   10   A=1\n   30   C=3\n");  // as load
  std::vector<std::string> lines;
  // 400 lines of 100 bytes are 40,000, over the 39,655 available.
  for (int n = 1; n <= 400; ++n) lines.push_back(std::to_string(n) + " ' " + std::string(90, 'x'));
  WriteFile("big.kx", BinaryFileOf(lines));
  EXPECT_EQ(raised("big"), Msg::TextAreaFull);
  // The load command empties the program in this case; LoadProgramFile leaves it alone.
  EXPECT_EQ(Listing(), "   10   A=1\n   30   C=3\n");  // binary: refused before anything moved
}

// ---- Damaged and hostile binary files ------------------------------------------------

TEST_F(FilesTest, MalformedBinaryFilesAreRefused) {
  const std::string good = BinaryFileOf({"10 a=1", "20 print \"x\""});
  struct Case {
    const char* what;
    std::string file;
  } cases[] = {
      {"single zero byte", std::string(1, '\0')},
      {"link backwards", Bytes("07 00 0A 00 03 99 0D 02 00 14 00 03 99 0D 00 00")},
      {"link past the end", Bytes("40 00 0A 00 03 99 0D 00 00")},
      {"link onto the last byte", Bytes("08 00 0A 00 03 99 0D 00 00")},
      {"line without items", Bytes("06 00 0A 00 03 0D 00 00")},
      {"line number 0", Bytes("07 00 00 00 03 99 0D 00 00")},
      {"numbers not ascending", Bytes("07 00 0A 00 03 99 0D 0E 00 0A 00 03 99 0D 00 00")},
      {"no 0x0D before the link", Bytes("07 00 0A 00 03 99 99 00 00")},
      {"0x0D inside the line", Bytes("08 00 0A 00 03 0D 99 0D 00 00")},
      {"item runs past the line", Bytes("08 00 0A 00 03 F1 01 0D 00 00")},
      {"unterminated string", Bytes("09 00 0A 00 03 22 'ab' 0D 00 00")},
      {"variable name too long", Bytes("1A 00 0A 00 03 83 11 'ABCDEFGHIJKLMNOPQ' 0D 00 00")},
      {"variable name too short", Bytes("0A 00 0A 00 03 83 01 'A' 0D 00 00")},
      {"label of 24 bytes", Bytes("23 00 0A 00 03 F5 18 'ABCDEFGHIJKLMNOPQRSTUVWX' 00 00 0D 00 00")},
      {"long number over 540 words", Bytes("0B 00 0A 00 03 F2 1D 02 01 00 0D 00 00")},
      {"long number header bits", Bytes("0B 00 0A 00 03 F2 01 04 01 00 0D 00 00")},
      {"leading zero word", Bytes("0D 00 0A 00 03 F2 02 00 01 00 00 00 0D 00 00")},
      {"resolved line reference", Bytes("0B 00 0A 00 03 87 F4 00 20 0D 00 00")},
      {"never an item", Bytes("08 00 0A 00 03 F3 0D 00 00")},
      {"elseif without its second part", Bytes("0C 00 0A 00 03 AF 00 00 99 00 00 0D 00 00")},
      {"rem whose text holds 0x0D", Bytes("0B 00 0A 00 03 98 00 00 'a' 0D 0D 00 00")},
      {"table C prefix alone", Bytes("08 00 0A 00 03 80 0D 00 00")},
      {"chain ends before a zero word", good.substr(0, good.size() - 2) + std::string(1, '\0')},
  };
  for (const Case& c : cases) {
    // Puts a line back before each file, so the empty TextArea checked below is the work of this
    // load.
    Program({"5 old=1"});
    WriteFile("bad.kx", c.file);
    EXPECT_EQ(Run("load \"bad\""), Err(Msg::BadProgram)) << c.what;
    ExpectWellFormed();
    // A refused binary file leaves no program at all, whereas a refused text file keeps its first
    // lines.
    EXPECT_EQ(DSRd16(kTextArea), 0) << c.what;
  }
  // Extra bytes behind the terminating zero word are not program.
  WriteFile("tail.kx", good + std::string(5, '\0'));
  EXPECT_EQ(Run("load \"tail\""), "");
  EXPECT_EQ(Listing(), "   10   A=1\n   20   print \"x\"\n");
  ExpectWellFormed();
}

// Random damage to a realistic binary file: the reader either refuses it or
// places a chain that satisfies the line store's invariant; nothing outside
// the TextArea changes (checked by the sanitizer build and the guard below).
TEST_F(FilesTest, DamagedBinaryFilesNeverBreakTheTextArea) {
  const std::string good = BinaryFileOf(kRealistic);
  // The fixed seed repeats the same damage on each run, so the round number in a failure is enough
  // to find the file again.
  std::mt19937 rng(20261220);
  // A copy of the 256 bytes right behind the TextArea; the comparison after the last round shows a
  // write past its end.
  const std::string guard(reinterpret_cast<const char*>(DS(memmap::kTextAreaEnd)), 256);
  int loaded = 0;
  for (int round = 0; round < 3000; ++round) {
    std::string f = good;
    const int edits = 1 + int(rng() % 4);
    for (int e = 0; e < edits; ++e) {
      const size_t at = rng() % f.size();
      // Four kinds of damage: a random byte, one flipped bit, 1 to 3 bytes removed, one byte
      // inserted. The last two shift everything behind them, so the links no longer match.
      switch (rng() % 4) {
        case 0: f[at] = char(rng()); break;
        case 1: f[at] = char(f[at] ^ (1 << (rng() % 8))); break;
        case 2: f.erase(at, 1 + rng() % 3); break;
        default: f.insert(at, 1, char(rng())); break;
      }
      // An empty string would break the next `rng() % f.size()` and the f.back() below.
      if (f.empty()) f = std::string(1, '\0');
    }
    if (f.back() != '\0') f.back() = '\0';  // keep it on the binary path
    WriteFile("d.kx", f);
    const std::string out = Run("load \"d\"");
    if (out.empty()) ++loaded;
    else ASSERT_EQ(out, Err(Msg::BadProgram)) << round;
    // Checked after refusals too, since the TextArea must be sound whichever way the load ended.
    ExpectWellFormed();
    // Listing reads the inside of each item, so it shows that what the reader accepted can also be
    // displayed.
    ASSERT_NO_THROW(Listing());
  }
  // Without any accepted file, the checks on loaded chains would have tested only empty programs.
  EXPECT_GT(loaded, 0);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(DS(memmap::kTextAreaEnd)), 256), guard);
}

// Random text files: whatever the tokenizer makes of them, the TextArea ends
// up well-formed and only the reader's or the tokenizer's messages appear.
TEST_F(FilesTest, RandomTextFilesLeaveAWellFormedProgram) {
  std::mt19937 rng(7);
  // Pieces picked to clash: numbers out of order, open quotes, a lone first byte of a double-byte
  // character, the 0x1A that ends the text, and line ends of each kind.
  const char* pieces[] = {"10", "20", "5", "65535", "0", " ", "\t", "print", "\"", "'", "*l", "goto ", "x=",
                          "\r\n", "\n", "\r", "\x1A", "\x83", "\x5C", "0x", "1.5", "if", "then", "rem", ":"};
  for (int round = 0; round < 2000; ++round) {
    std::string f;
    const int n = int(rng() % 40);
    for (int k = 0; k < n; ++k) f += pieces[rng() % (sizeof pieces / sizeof *pieces)];
    if (!f.empty() && f.back() == '\0') f.back() = ' ';
    WriteFile("r.kx", f);
    const std::string out = Run("load \"r\"");
    // Another message, such as one from a different subsystem, fails the test and prints the file
    // in hex.
    ASSERT_TRUE(out.empty() || out == Err(Msg::BadProgram) || out == Err(Msg::BadLineNumber) ||
                out == Err(Msg::LineTooLong) || out == Err(Msg::TooLarge))
        << out << " " << test::Hex(f);
    ExpectWellFormed();
  }
}

}  // namespace
}  // namespace kx
