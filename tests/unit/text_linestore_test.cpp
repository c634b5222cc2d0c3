// The line store and the editing commands: order, replacement, deletion, the
// full TextArea, new/revive, delete and renum ranges, canonical form.
#include "capture_console.h"
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "screen/screen.h"
#include "eval/eval.h"
#include "platform/console.h"
#include "base/errors.h"
#include "base/interp.h"
#include "text/commands.h"
#include "text/linestore.h"
#include "text/lister.h"
#include "text/tokenizer.h"
#include "text/tokens.h"
#include "text_support.h"

namespace kx {
namespace {

using test::Hex;
using text::FreeBytes;

// Screen output reaches the stream here.
using Capture = test::CaptureConsole;
Capture g_capture;
std::string& g_screen = g_capture.out;

class LineStore : public ::testing::Test {
 protected:
  void SetUp() override {
    g.mem.Clear();
    g.text = TextState{};
    text::ClearProgram();
    text_hooks = TextHooks{};
    g.con = ConsoleState{};
    platform::SetConsole(&g_capture);
    screen::Clear();
    g_screen.clear();
  }
  void TearDown() override { platform::SetConsole(nullptr); }

  static void Enter(const std::string& line) {
    text::Tokenized t = text::Tokenize(line);
    ASSERT_FALSE(t.direct) << line;
    text::StoreTokenBuffer();
  }
  static void Program(std::initializer_list<const char*> lines) {
    for (const char* l : lines) Enter(l);
  }

  // Every line of the program as listed.
  static std::vector<std::string> Listing() {
    std::vector<std::string> out;
    for (uint16_t h = memmap::kTextArea; text::NextLine(h); h = text::NextLine(h))
      out.push_back(text::ListLine(h));
    return out;
  }
  static std::vector<uint16_t> Numbers() {
    std::vector<uint16_t> out;
    for (uint16_t h = memmap::kTextArea; text::NextLine(h); h = text::NextLine(h))
      out.push_back(text::LineNumber(h));
    return out;
  }

  // The raw bytes of the program, from the first header through the zero word.
  static std::string TextBytes() {
    return std::string(reinterpret_cast<char*>(DS(memmap::kTextArea)),
                       g.text.text_end + 1 - memmap::kTextArea);
  }

  // Runs a command handler on a direct-mode line such as "delete 20-40": PP is
  // set behind the command's two token bytes.
  static void Command(const std::string& line, void (*handler)()) {
    text::Tokenized t = text::Tokenize(line);
    ASSERT_TRUE(t.direct);
    PP() = memmap::kTokenBuffer + 4;
    handler();
  }
  static Msg CommandError(const std::string& line, void (*handler)()) {
    try {
      Command(line, handler);
    } catch (const KxError& e) {
      return e.msg;
    }
    return Msg(255);
  }

  // Checks the chain invariant: ascending numbers, links forward, text_end.
  static void ExpectConsistent() {
    uint16_t h = memmap::kTextArea, last = 0;
    while (text::LineLink(h)) {
      ASSERT_GT(text::LineNumber(h), last);
      last = text::LineNumber(h);
      ASSERT_EQ(*DS(uint16_t(text::LineLink(h) - 1)), 0x0D);
      h = text::LineLink(h);
    }
    EXPECT_EQ(h + 1, g.text.text_end);
  }
};

TEST_F(LineStore, EmptyProgramLeavesTheWholeArea) {
  EXPECT_EQ(FreeBytes(), 39655);
  EXPECT_EQ(g.text.text_end, memmap::kTextArea + 1);
}

TEST_F(LineStore, OrderReplacementAndDeletion) {
  Enter("20 b=2");
  Enter("10 a=1");
  EXPECT_EQ(Listing(), (std::vector<std::string>{"   10   A=1", "   20   B=2"}));
  Enter("15");  // no such line: nothing happens
  EXPECT_EQ(Numbers(), (std::vector<uint16_t>{10, 20}));
  Enter("30 c=3");
  Enter("20 b=22222:print b");  // longer
  Enter("10 x");                // shorter
  EXPECT_EQ(Listing(), (std::vector<std::string>{"   10   X", "   20   B=22222:print B", "   30   C=3"}));
  ExpectConsistent();
  Enter("20");
  EXPECT_EQ(Numbers(), (std::vector<uint16_t>{10, 30}));
  Enter("10");
  Enter("30");
  EXPECT_EQ(Numbers(), std::vector<uint16_t>{});
  EXPECT_EQ(FreeBytes(), 39655);
  EXPECT_EQ(g.text.current_line, 30);
}

TEST_F(LineStore, FreeBytesCountStoredSizes) {
  Enter("10 print 1");  // 5 + 4 + 1
  EXPECT_EQ(FreeBytes(), 39655 - 10);
  Enter("5 a=1");
  EXPECT_EQ(FreeBytes(), 39655 - 10 - 14);
  ExpectConsistent();
}

TEST_F(LineStore, FullTextAreaRefusesAndKeepsTheText) {
  // A line of `size` stored bytes: 5 + "'" + link + text + 0x0D.
  auto line_of = [](int number, size_t size) {
    return std::to_string(number) + " '" + std::string(size - 9, 'x');
  };
  int n = 1;
  while (FreeBytes() >= 1000) Enter(line_of(10 * n++, 1000));
  Enter(line_of(10 * n++, FreeBytes() - 50));
  ASSERT_EQ(FreeBytes(), 50);
  ExpectConsistent();
  const std::string before = TextBytes();
  auto expect_full = [&](const std::string& line) {
    try {
      Enter(line);
      ADD_FAILURE() << "stored past the capacity";
    } catch (const KxError& e) {
      EXPECT_EQ(e.msg, Msg::TextAreaFull);
    }
    EXPECT_EQ(TextBytes(), before);
  };
  expect_full(line_of(60000, 51));  // appended
  expect_full(line_of(15, 51));     // inserted
  expect_full(line_of(10, 1051));   // a replacement that grows by 51
  Enter(line_of(10, 1050));         // grows by exactly the free bytes
  EXPECT_EQ(FreeBytes(), 0);
  ExpectConsistent();
  Enter(line_of(20, 990));          // shrinking always works
  EXPECT_EQ(FreeBytes(), 10);
  Enter(line_of(65535, 10));
  EXPECT_EQ(FreeBytes(), 0);
  ExpectConsistent();
}

TEST_F(LineStore, StoringBringsTheTextToCanonicalForm) {
  Program({"10 if a then 20 else 30", "20 goto *x", "30 *x:' c"});
  const std::string canonical = TextBytes();
  // Run-time form: a SkipLink, a resolved line reference, a resolved label,
  // a bound variable.
  uint16_t l10 = memmap::kTextArea;
  uint16_t l20 = text::NextLine(l10);
  uint16_t l30 = text::NextLine(l20);
  DSWr16(uint16_t(l10 + 6), 0x1234);  // if link
  // "then 20" -> 0xF4 and the address of line 20's first item.
  uint16_t then = uint16_t(l10 + 5 + 3 + 4);
  ASSERT_EQ(*DS(then), 0x8E);
  *DS(uint16_t(then + 1)) = 0xF4;
  DSWr16(uint16_t(then + 2), uint16_t(l20 + 5));
  uint16_t label = uint16_t(l20 + 6);
  ASSERT_EQ(*DS(label), 0xF5);
  *DS(label) = 0xF6;
  DSWr16(uint16_t(label + 3), 0x5678);
  // The variable A: entry 3 of the VariableTable.
  uint8_t* entry = g.mem.At(Linear(memmap::kVariableSeg, 3 * 21));
  entry[0] = 0x83;
  entry[1] = 2;
  entry[2] = 'A';
  entry[3] = 0;
  DSWr16(uint16_t(l10 + 5 + 3 + 2), uint16_t(3 * 21 + 19));
  DSWr16(uint16_t(l30 + 5 + 5 + 1), 0x4321);  // rem link
  g.text.links_cached = g.text.jumps_resolved = g.text.variables_bound = true;
  EXPECT_NE(TextBytes(), canonical);
  // The lister reads the run-time form correctly already.
  EXPECT_EQ(text::ListLine(l10), "   10   if A then 20 else 30");
  text::MakeCanonical();
  EXPECT_EQ(Hex(TextBytes()), Hex(canonical));
  EXPECT_FALSE(g.text.links_cached || g.text.jumps_resolved || g.text.variables_bound);
}

TEST_F(LineStore, StepItemAndLineLookup) {
  Program({"10 a$=\"x:y\":if a then b(1)=0x1f", "20 elseif x and{1} ' z", "40 print 100000"});
  // Every line's items step exactly onto its 0x0D.
  for (uint16_t h = memmap::kTextArea; text::NextLine(h); h = text::NextLine(h)) {
    uint16_t p = uint16_t(h + 5);
    int items = 0;
    while (*DS(p) != 0x0D) {
      p = text::StepItem(p);
      ++items;
      ASSERT_LT(items, 100);
    }
    EXPECT_EQ(p + 1, text::NextLine(h));
  }
  EXPECT_EQ(text::FindLine(20).exact, true);
  EXPECT_EQ(text::LineNumber(text::FindLine(30).header), 40);
  EXPECT_FALSE(text::FindLine(30).exact);
  EXPECT_EQ(text::LineLink(text::FindLine(41).header), 0);
  uint16_t l20 = text::FindLine(20).header;
  EXPECT_EQ(text::LineOfPosition(uint16_t(l20 + 7)), 20);
  EXPECT_EQ(text::LineOfPosition(l20), 20);
  EXPECT_EQ(text::LineOfPosition(uint16_t(l20 - 1)), 10);
  EXPECT_EQ(text::LineOfPosition(0x0100), 0);
  // A cached rem link is followed forward to a line end; a link that leads
  // anywhere else (poked) is not; bytes that begin no item are refused.
  *DS(0xF000) = 0x98;
  DSWr16(0xF001, 0xF010);
  *DS(0xF003) = 0x0D;
  *DS(0xF010) = 0x0D;
  EXPECT_EQ(text::StepItem(0xF000), 0xF010);
  DSWr16(0xF001, 0x1234);
  EXPECT_EQ(text::StepItem(0xF000), 0xF003);
  EXPECT_EQ(text::StepItemInLine(0xF000), 0xF003);
  for (uint8_t bad : {0xF3, 0xF7, 0xFF}) {
    *DS(0xF010) = bad;
    EXPECT_THROW(text::StepItem(0xF010), KxError);
  }
}

TEST_F(LineStore, NewAndRevive) {
  Program({"10 a=1", "20 rem x", "30 print a"});
  const std::vector<std::string> listing = Listing();
  int prompts = 0, cleared = 0;
  static int* p_prompts;
  static int* p_cleared;
  p_prompts = &prompts;
  p_cleared = &cleared;
  text_hooks.prompt_entry = [] { ++*p_prompts; };
  text_hooks.clear_variables = [] { ++*p_cleared; };
  Command("new", text::CmdNew);
  EXPECT_EQ(Numbers(), std::vector<uint16_t>{});
  EXPECT_EQ(FreeBytes(), 39655);
  EXPECT_EQ(prompts, 1);
  EXPECT_EQ(cleared, 1);
  Command("revive", text::CmdRevive);
  EXPECT_EQ(Listing(), listing);
  ExpectConsistent();
  EXPECT_EQ(prompts, 2);
  // A line entered after new is all that revive keeps.
  Command("new", text::CmdNew);
  Enter("10 print");
  Command("revive", text::CmdRevive);
  EXPECT_EQ(Listing(), std::vector<std::string>{"   10   print"});
  // new inside a program is refused.
  PP() = memmap::kTextArea + 5;
  try {
    text::CmdNew();
    ADD_FAILURE();
  } catch (const KxError& e) {
    EXPECT_EQ(e.msg, Msg::CannotDo);
  }
}

TEST_F(LineStore, ReviveIgnoresStaleRemLinks) {
  Program({"10 ' a", "20 ' b", "30 end"});
  // A cached comment-run link from line 10 to the end of line 20.
  uint16_t l10 = memmap::kTextArea;
  uint16_t l20 = text::NextLine(l10);
  DSWr16(uint16_t(l10 + 6), uint16_t(text::NextLine(l20) - 1));
  g.text.links_cached = true;
  Command("new", text::CmdNew);
  Command("revive", text::CmdRevive);
  EXPECT_EQ(Numbers(), (std::vector<uint16_t>{10, 20, 30}));
  EXPECT_EQ(DSRd16(uint16_t(l10 + 6)), 0);
}

TEST_F(LineStore, DeleteRanges) {
  struct Case {
    const char* command;
    std::vector<uint16_t> left;
  };
  const Case cases[] = {
      {"delete 20-40", {10, 50}},
      {"delete -25", {30, 40, 50}},
      {"delete 30", {10, 20, 40, 50}},
      {"delete 40-65535", {10, 20, 30}},
      {"delete 1-100", {}},
      {"delete 15-35", {10, 40, 50}},
  };
  for (const Case& c : cases) {
    SetUp();
    Program({"10 a", "20 b", "30 c", "40 d", "50 e"});
    Command(c.command, text::CmdDelete);
    EXPECT_EQ(Numbers(), c.left) << c.command;
    ExpectConsistent();
  }
  for (const char* bad : {"delete", "delete 20-", "delete 35", "delete 41-49", "delete 40-20", "delete -5"}) {
    SetUp();
    Program({"10 a", "20 b", "30 c", "40 d", "50 e"});
    const std::string before = TextBytes();
    EXPECT_EQ(CommandError(bad, text::CmdDelete), Msg::Syntax) << bad;
    EXPECT_EQ(TextBytes(), before) << bad;
  }
}

TEST_F(LineStore, DeleteAndListByLabel) {
  Program({"10 a", "20 *here:b", "30 c", "40 *There d", "50 e"});
  Command("list *HERE-*there", text::CmdList);
  EXPECT_EQ(g_screen, "   20   *Here:B\n   30   C\n   40   *There:D\n");
  Command("delete *here-fn there", text::CmdDelete);
  EXPECT_EQ(Numbers(), (std::vector<uint16_t>{10, 50}));
  EXPECT_EQ(CommandError("delete *nowhere", text::CmdDelete), Msg::NoSuchLine);
}

TEST_F(LineStore, ListRanges) {
  Program({"10 a", "20 b", "30 c"});
  struct Case {
    const char* command;
    const char* out;
  };
  const Case cases[] = {
      {"list", "   10   A\n   20   B\n   30   C\n"},
      {"list 20", "   20   B\n"},
      {"list 15", ""},
      {"list 20-", "   20   B\n   30   C\n"},
      {"list -20", "   10   A\n   20   B\n"},
      {"list 11-29", "   20   B\n"},
      {"list 1-65535", "   10   A\n   20   B\n   30   C\n"},
      {"list 20-70000", "   20   B\n   30   C\n"},
  };
  for (const Case& c : cases) {
    g_screen.clear();
    Command(c.command, text::CmdList);
    EXPECT_EQ(g_screen, c.out) << c.command;
  }
  // The break handler zeroes the bound: the listing stops before its next line.
  static int lines;
  lines = 0;
  text_hooks.list_delay = [] {
    if (++lines == 2) host.text.list_bound = 0;
  };
  g_screen.clear();
  Command("list", text::CmdList);
  EXPECT_EQ(g_screen, "   10   A\n");
}

TEST_F(LineStore, RenumFollowsReferences) {
  Program({"5 goto 100", "7 if a then 5 else 7", "100 gosub 7:restore 5:restore:list 5"});
  Command("renum", text::CmdRenum);
  EXPECT_EQ(Listing(), (std::vector<std::string>{"   10   goto 30", "   20   if A then 10 else 20",
                                                 "   30   gosub 20:restore 10:restore:list 5"}));
  EXPECT_FALSE(g.text.jumps_resolved);
  ExpectConsistent();
}

TEST_F(LineStore, RenumFromALine) {
  Program({"5 a", "7 goto 100", "100 goto 7", "110 goto 100"});
  Command("renum 1000,100", text::CmdRenum);
  EXPECT_EQ(Numbers(), (std::vector<uint16_t>{5, 7, 1000, 1010}));
  EXPECT_EQ(Listing()[1], "    7   goto 1000");
  EXPECT_EQ(Listing()[3], " 1010   goto 1000");
  Command("renum 8,1000", text::CmdRenum);
  EXPECT_EQ(Numbers(), (std::vector<uint16_t>{5, 7, 8, 18}));
}

TEST_F(LineStore, RenumFailures) {
  struct Case {
    std::vector<const char*> program;
    const char* command;
    Msg msg;
  };
  const Case cases[] = {
      {{"5 a", "7 b", "100 c"}, "renum 5,100", Msg::CannotDo},
      {{"5 a", "7 b", "100 c"}, "renum 7,100", Msg::CannotDo},
      {{"5 a", "7 b", "100 c"}, "renum 10,200", Msg::CannotDo},
      {{"5 a", "7 b", "100 c"}, "renum 65520", Msg::CannotDo},
      {{"5 a"}, "renum 65526", Msg::CannotDo},
      {{"5 goto 999"}, "renum", Msg::NoSuchLine},
      {{"5 goto x"}, "renum", Msg::NoSuchLine},
      {{"5 gosub"}, "renum", Msg::NoSuchLine},
      {{"5 if a then 6"}, "renum", Msg::NoSuchLine},
      {{}, "renum", Msg::CannotDo},
  };
  for (const Case& c : cases) {
    SetUp();
    for (const char* l : c.program) Enter(l);
    const std::vector<uint16_t> before = Numbers();
    EXPECT_EQ(CommandError(c.command, text::CmdRenum), c.msg) << c.command;
    EXPECT_EQ(Numbers(), before) << c.command;
  }
  // Renum 65525 on one line passes exactly.
  SetUp();
  Enter("5 a");
  Command("renum 65525", text::CmdRenum);
  EXPECT_EQ(Numbers(), std::vector<uint16_t>{65525});
}

TEST_F(LineStore, AutoProposals) {
  EXPECT_EQ(text::AutoFirstProposal(0), 10);
  EXPECT_EQ(text::AutoFirstProposal(100), 100);
  Enter("65530 a");
  EXPECT_EQ(text::AutoFirstProposal(0), 65530);
  Enter("100 a");
  Enter("65530");
  EXPECT_EQ(text::AutoFirstProposal(0), 110);
  static bool entered;
  entered = false;
  text_hooks.silent_entry = [] { entered = true; };
  Command("auto", text::CmdAuto);
  EXPECT_TRUE(g.text.auto_on && entered);
  EXPECT_EQ(g.text.auto_next, 110);
  EXPECT_EQ(g.text.auto_column, 8);
  g_screen.clear();
  text::AutoPrompt();
  EXPECT_EQ(g_screen, "  110   ");
  Enter("110      b");
  EXPECT_EQ(g.text.auto_next, 120);
  EXPECT_EQ(g.text.auto_column, 11);
  Command("auto 100", text::CmdAuto);
  screen::NewLineIfNeeded();
  g_screen.clear();
  text::AutoPrompt();
  EXPECT_EQ(g_screen, "  100   A");
  // The proposal wraps in 16 bits behind line 65530.
  Enter("65530 z");
  EXPECT_EQ(g.text.auto_next, 4);
}

TEST_F(LineStore, EditShowsTheTargetWithItsContext) {
  for (int n = 10; n <= 400; n += 10) Enter(std::to_string(n) + " a=" + std::to_string(n));
  // 24 window rows: up to 10 lines above the target, then as many as fit.
  Command("edit 120", text::CmdEdit);
  EXPECT_EQ(screen::Y(), 10);
  EXPECT_EQ(screen::X(), 8);
  EXPECT_EQ(g.text.current_line, 120);
  EXPECT_EQ(screen::LogicalLine(0, nullptr), "   20   A=20");
  EXPECT_EQ(screen::LogicalLine(23, nullptr), "  250   A=250");
  // Without a number: CurrentLine; near the start the first line leads.
  g.text.current_line = 30;
  Command("edit", text::CmdEdit);
  EXPECT_EQ(screen::Y(), 2);
  EXPECT_EQ(screen::LogicalLine(0, nullptr), "   10   A=10");
}

// Items a poke left unfinished: the stepper stops at the segment end or at
// the line's 0x0D and never wraps around to offset 0.
TEST_F(LineStore, StepItemOnPokedItems) {
  struct Case {
    uint16_t at;
    std::vector<uint8_t> bytes;
    int want;  // position behind the item, -1 for Syntax
  };
  const Case cases[] = {
      {0xF000, {0x22, 'a', 'b', 0x22}, 0xF004},
      {0xFFF0, {0x22, 'a', 0x0D, 'b', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0xFFFF},  // no closing quote
      {0xFFFE, {0x22, 0x22}, 0xFFFF},        // a quote in the last byte ends there
      {0xF000, {0x98, 0, 0, 'x', 0x0D}, 0xF004},  // rem with no link yet
      {0xF000, {0x98, 0x00, 0xE0, 'x', 0x0D}, 0xF004},  // link backwards
      {0xF000, {0x80, 0xE7, 0, 0}, 0xF004},  // and{ with its link
      {0xF000, {0xAF, 0, 0, 0xB0, 0, 0}, 0xF006},
      {0xF000, {0xF2, 0x02, 0x00, 1, 0, 2, 0}, 0xF007},
      {0xF000, {0xF5, 3, 'A', 'B', 'C', 0, 0}, 0xF007},
      {0xF000, {0xF3}, -1},
      {0xF000, {0xF7}, -1},
      {0xF000, {0xFC}, -1},
      {0xF000, {0xFF}, -1},
  };
  for (const Case& c : cases) {
    std::memcpy(DS(c.at), c.bytes.data(), c.bytes.size());
    if (c.want < 0) {
      EXPECT_THROW(text::StepItem(c.at), KxError) << int(c.bytes[0]);
      EXPECT_THROW(text::StepItemInLine(c.at), KxError) << int(c.bytes[0]);
    } else {
      EXPECT_EQ(text::StepItem(c.at), c.want) << std::hex << int(c.bytes[0]) << " at " << c.at;
    }
  }
}

// A link damaged by poke: the damaged line still reports its own number, the
// lines behind it are not reached, and the walk stays inside the TextArea.
TEST_F(LineStore, LineLookupOnADamagedChain) {
  Program({"10 print 1", "20 print 2", "30 print 3"});
  const uint16_t l10 = text::FindLine(10).header, l20 = text::FindLine(20).header,
                 l30 = text::FindLine(30).header;
  const uint16_t good = text::LineLink(l20);
  for (uint16_t bad : {uint16_t(l10), uint16_t(l20), uint16_t(l20 + 3), uint16_t(memmap::kTextAreaEnd),
                       uint16_t(0xFFFF)}) {
    DSWr16(l20, bad);
    EXPECT_EQ(text::LineOfPosition(uint16_t(l10 + 6)), 10) << bad;
    EXPECT_EQ(text::LineOfPosition(uint16_t(l20 + 6)), 20) << bad;
    EXPECT_EQ(text::LineOfPosition(uint16_t(l30 + 6)), 20) << bad;
    EXPECT_EQ(text::LineOfPosition(0xFFFF), 20) << bad;
  }
  DSWr16(l20, good);
  EXPECT_EQ(text::LineOfPosition(uint16_t(l30 + 6)), 30);
  EXPECT_EQ(text::LineOfPosition(0xFFFF), 30);
}

}  // namespace
}  // namespace kx
