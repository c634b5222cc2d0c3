// Runs a program once with a shortcut of the interpreter on and once with it
// off, from the same image: the same output, the same message and
// ProgramPointer at an error, and the same interpreter image byte for byte
// afterwards (frames, SaveStack records, CalcStack slots, variables).
#pragma once
#include <functional>
#include <memory>

#include "core_harness.h"
#include "exec/flow.h"
#include "shell/dispatch_tables.h"
#include "shell/services.h"

namespace kx::coretest {

class ShortcutDiffTest : public CoreTest {
 protected:
  // Turns the shortcut under test on or off.
  virtual void Shortcut(bool on) = 0;
  void SetUp() override {
    static bool init = [] {
      services::InitSubsystems();
      return true;
    }();
    (void)init;
    CoreTest::SetUp();
    shell::WireDispatchTables();
    exec::RegisterFlow();
    exec::TraceOff();
    g.text.labels_valid = false;
  }
  void TearDown() override {
    Shortcut(true);
    CoreTest::TearDown();
  }
  // Both ways from the same image: the program, or the direct line after
  // `prepare` ran on the program.
  void Same(const std::vector<std::string>& program, const std::string& direct = "",
            const std::function<void()>& prepare = nullptr) {
    for (const std::string& l : program) Line(l);
    exec::BuildLabelTable();
    if (prepare) prepare();
    // A first run resolves labels and fills caches in place, so that both
    // runs meet the text in the form a shortcut reads.
    Shortcut(false);
    direct.empty() ? RunProgram() : Run(direct);
    auto start = std::make_unique<Interp>(g);
    auto after = std::make_unique<Interp>();
    std::string got[2];
    for (int on = 1; on >= 0; --on) {
      std::memcpy(static_cast<void*>(&g), start.get(), sizeof(Interp));
      Shortcut(on);
      got[on] = (direct.empty() ? RunProgram() : Run(direct)) + " pp " + std::to_string(g.exec.pp);
      if (on) std::memcpy(static_cast<void*>(after.get()), &g, sizeof(Interp));
    }
    std::string listing;
    for (const std::string& l : program) listing += l + "\n";
    EXPECT_EQ(got[1], got[0]) << listing;
    const auto* a = reinterpret_cast<const uint8_t*>(after.get());
    const auto* b = reinterpret_cast<const uint8_t*>(&g);
    size_t i = 0;
    while (i < sizeof(Interp) && a[i] == b[i]) ++i;
    EXPECT_EQ(i, sizeof(Interp)) << "images differ at byte " << i << "\n" << listing;
    text::ClearProgram();
    vars::ClearAll();
  }
};

}  // namespace kx::coretest
