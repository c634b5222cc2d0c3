// The functions through the evaluator: argument rules, kinds of results,
// errors, and the worked examples.
#include "core_harness.h"
#include "shell/dispatch_tables.h"

#include "builtins/constants.h"
#include "builtins/numtheory.h"
#include "builtins/transcend.h"
#include "eval/eval.h"

namespace kx::coretest {
namespace {

// Runs expressions through the interpreter and compares the printed text. The leading blank in an
// expected number is the place of its sign, as in " 3" against "-3"; strings print without it.
class NtFunctions : public CoreTest {
 protected:
  void SetUp() override {
    CoreTest::SetUp();
    shell::WireDispatchTables();
    // The static's initialiser runs once in the process, so a second test does not register the
    // functions again. Seeding stays outside it and is repeated for each test, which keeps one
    // test's random numbers from depending on another's.
    static bool once = [] {
      constants::Install();
      builtins::RegisterNumberTheory();
      builtins::RegisterTranscendental();
      return true;
    }();
    (void)once;
    builtins::SeedGenerator();
  }
  // "print EXPR" with the trailing blank and line end removed.
  std::string P(const std::string& expr) {
    std::string s = Run("print " + expr);
    while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
    return s;
  }
  // The pairs hold bare pointers. The text of a temporary such as Err(Msg::Syntax) lives only
  // until the full call expression ends, so the pointers must not be kept. EXPECT lets the
  // remaining cases run after a mismatch.
  void Table(std::initializer_list<std::pair<const char*, const char*>> cases) {
    for (auto& [e, want] : cases) EXPECT_EQ(P(e), want) << e;
  }
};

const std::string kBad = Err(Msg::BadParameter);
const std::string kBig = Err(Msg::TooLarge);

// prm accepts indexes 0 to 12251. nxtprm ignores the sign and drops a fraction, so -10, 10.5 and
// 21//2 all lead to 11, and it answers 0 when the next prime would not fit in 32 bits: 2^32-5 is
// the last that does.
TEST_F(NtFunctions, PrimesAndDivisors) {
  // prmdiv answers 0 when it can name no least factor, as for 2^61-1, which is too large to be
  // proved prime by the table primes. The last eul case factors as 3*5*17*257*65537, so the result
  // is 2*4*16*256*65536 = 2^31.
  Table({{"prm(0)", " 1"}, {"prm(1)", " 2"}, {"prm(6542)", " 65521"}, {"prm(6543)", " 65537"},
         {"prm(12251)", " 131071"}, {"prm(12252)", kBad.c_str()}, {"prm(-1)", kBad.c_str()},
         {"nxtprm(0)", " 2"}, {"nxtprm(2)", " 3"}, {"nxtprm(65521)", " 65537"},
         {"nxtprm(-10)", " 11"}, {"nxtprm(2^32-5)", " 0"}, {"nxtprm(10.5)", " 11"},
         {"nxtprm(21//2)", " 11"}, {"nxtprm(2^40)", " 0"}, {"nxtprm(4294967290)", " 4294967291"},
         {"prmdiv(1)", " 1"}, {"prmdiv(91)", " 7"}, {"prmdiv(-91)", " 7"}, {"prmdiv(0)", " 0"},
         {"prmdiv(2^61-1)", " 0"}, {"prmdiv(131071*131071)", " 131071"},
         {"prmdiv(4294967291)", " 4294967291"}, {"prmdiv(1.5)", kBad.c_str()},
         {"moeb(1)", " 1"}, {"moeb(30)", "-1"}, {"moeb(12)", " 0"}, {"moeb(0)", kBad.c_str()},
         {"moeb(2^32)", kBad.c_str()}, {"eul(1)", " 1"}, {"eul(36)", " 12"},
         {"eul(4294967291)", " 4294967290"}, {"eul(4294967295)", " 2147483648"}});
}

// A missing inverse is the value 0, while a zero modulus or a negative exponent is an error.
// Exponent 0 gives 1 even for modulus 1. gcd drops signs but lcm keeps them, and one argument
// alone is a syntax error.
TEST_F(NtFunctions, ModularAndSymbols) {
  // kro(3,4) fails because an even lower number needs an upper one that is even or 1 mod 4.
  // modpow(-2,3,5) reduces -8 to the non-negative 2.
  Table({{"kro(5,4)", " 1"}, {"kro(3,4)", kBad.c_str()}, {"kro(-4,3)", "-1"}, {"kro(2,0)", " 0"},
         {"kro(-1,-1)", "-1"}, {"kro(2,3)", "-1"}, {"kro(1.0,3)", kBad.c_str()},
         {"modpow(-2,3,5)", " 2"}, {"modpow(3,0,1)", " 1"}, {"modpow(2,10,1000)", " 24"},
         {"modpow(2,-1,5)", kBad.c_str()}, {"modpow(2,3,0)", kBad.c_str()},
         {"modpow(3,2^70,2^89-1)", " 41178497626242977627746810"}, {"modinv(3,7)", " 5"}, {"modinv(2,4)", " 0"},
         {"modinv(-3,7)", " 2"}, {"modinv(3,0)", kBad.c_str()}, {"gcd(4,6,9)", " 1"},
         {"gcd(0,0)", " 0"}, {"gcd(-4,6)", " 2"}, {"gcd(12,18,8)", " 2"}, {"lcm(4,6)", " 12"},
         {"lcm(-4,6)", "-12"}, {"lcm(0,6)", " 0"}, {"lcm(2,3,4)", " 12"}, {"gcd(4)", Err(Msg::Syntax).c_str()}});
}

// isqrt also leaves the remainder in res: 10 = 3*3 + 1. bit answers 0 for positions outside the
// number, negative ones included. len counts the bits of the magnitude, so -256 has 9, and alen
// counts decimal digits, with one for 0.
TEST_F(NtFunctions, IntegerFunctions) {
  // sft works on the magnitude: -49 shifted right by 4 gives -3, where a floor would give -4. In
  // max and min the first of equal arguments wins, type included, so 1.5 beats 3//2. abs(4#i)
  // stays an integer while abs(3+4#i) becomes the real 5.0.
  Table({{"isqrt(10)", " 3"}, {"isqrt(10):print res", " 3 \n 1"}, {"isqrt(-1)", kBad.c_str()},
         {"isqrt(0)", " 0"}, {"isqrt(17//2)", " 2"}, {"isqrt(10.9)", " 3"},
         {"isqrt(2^200)", " 1267650600228229401496703205376"},
         {"bit(0,5)", " 1"}, {"bit(1,5)", " 0"}, {"bit(100,5)", " 0"}, {"bit(-1,5)", " 0"},
         {"bit(2^20,5)", " 0"}, {"bit(64,2^64)", " 1"}, {"len(0)", " 0"}, {"len(255)", " 8"},
         {"len(-256)", " 9"}, {"len(\"abc\")", " 3"}, {"len(1.5)", kBad.c_str()},
         {"alen(0)", " 1"}, {"alen(-12345)", " 5"}, {"alen(10^20)", " 21"}, {"alen(123.9)", " 3"},
         {"sft(3,4)", " 48"}, {"sft(-48,-4)", "-3"}, {"sft(-49,-4)", "-3"}, {"sft(1.5,1)", " 3.0"},
         {"odd(3)", " 1"}, {"odd(-3)", " 1"}, {"even(0)", " 1"}, {"even(1.0)", kBad.c_str()},
         {"!(0)", " 1"}, {"factorial(5)", " 120"}, {"!(1015)", kBad.c_str()},
         {"combi(5,2)", " 10"}, {"combi(5,6)", kBad.c_str()}, {"combi(5,0)", " 1"},
         {"combi(100,50)", " 100891344545564193334812497256"},
         {"max(1,1.5,3//2)", " 1.5"}, {"min(3,2,2.0)", " 2"}, {"max(\"a\",\"b\")", "b"},
         {"max(1,#i)", kBad.c_str()}, {"abs(-3)", " 3"}, {"abs(-1//3)", " 1//3"},
         {"abs(3+4#i)", " 5.0"}, {"abs(4#i)", " 4"}, {"absmax(3-4#i)", " 4"},
         {"absadd(3-4#i)", " 7"}, {"absmax(-2)", " 2"}, {"sgn(-2.5)", "-1"}, {"sgn(0)", " 0"},
         {"sgn(-1//2)", "-1"}, {"sgn(#i)", kBad.c_str()}});
}

// The 1/0 stands behind the element that decides the result. Evaluating it would raise an error,
// so a plain 0 or 1 shows that the rest of the list was skipped, also after a nested list.
TEST_F(NtFunctions, ShortCircuitLists) {
  Table({{"and{1,0,1/0}", " 0"}, {"or{0,2}", " 1"}, {"and{1,2}", " 1"}, {"or{0,0}", " 0"},
         {"or{0,and{1,1},1/0}", " 1"}, {"and{1,or{0,0},1/0}", " 0"},
         {"and{1;2}", Err(Msg::Syntax).c_str()}, {"and{1,1}+1", " 2"}});
  // Both lists run on over lines that start with a colon. The first is and{1,1,0} and gives 0, the
  // second or{0,3} and gives 1.
  Line("10 a=and{1,");
  Line("20 :1,");
  Line("30 :0}");
  Line("40 print a; or{0,");
  Line("50 :3}");
  EXPECT_EQ(RunProgram(), " 0  1 \n");
  EXPECT_EQ(RunProgram(), " 0  1 \n");  // second run through the cached links
  EXPECT_TRUE(g.text.links_cached);
}

TEST_F(NtFunctions, RandomGenerator) {
  Run("randomize 1");
  // randomize 1 leaves the state 16807. irnd steps it to 282475249 and prints the low 15 bits:
  // 282475249 mod 32768 = 15089.
  EXPECT_EQ(P("irnd"), " 15089");
  // Seed 0 must act like seed 1, since a multiplicative generator would stay at 0 for good.
  Run("randomize 0");
  EXPECT_EQ(P("irnd"), " 15089");
  EXPECT_EQ(P("irnd"), " 11481");  // 282475249 * 16807 mod (2^31 - 1) = 1622650073
  EXPECT_EQ(Run("randomize 65536"), kBad);
  Run("randomize 1");
  std::string r = P("rnd");
  EXPECT_EQ(r.substr(0, 3), " 0.");
  vars::ClearAll();  // as run, new and loading a program do
  // 78320620 is 4660 * 16807, the state that seed 4660 leaves, so clearing the variables also ends
  // the sequence begun by randomize 1.
  EXPECT_EQ(g.bi.rnd_seed, 78320620u);
}

}  // namespace
}  // namespace kx::coretest

namespace kx::coretest {
namespace {

// Adds a comparison of stored words, which also sees differences in the last place that printed
// digits could hide.
class NtReal : public NtFunctions {
 protected:
  // The image of EXPR, evaluated from a tokenized direct line.
  std::vector<Word> Image(const std::string& expr) {
    bool direct = true;
    std::string bytes = text::TokenizeToBytes("print " + expr, &direct);
    // The first two bytes of the tokenized line are left out. The buffer gets its own length word
    // in their place, then the items, then a zero word that ends the line.
    uint16_t items = uint16_t(bytes.size() - 2);
    DSWr16(memmap::kDirectLineBuffer, items);
    std::memcpy(DS(memmap::kDirectLineBuffer + 2), bytes.data() + 2, items);
    DSWr16(uint16_t(memmap::kDirectLineBuffer + 2 + items), 0);
    vars::BindDirectLine();
    calc::Reset();
    // The 3 is the two-byte length word plus the one-byte token of print, so Expr starts at the
    // first item of the expression.
    PP() = memmap::kDirectLineBuffer + 3;  // behind `print`
    eval::Expr();
    const Word* v = calc::Top();
    // The result is copied while it still lies on the calculation stack, before Reset gives that
    // stack up.
    std::vector<Word> r(v, v + ImageWords(v));
    calc::Reset();
    return r;
  }
};

// int and floor round down, ceil up, fix toward zero, and round takes halves away from zero. Too
// large a negative exponent gives 0, but too large a positive one is an error.
TEST_F(NtReal, WorkedExamplesAtPoint4) {
  Table({{"sqrt(2)", " 1.4142135623730950487"}, {"sqrt(4)", " 2.0"}, {"sqrt(-4)", " 0+2.0#i"},
         {"exp(0)", " 1.0"}, {"exp(-6000)", " 0"}, {"exp(6000)", kBig.c_str()},
         {"exp(65536.5)", kBig.c_str()}, {"exp(-70000)", " 0"},
         {"log(1)", " 0"}, {"log(0)", kBad.c_str()}, {"sin(0)", " 0"}, {"cos(0)", " 1.0"},
         {"log(-1)=#pi*#i", " 1"}, {"atan(1)=#pi/4", " 1"}, {"atan(-1)=-#pi/4", " 1"},
         {"round(2.5)", " 3"}, {"round(-2.5)", "-3"}, {"round(5//2)", " 3"}, {"round(-5//2)", "-3"},
         {"round(0.4)", " 0"}, {"int(-2.5)", "-3"}, {"int(2.5)", " 2"}, {"int(-5//2)", "-3"},
         {"floor(-2.0)", "-2"}, {"fix(-2.5)", "-2"}, {"fix(-5//2)", "-2"}, {"ceil(2.1)", " 3"},
         {"ceil(-2.1)", "-2"}, {"ceil(5//2)", " 3"}, {"ceil(-5//2)", "-2"}, {"int(7)", " 7"},
         {"int(#i)", kBad.c_str()}, {"besselj(0,0)", " 1"}, {"besseli(1,0)", " 0"},
         {"besselj(1015,1)", kBad.c_str()}, {"arg(-1)=#pi", " 1"}, {"arg(0)", " 0"},
         {"arg(5)", " 0"}, {"re(3+4#i)", " 3"}, {"im(3+4#i)", " 4"}, {"im(7)", " 0"},
         {"conj(3+4#i)", " 3-4#i"}, {"conj(2.5)", " 2.5"}, {"re(\"a\")", kBad.c_str()},
         {"sqrt(\"a\")", kBad.c_str()}, {"sin(1)^2+cos(1)^2", " 1.0"},
         {"asin(1)=#pi/2", " 1"}, {"acos(1)", " 0"}, {"acos(-1)=#pi", " 1"}, {"asin(2)", kBad.c_str()},
         {"acos(0)=#pi/2", " 1"}, {"#euler", " 0.5772156649015328605"}, {"#e", " 2.7182818284590452353"},
         {"pi(1)=#pi", " 1"}, {"pi(2)", " 6.2831853071795864769"}});
  // arg(#i) is pi/2 formed from pi halved
  EXPECT_EQ(Image("arg(#i)"), Image("#pi/2"));
  // Arguments above 1 go through the reciprocal. The reciprocal of 2 is exact in binary, so both
  // sides must agree in every word.
  EXPECT_EQ(Image("atan(2)"), Image("#pi/2-atan(0.5)"));
}

// After the first word the least significant word comes first. At point 2, pi is 3.243F6A88 in
// hex, hence 6A88, 243F, 3 and a first word of 0x4000 plus 3 words. #euler has no integer part and
// so only 2 words. #eps is one unit of the last place, so its image is the same at either point.
TEST_F(NtReal, ConstantImages) {
  EXPECT_EQ(Image("#eps"), (std::vector<Word>{0x4001, 0x0001}));
  Run("point 2");
  EXPECT_EQ(Image("#pi"), (std::vector<Word>{0x4003, 0x6A88, 0x243F, 0x0003}));
  EXPECT_EQ(Image("#eps"), (std::vector<Word>{0x4001, 0x0001}));
  EXPECT_EQ(Image("#euler"), (std::vector<Word>{0x4002, 0x67E3, 0x93C4}));
  EXPECT_EQ(Image("sqrt(2)"), (std::vector<Word>{0x4003, 0xE667, 0x6A09, 0x0001}));
  Run("point 4");
}

// At point 4 the last place is 2^-64, about 5.4e-20. A limit of 10^(-18) thus allows some 18 units
// and 10^(-17) some 184.
TEST_F(NtReal, ComplexFunctionsAgainstIdentities) {
  // exp(i x) = cos x + i sin x; sqrt(z)^2 = z within the last places.
  Table({{"exp(#i)=cos(1)+#i*sin(1)", " 1"}, {"abs(sqrt(3+4#i)-(2+#i))<10^(-18)", " 1"},
         {"abs(sqrt(-3+4#i)-(1+2#i))<10^(-18)", " 1"}, {"abs(exp(log(2+3#i))-(2+3#i))<10^(-17)", " 1"},
         {"abs(sin(1+#i)-(1.2984575814159772948+0.6349639147847361083#i))<10^(-17)", " 1"},
         {"abs(cos(1+#i)-(0.8337300251311490488-0.9888977057628650963#i))<10^(-17)", " 1"},
         {"abs(tan(1+#i)-(0.2717525853195117165+1.0839233273386945435#i))<10^(-17)", " 1"},
         {"abs(atan(1+#i)-(1.0172219678978513678+0.4023594781085250936#i))<10^(-17)", " 1"},
         {"abs(sinh(1+#i)-(0.6349639147847361083+1.2984575814159772948#i))<10^(-17)", " 1"},
         {"abs(cosh(-1+#i)-(0.8337300251311490488-0.9888977057628650963#i))<10^(-17)", " 1"},
         {"abs(sinh(-1.5)+2.1292794550948174968)<10^(-18)", " 1"},
         {"abs(cosh(2)-3.7621956910836314595)<10^(-17)", " 1"},
         {"abs(besselj(0,1)-0.7651976865579665514)<10^(-18)", " 1"},
         {"abs(besseli(2,1.5)-0.3378346183356807306)<10^(-18)", " 1"},
         {"abs(2^0.5-sqrt(2))<10^(-18)", " 1"}, {"abs(4^1.5-8)<10^(-17)", " 1"},
         {"abs(2^#i-(0.7692389013639721184+0.6389612763136348011#i))<10^(-17)", " 1"},
         {"abs(arg(-1-#i)+3*#pi/4)<10^(-18)", " 1"}, {"log(-1)", " 0+3.1415926535897932384#i"}});
}

}  // namespace
}  // namespace kx::coretest

namespace kx::coretest {
namespace {

// At `point` 539 the printed digits against mpmath: each printed value lies
// within the truncation error of the method (units of 2^-8624).
TEST_F(NtFunctions, PrintedDigitsAtPoint539) {
  // 539 words of 16 bits make 8624 fraction bits, which is where the unit 2^-8624 comes from.
  Run("point 539");
  // The truth column is Python source, and it must hold no blanks because the script splits its
  // lines at them. 0.3 is written mpf(3)/10 since a Python float would already be off after 53
  // bits; 0.5, 1.5 and -3.25 are exact as floats.
  struct { const char* expr; const char* truth; int units; } cases[] = {
      {"sqrt(2)", "sqrt(2)", 2},       {"exp(1)", "e", 4000},           {"log(2)", "log(2)", 4},
      {"atan(1)", "pi/4", 4},          {"log(1.5)", "log(1.5)", 4000},  {"atan(0.3)", "atan(mpf(3)/10)", 4000},
      {"sin(0.5)", "sin(0.5)", 4000},  {"cos(0.5)", "cos(0.5)", 4000},  {"exp(-3.25)", "exp(-3.25)", 4000},
      {"#pi", "pi", 2},                {"#euler", "euler", 2},          {"2^0.5", "sqrt(2)", 8000},
      {"asin(0.5)", "pi/6", 8000},     {"acos(-0.5)", "2*pi/3", 8000},  {"3^(-0.5)", "1/sqrt(3)", 8000},
  };
  std::string path = testing::TempDir() + "nt_point539.txt";
  FILE* f = std::fopen(path.c_str(), "w");
  ASSERT_NE(f, nullptr);
  for (auto& c : cases) {
    std::string s = P(c.expr);
    std::fprintf(f, "%s %d %s\n", c.truth, c.units, s.c_str());
  }
  // Closing flushes the lines, which python opens by name further down.
  std::fclose(f);
  // An argument of one integer word needs point + 2 <= 540 in the reduction.
  EXPECT_EQ(P("sin(1)"), kBad);
  // One word fewer is enough for the same argument: 538 + 2 = 540.
  Run("point 538");
  EXPECT_EQ(P("sin(1)").substr(0, 12), " 0.841470984");
  Run("point 4");
  // The check works at 9000 bits, above the 8624 under test. The extra 10^-2596 allows for the
  // decimal printing, as 8624 bits are worth 8624 * 0.30103, or about 2596 digits.
  std::string cmd = "python3 -c '\n"
                    "import sys\n"
                    "from mpmath import mp, mpf, sqrt, e, log, pi, atan, sin, cos, exp, euler\n"
                    "mp.prec = 9000\n"
                    "ulp = mpf(2)**-8624\n"
                    "for line in open(sys.argv[1]):\n"
                    "  t, u, v = line.split()\n"
                    "  d = abs(mpf(v) - eval(t))\n"
                    "  print(\"ok\" if d <= int(u)*ulp + mpf(10)**-2596 else \"BAD %s %s\" % (t, mp.nstr(d/ulp, 5)))\n"
                    "' " + path + " 2>&1";
  FILE* p = popen(cmd.c_str(), "r");
  ASSERT_NE(p, nullptr);
  char buf[512];
  std::string out;
  while (fgets(buf, sizeof buf, p)) out += buf;
  pclose(p);
  // Python's errors are merged into the output, which lets a missing module be told from a wrong
  // digit.
  if (out.find("No module") != std::string::npos) FAIL() << "the oracle, mpmath, is missing (scripts/setup.sh installs it)";
  std::string want;
  // One ok is expected for each case in order; a BAD line in its place names the expression and
  // its error in units.
  for (size_t i = 0; i < std::size(cases); ++i) want += "ok\n";
  EXPECT_EQ(out, want);
}

}  // namespace
}  // namespace kx::coretest
