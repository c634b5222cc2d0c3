// The functions through the evaluator: argument rules, kinds of results,
// errors, and the worked examples.
#include "core_harness.h"

#include "builtins/constants.h"
#include "builtins/numtheory.h"
#include "builtins/transcend.h"

namespace kx::coretest {
namespace {

class NtFunctions : public CoreTest {
 protected:
  void SetUp() override {
    CoreTest::SetUp();
    static bool once = [] {
      constants::Install();
      builtins::RegisterNumberTheory();
      builtins::RegisterTranscendental();
      return true;
    }();
    (void)once;
    builtins::SeedGenerator();
  }
};

struct Case {
  const char* line;
  const char* out;
};

void RunTable(NtFunctions* t, std::initializer_list<Case> cases);

TEST_F(NtFunctions, Smoke) {
  for (const char* l : {"print sqrt(2)", "print exp(1)", "print log(2)", "print atan(1)", "print sin(1)", "print cos(1)", "print #pi", "print 2^0.5"})
    std::printf("%s -> [%s]\n", l, Run(l).c_str());
}

}  // namespace
}  // namespace kx::coretest
