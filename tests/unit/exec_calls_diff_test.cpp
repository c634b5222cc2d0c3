// `gosub` and `fn` calls by the one-pass call of simple arguments and
// parameters against the general steps alone.
#include "exec/routines.h"
#include "shortcut_diff.h"

namespace kx::coretest {
namespace {

class CallDiffTest : public ShortcutDiffTest {
 protected:
  void Shortcut(bool on) override { exec::fast_calls = on; }
};

TEST_F(CallDiffTest, ArgumentsAndParametersOfEveryClass) {
  Same({"10 A=7:B=-3:C%=-5:D#=2^100:I=70000", "20 gosub *R(I,2,C%,0):print A;B;C%;D#;I",
        "30 gosub *R(-1,A,B,I):print A;B;C%;D#", "40 end", "50 *R(A,B,C%,D#)", "60 print A;B;C%;D#:return"});
  // Parameters that name each other's arguments, and one variable twice.
  Same({"10 A=1:B=2:gosub *S(B,A):print A;B:gosub *T(A,B):print A;B:end", "20 *S(A,B):print A;B:return",
        "30 *T(A,A):print A:return"});
  // Values an argument does not read in registers: big, string, rational, real.
  Same({"10 A=2^200:S=\"ab\":Q=1//3:R=1.5:gosub *R(A,S,Q,R):print A@7;S;Q;R:end",
        "20 *R(W,X,Y,Z):print W@7;X;Y;Z:W=0:return"});
  // Literals of every width, a whole array, a by-address argument.
  Same({"10 dim Q(3):Q(1)=5:V=4:gosub *R(65535,0,Q(),&V):print V:end",
        "20 *R(A,B,Q(),&V):print A;B;Q(1):V=V+1:return"});
  // No parameters; a routine left by `stop` with its frames live; trace.
  Same({"10 for K=1 to 3:gosub *P:next:print fn *Q:end", "20 *P:print K;:return", "30 *Q:return(K*2)"});
  Same({"10 A=9:gosub *R(1,2)", "20 *R(A,B)", "30 stop", "40 return"});
  Same({"10 tron:gosub *R(1):troff:end", "20 *R(X)", "30 print X:return"});
}

TEST_F(CallDiffTest, RefusedCallsEndAtTheSamePoint) {
  const std::vector<std::vector<std::string>> cases = {
      {"10 gosub *R(40000)", "20 *R(X%):return"},         // short parameter too large
      {"10 A=2^40:gosub *R(A)", "20 *R(X%):return"},      // the same from a long variable
      {"10 gosub *R(\"s\")", "20 *R(X%):return"},         // string into a short parameter
      {"10 word 3:A#=2^60:gosub *R(A#)", "20 *R(X):return"},  // a value over `word`
      {"10 gosub *R(1,2)", "20 *R(X):return"},            // too many arguments
      {"10 gosub *R(1)", "20 *R(X,Y):return"},            // too few
      {"10 gosub *R", "20 *R(X):return"},                 // none for a list
      {"10 gosub *R(1)", "20 *R:return"},                 // a list for none
      {"10 gosub *R(1)", "20 *R(Q()):return"},            // a value for an array
      {"10 gosub *R(1)", "20 *R(X)"},                     // the label line is the last
      {"10 gosub *NONE(1)", "20 end"},
      {"10 A=1:gosub *R(A,B", "20 *R(X,Y):return"},
      {"10 print fn *F(1)", "20 *F(X):return"},            // no value returned
      {"10 print fn *F(1)", "20 *F(X)", "30 = X/0"},       // an error inside the body
  };
  for (const auto& c : cases) Same(c);
}

TEST_F(CallDiffTest, DeclarationsAtTheEntry) {
  Same({"10 A=1:B=2:gosub *R(5):print A;B:end", "20 *R(A)", "30 rem", "40 local B=A*2", "50 dim Z(A)",
        "60 print A;B;Z(5):return"});
  Same({"10 gosub *R(5):end", "20 *R(A):' note", "30 print A:return"});
  Same({"10 gosub *R(5):end", "20 *R(A):print A:return"});
}

// Recursion to the 50 CallFrames, and to a SaveStack filled by the values
// the parameters save.
TEST_F(CallDiffTest, RecursionToTheStackLimits) {
  Same({"10 print fn *F(1)", "20 end", "30 *F(N)", "40 = N+fn *F(N+1)"});
  Same({"10 gosub *R(1)", "20 end", "30 *R(N)", "40 print N;:gosub *R(N+1):return"});
  Same({"10 A=2^8000:gosub *R(1)", "20 end", "30 *R(A)", "40 A=2^8000:gosub *R(1):return"});
  Same({"10 A%=1:gosub *R(1)", "20 end", "30 *R(A%)", "40 A%=-A%:gosub *R(A%+1):return"});
  // Deep brackets around each call leave little CalcStack room for arguments.
  Same({"10 print fn *F(1)", "20 end", "30 *F(N)", "40 = ((((((((N+fn *F(N+1)))))))))"});
}

// A ValueSlotWord damaged by `poke` is refused where the general steps refuse
// it, whether it belongs to the parameter or to the argument.
TEST_F(CallDiffTest, DamagedSlots) {
  for (Word damage : {Word(0xFFFF), Word(0xFFF0), Word(0)}) {
    for (const char* name : {"X", "Y"}) {
      Same({"30 *R(X):print X:return"}, "gosub *R(Y):print X;Y", [&] {
        Run("X=5:Y=6");
        for (int i = 0; i < 180; ++i) {
          uint16_t e = vars::EntryOffset(i);
          if (vars::EntryKind(e) == 0x83 && *vars::VarSeg(uint16_t(e + vars::kNameAt)) == uint8_t(name[0]))
            vars::SetSlotWord(e, damage);
        }
      });
    }
  }
}

}  // namespace
}  // namespace kx::coretest
