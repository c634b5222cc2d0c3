// `S = S + e` appended in place against the general assignment.
#include "vars/string_append.h"
#include "shortcut_diff.h"

namespace kx::coretest {
namespace {

class StringAppendDiffTest : public ShortcutDiffTest {
 protected:
  void Shortcut(bool on) override { vars::fast_string_append = on; }
};

TEST_F(StringAppendDiffTest, OperandsAndVariables) {
  // Literals, variables and functions of plain arguments; odd and even
  // lengths; a full variable; the target read again by the operand.
  Same({"10 S=\"\":T#=\"x\":for J=1 to 12:S=S+chr(65+J@26):S=S+\"ab\":T#=T#+S:T#=T#+mid(S,2,1):next",
        "20 print S;len(S);T#;len(T#)"});
  Same({"10 S=\"a\":U=\"bc\":for J=1 to 5:S=S+U:S=S+S:next:print S;len(S)"});
  Same({"10 S=\"\":for J=1 to 9:S=S+str(J*J):S=S+hex(J):S=S+chr(0):next:print len(S);S"});
  // Forms left to the general assignment: other operators, fn and eval
  // operands, an operand followed by more.
  Same({"10 S=\"q\":S=S+\"a\"+\"b\":S=S+chr(66)+S:S=S+chr(66)=S:print S"});
  Same({"10 S=\"q\":S=S+fn *F(1):S=S+mid(fn *F(2),1,1):print S", "20 end", "30 *F(X):return(chr(64+X))"});
}

TEST_F(StringAppendDiffTest, ErrorsEndAtTheSamePoint) {
  const std::vector<std::vector<std::string>> cases = {
      {"10 S=\"a\":for J=1 to 2000:S=S+\"xyz\":next"},            // past 1,080 bytes
      {"10 S=\"a\":S=S+chr(66):S=S+1"},                             // not a string
      {"10 S=1:S=S+chr(66)"},                                      // the target no string
      {"10 S=\"a\":S=S+chr(\"x\")"},                               // an error in the operand
      {"10 S=\"a\":S=S+mid(S,0/0,1)"},
  };
  for (const auto& c : cases) Same(c);
  // Past `word` (a long variable) but within a full one.
  Same({"10 S=\"a\":T#=S:for J=1 to 300:T#=T#+chr(65):S=S+chr(65):next"}, "", [] { g.num.word = 100; });
}

// Each level of the recursion holds one more CalcStack slot, until the
// appends run out of room.
TEST_F(StringAppendDiffTest, CalcStackLimit) {
  Same({"10 S=\"a\":print fn *F(1)", "20 end", "30 *F(N):S=S+chr(65+N@26)", "40 return(N+fn *F(N+1))"});
}

}  // namespace
}  // namespace kx::coretest
