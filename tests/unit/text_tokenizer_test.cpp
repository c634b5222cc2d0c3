// Stored bytes of the tokenizer, the listings of the lister, and the round trip
// tokenize -> list -> tokenize over realistic program lines.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/errors.h"
#include "base/interp.h"
#include "text/lister.h"
#include "text/tokenizer.h"
#include "text/tokens.h"
#include "text_support.h"

namespace kx {
namespace {

using test::Bytes;
using test::Hex;

// Items of a direct-mode line (behind the link word). A leading "?" keeps
// lines that start with a digit in direct mode; its token is cut off again.
std::string Items(std::string_view line) {
  // Starts as false so that the check below also catches a tokenizer that leaves the flag
  // unwritten.
  bool direct = false;
  std::string b = text::TokenizeToBytes("?" + std::string(line), &direct);
  // These are EXPECTs because a gtest ASSERT returns without a value, which does not compile in a
  // function returning a string.
  EXPECT_TRUE(direct) << line;
  EXPECT_EQ(uint8_t(b[2]), 0x99) << line;
  // Bytes 0 and 1 are the link word and byte 2 is the print token of the added "?", so the items
  // begin at 3. The closing 0x0D stays in, which is why each expected row ends in 0D.
  return b.substr(3);
}

// One input text with the items it must be stored as. The input goes through Items(), so it is
// read as a direct-mode line and carries no line number of its own.
struct ItemCase {
  const char* input;
  // In the notation of test::Bytes. Multi-byte values are low byte first: 6900 is 0x69 = 105. A
  // decimal fraction is stored with a 1 put before its digits so that leading zeros survive: 1.5
  // gives 15, 1.05 gives 105, and "3." gives just 1. A one-byte variable name is filled up to two
  // bytes with 00, while a one-byte label is not.
  const char* items;
};

// Each row is one rule of the stored form.
const ItemCase kItemCases[] = {
    {"print .5", "99 F0 2E F1 0F00 0D"},
    {"a=1", "83 02 'A' 00 D1 F1 0100 0D"},
    {"abc=ABC", "83 03 'Abc' D1 83 03 'ABC' 0D"},
    {"x%(3)", "82 02 'X' 00 F1 0300 ')' 0D"},
    {"a#=b#(1)", "85 02 'A' 00 D1 86 02 'B' 00 F1 0100 ')' 0D"},
    {"print a()", "99 84 02 'A' 00 0D"},
    {"0xff", "BB F2 0100 FF00 0D"},
    {"0x0", "BB F2 0000 0D"},
    {"0x", "BB F2 0000 0D"},
    {"0X1F", "BB F2 0100 1F00 0D"},
    {"0x00012345", "BB F2 0200 4523 0100 0D"},
    {"elseif x", "AF 0000 B0 0000 83 02 'X' 00 0D"},
    {"elsif x", "AF 0000 B0 0000 83 02 'X' 00 0D"},
    {"rem x", "98 0000 ' x' 0D"},
    {"'x:print", "98 0000 'x:print' 0D"},
    {"printx", "83 06 'Printx' 0D"},
    {"print x", "99 83 02 'X' 00 0D"},
    {"fnabc(1)", "B3 F5 03 'Abc' 0000 '(' F1 0100 ')' 0D"},
    {"fn *sq(7)", "B3 F5 02 'Sq' 0000 '(' F1 0700 ')' 0D"},
    {"fn  f", "B3 F5 01 'F' 0000 0D"},
    {".name", "B3 F5 04 'Name' 0000 0D"},
    {"fn=1", "B3 D1 F1 0100 0D"},
    {"fn", "B3 F5 01 '_' 0000 0D"},
    {"sin (1)", "83 03 'Sin' '(' F1 0100 ')' 0D"},
    {"sin(1)", "80 C9 F1 0100 ')' 0D"},
    {"a(1)", "84 02 'A' 00 F1 0100 ')' 0D"},
    {"a (1)", "83 02 'A' 00 '(' F1 0100 ')' 0D"},
    {"x$", "83 02 'X$' 0D"},
    {"goto*end", "87 F5 03 'End' 0000 0D"},
    {"goto *a:print", "87 F5 01 'A' 0000 99 0D"},
    {"go to 10", "87 F1 0A00 0D"},
    {"go  to 10", "83 02 'Go' 8A F1 0A00 0D"},
    {"goto10", "83 06 'Goto10' 0D"},
    {"gosub 0010", "88 F1 0A00 0D"},
    {"restore 50", "9D F1 3200 0D"},
    {"1..5", "F1 0100 C3 F1 0500 0D"},
    {"1.2", "F1 0100 2E F1 0C00 0D"},
    {"1.05", "F1 0100 2E F1 6900 0D"},
    {"3.", "F1 0300 2E F1 0100 0D"},
    {"1. 5", "F1 0100 2E F1 0F00 0D"},
    {"1.2.3", "F1 0100 2E F1 0C00 2E F1 0D00 0D"},
    {"3#i", "F1 0300 9E 0D"},
    {"3 #I", "F1 0300 9E 0D"},
    {"#i", "9E 0D"},
    {"?", "99 0D"},
    {"l?", "9A 0D"},
    {"print \"ab", "99 22 'ab' 22 0D"},
    {"print \"a:b\";1", "99 22 'a:b' 22 C1 F1 0100 0D"},
    {"_", "'_X' 0D"},
    {"_x+_X", "'_X' DD '_X' 0D"},
    {"a_b", "83 03 'A_b' 0D"},
    {"forx", "83 04 'Forx' 0D"},
    {"for i=1 to 9 step 2", "89 83 02 'I' 00 D1 F1 0100 8A F1 0900 8B F1 0200 0D"},
    {"input$(1)", "80 F1 F1 0100 ')' 0D"},
    {"inkey$", "80 F6 0D"},
    {"and{a}", "80 E7 0000 83 02 'A' 00 '}' 0D"},
    {"or{", "80 E8 0000 0D"},
    {"a or b", "83 02 'A' 00 BE 83 02 'B' 00 0D"},
    {"end if", "97 0D"},
    {"endif", "97 0D"},
    {"end loop", "B9 0000 0D"},
    {"end", "BF 0D"},
    {"endx", "83 04 'Endx' 0D"},
    {"if a then 100 else 200", "8D 0000 83 02 'A' 00 8E F1 6400 8F 0000 F1 C800 0D"},
    {"if a then *x", "8D 0000 83 02 'A' 00 8E F5 01 'X' 0000 0D"},
    {"while a:wend", "90 0000 83 02 'A' 00 C0 91 0000 0D"},
    {"repeat:until 1", "92 0000 C0 93 0000 F1 0100 0D"},
    {"loop:endloop:jump", "B8 0000 C0 B9 0000 C0 B6 0000 0D"},
    {"**", "B7 0D"},
    {"a** b", "83 02 'A' 00 B7 83 02 'B' 00 0D"},
    {"a**b", "83 02 'A' 00 '*' E5 83 02 'B' 00 0D"},
    {"list 10-20", "80 80 F1 0A00 DE F1 1400 0D"},
    {"list *a", "80 80 F5 01 'A' 0000 0D"},
    {"list", "80 80 0D"},
    {"on error goto 100", "B2 8C B2 8D 87 F1 6400 0D"},
    {"a>=b=>c<=d=<e<>f><g", "83 02 'A' 00 D3 83 02 'B' 00 D3 83 02 'C' 00 D5 83 02 'D' 00 D5"
                            " 83 02 'E' 00 D6 83 02 'F' 00 D6 83 02 'G' 00 0D"},
    {"a//b/c\\d@e^f", "83 02 'A' 00 E9 83 02 'B' 00 E6 83 02 'C' 00 E8 83 02 'D' 00 E7"
                      " 83 02 'E' 00 EF 83 02 'F' 00 0D"},
    {"a mod b", "83 02 'A' 00 E7 83 02 'B' 00 0D"},
    {"&*lab", "'&' F5 03 'Lab' 0000 0D"},
    {"#pi+#e+#eps", "80 CD DD 80 EE DD 80 EF 0D"},
    {"\x83\xCE", "80 CD 0D"},
    {"\x93\xFA=1", "83 02 93FA D1 F1 0100 0D"},
    {"\x95\x5C(1)", "84 02 955C F1 0100 ')' 0D"},
    {"date$", "80 99 0D"},
    {"g?", "B2 87 0D"},
    {"!(5)", "80 E9 F1 0500 ')' 0D"},
    {"factorial(5)", "80 E9 F1 0500 ')' 0D"},
    {"print 65535;65536", "99 F1 FFFF C1 F2 0200 0000 0100 0D"},
    {"a=0", "83 02 'A' 00 D1 F0 0D"},
    {"$", "'$' 0D"},
    {"a.", "83 02 'A' 00 B3 F5 01 '_' 0000 0D"},
};

TEST(Tokenizer, StoredItems) {
  for (const ItemCase& c : kItemCases) {
    // Both sides pass through Hex, so a mismatch prints as readable byte pairs instead of control
    // characters. A failing row does not stop the rows after it.
    EXPECT_EQ(Hex(Items(c.input)), Hex(Bytes(c.items))) << "input: " << c.input;
  }
}

TEST(Tokenizer, NulIsABlankAndBecomesOneInTextItems) {
  using namespace std::string_literals;
  // The s suffix is needed: it keeps the length of the literal, whereas a plain C string would end
  // at the embedded NUL. Between items the tab, the NUL and the blank leave no trace in the stored
  // bytes.
  EXPECT_EQ(Hex(Items("a\t=\0 1"s)), Hex(Bytes("83 02 'A' 00 D1 F1 0100 0D")));
  // Inside quotes the character counts, so the NUL is kept as a blank (0x20) and the string stays
  // three bytes long.
  EXPECT_EQ(Hex(Items("print \"a\0b\""s)), Hex(Bytes("99 22 'a b' 22 0D")));
  EXPECT_EQ(Hex(Items("'a\0b"s)), Hex(Bytes("98 0000 'a b' 0D")));
  // Input ends at the first 0x0D.
  EXPECT_EQ(Hex(Items("a\rb"s)), Hex(Bytes("83 02 'A' 00 0D")));
}

// Numbered lines have a five-byte header: link word, line number, indent byte. The items follow
// from offset 5.
TEST(Tokenizer, LineStart) {
  struct Case {
    const char* input;
    uint16_t number;
    // Width of the gap behind the line number. The rows fit a count of one per blank and three per
    // tab, with a minimum of 3: one blank gives 3, two tabs give 6, and blank, tab, blank gives 1
    // + 3 + 1 = 5. Blanks in front of the number do not count.
    uint8_t indent;
    const char* items;
  };
  const Case cases[] = {
      {"10 print 1", 10, 3, "99 F1 0100 0D"},
      {"10print", 10, 3, "99 0D"},
      {"10      print", 10, 6, "99 0D"},
      {"10        print", 10, 8, "99 0D"},
      {"10\tprint", 10, 3, "99 0D"},
      {"10\t\tprint", 10, 6, "99 0D"},
      {"10 \t print", 10, 5, "99 0D"},
      {"  00010 a", 10, 3, "83 02 'A' 00 0D"},
      {"65535 end", 65535, 3, "BF 0D"},
      {"100 *loop: print", 100, 3, "F5 04 'Loop' 0000 99 0D"},
      {"100 **", 100, 3, "B7 0D"},
      {"100 *", 100, 3, "F5 01 '_' 0000 0D"},
      {"10 rem x", 10, 3, "98 0000 ' x' 0D"},
      {"10.5", 10, 3, "F0 2E F1 0F00 0D"},
  };
  for (const Case& c : cases) {
    // Starts with the wrong answer, so the test fails if the tokenizer does not report a numbered
    // line.
    bool direct = true;
    std::string b = text::TokenizeToBytes(c.input, &direct);
    // An ASSERT, because the offsets used below hold only for a line that has the numbered header.
    ASSERT_FALSE(direct) << c.input;
    // The OR is zero only if both link bytes are zero. The tokenizer leaves the link empty; it
    // gets a value when the line joins the program, where a zero link marks the end of the chain.
    EXPECT_EQ(uint8_t(b[0]) | uint8_t(b[1]), 0) << c.input;
    // The number is stored low byte first, so 100 is 64 00. The shift binds tighter than the OR,
    // so only the high byte is moved.
    EXPECT_EQ(uint16_t(uint8_t(b[2]) | uint8_t(b[3]) << 8), c.number) << c.input;
    EXPECT_EQ(uint8_t(b[4]), c.indent) << c.input;
    EXPECT_EQ(Hex(b.substr(5)), Hex(Bytes(c.items))) << c.input;
  }
  // A line of only its number (and blanks) is the 6-byte empty line.
  EXPECT_EQ(text::TokenizeToBytes("100   ").size(), 6u);
  // The indent byte saturates instead of wrapping.
  EXPECT_EQ(uint8_t(text::TokenizeToBytes("1" + std::string(300, ' ') + "a")[4]), 255);
}

// Tokenize() writes into the shared TokenBuffer and reports the length twice, in its result and in
// g.text.token_length. The test holds both against TokenizeToBytes(), which returns the same bytes
// as a string.
TEST(Tokenizer, TokenBufferAndResult) {
  text::Tokenized r = text::Tokenize("20 a=1\r");
  EXPECT_FALSE(r.direct);
  // Five header bytes, eight item bytes (83 02 41 00 for A, D1 for the equals sign, F1 01 00 for
  // the number) and the 0x0D make 14. The carriage return in the input adds nothing.
  EXPECT_EQ(r.length, 5 + 8 + 1);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(DS(memmap::kTokenBuffer)), r.length),
            text::TokenizeToBytes("20 a=1"));
  EXPECT_EQ(g.text.token_length, r.length);
  r = text::Tokenize("print");
  EXPECT_TRUE(r.direct);
  // A direct line has no number and no indent byte: two link bytes, the print token and the 0x0D.
  EXPECT_EQ(r.length, 4);
  // The body alone (input, encode().
  uint16_t n = text::TokenizeBody("*a 1", memmap::kWorkSlot0, 100);
  // The body form writes no header, and its returned count includes the 0x0D. A leading * is the
  // multiplication token E5 here, whereas directly behind a line number it would begin a label.
  EXPECT_EQ(Hex(std::string(reinterpret_cast<char*>(DS(memmap::kWorkSlot0)), n)),
            Hex(Bytes("E5 83 02 'A' 00 F1 0100 0D")));
  // The last argument is the room at the destination. This text needs nine bytes (four for A, one
  // for the equals sign, three for 12345 and the 0x0D), so five are too few.
  EXPECT_THROW(text::TokenizeBody("a=12345", memmap::kWorkSlot0, 5), KxError);
}

// Returns the message of the error that tokenizing raises, or Msg(255) as the mark for no error.
// The tokenized bytes themselves are discarded.
Msg ErrorOf(const std::string& line) {
  try {
    text::TokenizeToBytes(line);
  } catch (const KxError& e) {
    return e.msg;
  }
  return Msg(255);
}

TEST(Tokenizer, Errors) {
  // Line numbers run from 1 to 65535, both at the start of a line and as a reference behind goto,
  // list or then. Zero and 65536 are the nearest values outside.
  EXPECT_EQ(ErrorOf("goto 0"), Msg::BadLineNumber);
  EXPECT_EQ(ErrorOf("goto 65536"), Msg::BadLineNumber);
  EXPECT_EQ(ErrorOf("0 print"), Msg::BadLineNumber);
  EXPECT_EQ(ErrorOf("65536 print"), Msg::BadLineNumber);
  // A number far beyond 16 bits must be refused too, not wrap around into a valid line number.
  EXPECT_EQ(ErrorOf("99999999999999999999 print"), Msg::BadLineNumber);
  EXPECT_EQ(ErrorOf("list 0"), Msg::BadLineNumber);
  EXPECT_EQ(ErrorOf("if a then 0"), Msg::BadLineNumber);
  EXPECT_EQ(ErrorOf("print 0"), Msg(255));  // an ordinary literal
  // 2,600 nines fit in 540 words, 2,601 do not.
  EXPECT_EQ(ErrorOf("?" + std::string(2600, '9')), Msg(255));
  // 540 words hold 8,640 bits. 2,600 nines need 8,638 bits, but 2,601 need 8,641.
  EXPECT_EQ(ErrorOf("?" + std::string(2601, '9')), Msg::TooLarge);
  // The digits behind the point obey the same limit, and the 1 stored in front of them makes the
  // number longer still.
  EXPECT_EQ(ErrorOf("a=." + std::string(2601, '9')), Msg::TooLarge);
  // Leading zeros do not count towards the size: 5,000 of them before a 1 still give the single
  // word 1.
  EXPECT_EQ(ErrorOf("a=" + std::string(5000, '0') + "1"), Msg(255));
  // The TokenBuffer holds 1,088 bytes: link, header, "'" + link, text, 0x0D.
  EXPECT_EQ(ErrorOf("10 '" + std::string(1079, 'x')), Msg(255));
  // With 1,079 characters the line takes 5 + 3 + 1,079 + 1 = 1,088 bytes and fits exactly, so one
  // more is too many.
  EXPECT_EQ(ErrorOf("10 '" + std::string(1080, 'x')), Msg::LineTooLong);
  // Expansions longer than the input: a lone "." is six bytes (fn, label "_").
  std::string dots;
  // Each dot with its blank is two characters of input but six stored bytes, so 200 of them need
  // 1,200 bytes. The limit therefore has to be checked on the output, not on the input length.
  for (int k = 0; k < 200; ++k) dots += ". ";
  EXPECT_EQ(ErrorOf("10 " + dots), Msg::LineTooLong);
  // 5,000 hex digits make 1,250 words, or 2,500 bytes. A hex literal of this size is reported as a
  // line that is too long, not as a number that is too large.
  EXPECT_EQ(ErrorOf("?0x" + std::string(5000, 'f')), Msg::LineTooLong);
}

TEST(Tokenizer, NamesAndLabelsAreCut) {
  // 16 bytes of a variable name, 23 of a label.
  EXPECT_EQ(Hex(Items("abcdefghijklmnopqrst=1")),
            Hex(Bytes("83 10 'Abcdefghijklmnop' D1 F1 0100 0D")));
  // 0x17 is 23. The cut-off rest of the name is skipped and does not turn into an item of its own.
  EXPECT_EQ(Hex(Items("goto *abcdefghijklmnopqrstuvwxyz1234")),
            Hex(Bytes("87 F5 17 'Abcdefghijklmnopqrstuvw' 0000 0D")));
  // A double-byte character cut by the limit is dropped entirely.
  std::string name = "a" + std::string(14, 'b') + "\x93\xFA";
  // The name is 1 + 14 + 2 = 17 bytes, so the limit of 16 falls in the middle of the last
  // character. Both of its bytes go, leaving 15 (0F) instead of a stray lead byte.
  EXPECT_EQ(Hex(Items(name)), Hex(Bytes("83 0F 'A' 'bbbbbbbbbbbbbb' 0D")));
  // A lead byte never takes the 0x0D with it.
  EXPECT_EQ(Hex(Items("a\x93")), Hex(Bytes("83 02 'A' 93 0D")));
  // A lone lead byte as the whole name is filled up with 00 like any other one-byte name.
  EXPECT_EQ(Hex(Items("\x93")), Hex(Bytes("83 02 93 00 0D")));
}

// ---- the lister ----------------------------------------------------------

std::string ListOf(const std::string& line) {
  std::string b = text::TokenizeToBytes(line);
  // ListLine() reads a line by its offset in the data segment, header included. A numbered line in
  // the TokenBuffer has the same layout as one in the program, so it can be listed without being
  // stored.
  std::memcpy(DS(memmap::kTokenBuffer), b.data(), b.size());
  return text::ListLine(memmap::kTokenBuffer);
}

// An input line and its exact listing. The round-trip tests use the rows as well, so each listing
// must also tokenize back to the items of its input.
struct ListCase {
  const char* input;
  const char* listing;
};

// The number is right-aligned in five columns and followed by the stored indent. Hex literals come
// out in whole bytes, so 0xF becomes 0x0f, but zero stays 0x0. The colon behind a label is not
// stored: the lister puts it back if an item follows and otherwise leaves it out.
const ListCase kListCases[] = {
    {"10 FOR I=1 TO 10:PRINT I:NEXT", "   10   for I=1 to 10:print I:next"},
    {"20 ?a;b", "   20   print A;B"},
    {"30 if x then 100 else 200", "   30   if X then 100 else 200"},
    {"40 a=b mod c", "   40   A=B@C"},
    {"50 rem hello", "   50   ' hello"},
    {"60 x=0xF", "   60   X=0x0f"},
    {"60 x=0x0", "   60   X=0x0"},
    {"60 x=0x12345", "   60   X=0x012345"},
    {"60 x=0x1234", "   60   X=0x1234"},
    {"70 y=.5", "   70   Y=0.5"},
    {"80 z=1.05", "   80   Z=1.05"},
    {"80 z=3.", "   80   Z=3."},
    {"90 dim a(10):print a()", "   90   dim A(10):print A()"},
    {"95 print a (1)", "   95   print A (1)"},
    {"100 *loop: print", "  100   *Loop:print"},
    {"100 *loop", "  100   *Loop"},
    {"10 :print", "   10   :print"},
    {"10      go to 100", "   10      goto 100"},
    {"10 elsif a", "   10   elseif A"},
    {"10 if a>=b then *x", "   10   if A>=B then *X"},
    {"10 if a=>b then *x:", "   10   if A>=B then *X"},
    {"10 x=fnabc(1)+fn d", "   10   X=fnAbc(1)+fnD"},
    {"10 def fn f(x)=x*x", "   10   def fnF(X)=X*X"},
    {"10 gosub *a,1", "   10   gosub *A,1"},
    {"10 locate 1,2:locate ,3", "   10   locate 1,2:locate ,3"},
    {"10 screen ,1", "   10   screen ,1"},
    {"10 console 0,25:console ,20", "   10   console 0,25:console ,20"},
    {"10 glocate ,1:gcolor ,2", "   10   glocate ,1:gcolor ,2"},
    {"10 defseg=1", "   10   defseg=1"},
    {"10 print +\"a\"", "   10   print+\"a\""},
    {"10 print -1", "   10   print -1"},
    {"10 return", "   10   return"},
    {"10 a=res", "   10   A=res"},
    {"10 a=3#i", "   10   A=3#i"},
    {"10 print x%;y#;z$", "   10   print X%;Y#;Z$"},
    {"10 a%(1)=b#(2)", "   10   A%(1)=B#(2)"},
    {"10 erase a%(),b#()", "   10   erase A%(),B#()"},
    {"10 cls:a$=inkey$:print date$", "   10   cls:A$=inkey:print date"},
    {"10 x=sin(1)+#pi", "   10   X=sin(1)+#pi"},
    {"10 if a and{b} then 10", "   10   if A and{B} then 10"},
    {"10 print 123456789012345678901234567890", "   10   print 123456789012345678901234567890"},
    {"10 print 65536;10000;100000000", "   10   print 65536;10000;100000000"},
    {"10 while a:wend", "   10   while A:wend"},
    {"10 for i=1 to 2 step -1", "   10   for I=1 to 2 step -1"},
    {"10 a=not b or c and d", "   10   A=not B or C and D"},
    {"10 on error goto *e", "   10   on error goto *E"},
    {"10 print \"abc", "   10   print \"abc\""},
    {"10 'x", "   10   'x"},
    {"10 a=1 ' note", "   10   A=1 ' note"},
    {"10 print _x^2", "   10   print _X^2"},
    {"10 if a then print 1 else print 2", "   10   if A then print 1 else print 2"},
    {"10 list 10-20", "   10   list 10-20"},
    {"10 a=1..3", "   10   A=1..3"},
    {"10 end", "   10   end"},
};

TEST(Lister, Listings) {
  for (const ListCase& c : kListCases) EXPECT_EQ(ListOf(c.input), c.listing) << c.input;
}

TEST(Lister, SchoolModeSpellsMod) {
  // Both mod and @ are stored as the token E7, so the spelling is chosen when listing, and a typed
  // @ also comes out as mod in this mode.
  g.num.school = true;
  EXPECT_EQ(ListOf("40 a=b mod c"), "   40   A=B mod C");
  EXPECT_EQ(ListOf("40 a=b@c"), "   40   A=B mod C");
  // The flag lives in the global state. Left on, it would change the @ that other listing tests
  // expect.
  g.num.school = false;
}

TEST(Lister, DecimalDigitsOfLongNumbers) {
  // The words are least significant first, so the 1 in the third word stands for 65536^2.
  const uint16_t w[] = {0x0000, 0x0000, 0x0001};  // 2^32
  EXPECT_EQ(text::DecimalDigits(w, 3), "4294967296");
  const uint16_t z[] = {0, 0};
  // High zero words add no leading zeros: two zero words give a single digit.
  EXPECT_EQ(text::DecimalDigits(z, 2), "0");
  const uint16_t t[] = {10000 % 65536, 0};
  // The second argument is the count of words to read, so the second element of the array is not
  // looked at here. The zeros inside the number must all appear.
  EXPECT_EQ(text::DecimalDigits(t, 1), "10000");
}

// ---- the round trip ------------------------------------------------------

const char* const kCorpus[] = {
    "10 input \"n=\";N",
    "20 for I=2 to isqrt(N):if N@I=0 then print I;:N=N\\I:goto 20",
    "30 next:if N>1 then print N",
    "40 print prm(100),nxtprm(10^20),modpow(3,1000,10^9+7)",
    "50 A#=1/3+2/7:print A#;num(A#);den(A#)",
    "60 point 10:print #pi*2,exp(1),log(2)",
    "70 X=(1+2#i)^10:print re(X),im(X),abs(X)",
    "80 P=poly(1,2,3):print P*P,deg(P*P),diff(P)",
    "90 gosub *Sub:end",
    "100 *Sub:local A,B%:A=1:B%=2:return",
    "110 dim A(100),B%(10,10),C#(3,3,3)",
    "120 while A<10:A=A+1:wend",
    "130 repeat:A=A-1:until A=0",
    "140 loop:if A>5 then endloop else A=A+1",
    "150 if A=1 then print \"one\" elseif A=2 then print \"two\" else print \"many\":endif",
    "160 open \"data.kxd\" for output as #1:print #1,A:close #1",
    "170 on error goto *Err",
    "180 *Err:print \"error\":resume",
    "190 locate 10,5:print using(\"###.##\",A)",
    "200 screen 1:pset (10,10),7:line (0,0)-(100,100),4:circle (50,50),20",
    "210 X=0x7fffffff:Y=0xDEADBEEF:print bitand(X,Y)",
    "220 S$=\"\x93\xFA\x96\x7B\x8C\xEA\":print len(S$);mid(S$,1,2)",
    "230 \x95\x5C=1:print \x95\x5C",
    "240 A=fnSq(7)+fn *Sq(8)",
    "250 def fnSq(X)=X*X",
    "260 if A and{B>0} or{C<0} then 10",
    "270 print 12345678901234567890123456789012345678901234567890",
    "280 print 1.25;.5;3.;0.0001",
    "290 print 10!;combi(10,3);!(5)",
    "300      print \"indented\"",
    "310 ' comment line",
    "320 rem another comment",
    "330 A=B mod C@D",
    "340 swap A,B:inc C:dec D",
    "350 cls:color 7:console 0,25,0",
    "360 restore 360:read A,B:data 1,2,3",
    "370 print _X^2+_x+1",
    "380 stop:cont",
    "390 time1000=0:print time1000",
    "400 if X>=1 and X<=10 or X<>5 then 10",
    "410 print \"unclosed",
    "420 key 1,\"list\"",
    "430 for I=1 to 10 step 2:print I:next I",
    "440 gprint \"abc\":g? \"def\"",
    "450 print hex(255);upper(\"a\");peekw(0)",
    "460 jump:**:print",
    "470 A=modsqrt(2,7)+kro(2,7)+eul(10)+moeb(6)",
    "480 print chr$(65);str$(1);right$(\"ab\",1)",
    "490 llist 10-20:list -30:list 40-",
    "500 print date$,time$",
    "510 X=Y",
    "520 print A(),B%()",
    "530 CALL 0:poke 0,1:defseg=&0",
};

// Compares stored bytes, not text, because a listing changes case, spacing and synonyms. For
// instance, "B mod C@D" lists as "B@C@D", yet both texts give the same items.
TEST(RoundTrip, CorpusListsBackToTheSameItems) {
  for (const char* line : kCorpus) {
    const std::string first = text::TokenizeToBytes(line);
    const std::string listing = ListOf(line);
    const std::string second = text::TokenizeToBytes(listing);
    EXPECT_EQ(Hex(second), Hex(first)) << line << " -> " << listing;
  }
  for (const ListCase& c : kListCases) {
    // Starts from the listing written in the table, not from the lister's output. The Listings
    // test ties the two together.
    EXPECT_EQ(Hex(text::TokenizeToBytes(c.listing)), Hex(text::TokenizeToBytes(c.input)))
        << c.input << " -> " << c.listing;
  }
}

// Item sequences whose texts would read back as one item get a blank (or a
// second one) between them; the listing rules alone would merge them.
TEST(RoundTrip, ItemsThatWouldMergeAreKeptApart) {
  // Closed up, "1 2" would read back as 12 and "> =" as one comparison. One blank is not enough
  // where the tokenizer accepts it inside a keyword: "end if" is a single token, so "end  if"
  // keeps two. Behind then, 5 is a line number that takes no fraction, so the .5 is a separate
  // number and is listed as 0.5.
  const ListCase cases[] = {
      {"10 if a and{b} then 10", "   10   if A and{B} then 10"},
      {"10 x=a inkey", "   10   X=A inkey"},
      {"10 x=a #pi", "   10   X=A #pi"},
      {"10 print 1 2", "   10   print 1 2"},
      {"10 print 0 x", "   10   print 0 X"},
      {"10 print 1. .5", "   10   print 1. .5"},
      {"10 if a then .5", "   10   if A then .5"},
      {"10 if a then 5.5", "   10   if A then 5 0.5"},
      {"10 end  if", "   10   end  if"},
      {"10 go  to 10", "   10   Go  to 10"},
      {"10 go  sub", "   10   Go  Sub"},
      {"10 a> =b", "   10   A> =B"},
      {"10 a* *b", "   10   A* *B"},
      {"10 **rem x", "   10   **rem x"},
      {"10 fn=<1", "   10   fn=<1"},
      {"10 # i", "   10   # I"},
      {"10 ! (1)", "   10   ! (1)"},
      {"10      ;a", "   10      ;A"},
      {"10 a \x93", "   10   A \x93"},
  };
  for (const ListCase& c : cases) {
    const std::string listing = ListOf(c.input);
    EXPECT_EQ(listing, c.listing) << c.input;
    // Reads back the listing actually produced, so a missing separator shows up as different
    // items, not just as a different text.
    EXPECT_EQ(Hex(text::TokenizeToBytes(listing)), Hex(text::TokenizeToBytes(c.input))) << c.input;
  }
}

}  // namespace
}  // namespace kx
