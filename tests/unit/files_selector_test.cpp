/*
 * Runs `rename` without names against a fake file selector, which records its request in one
 * global and returns the answer the test put in another. The fixture swaps the fake in through a
 * global hook and works in a scratch directory.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "core_harness.h"
#include "shell/dispatch_tables.h"
#include "scratch_dir.h"
#include "files/dos.h"
#include "files/program.h"

namespace kx::coretest {
namespace {

files::Selection g_answer;
std::string g_asked;
files::Selection FakeSelector(files::SelectMode, const std::string& directory, const std::string& pattern) {
  g_asked = directory + "|" + pattern;
  return g_answer;
}

// `rename` without names: the selector offers all files, the chosen one comes
// back without its extension, and the command is written for completion.
class RenameSelectorTest : public CoreTest {
 protected:
  void SetUp() override {
    CoreTest::SetUp();
    shell::WireDispatchTables();
    files::RegisterDosServices();
    // Saved before the swap, because the hook is global and TearDown must put it back for later
    // tests.
    saved_ = files::file_selector;
    files::file_selector = FakeSelector;
    scratch_.Enter("kxren");
    std::fclose(std::fopen("notes.txt", "w"));
  }
  void TearDown() override {
    files::file_selector = saved_;
    scratch_.Leave();
    CoreTest::TearDown();
  }
  decltype(files::file_selector) saved_ = nullptr;
  testfs::ScratchDir scratch_;
};

TEST_F(RenameSelectorTest, WritesTheCommandForTheChosenFile) {
  g_answer = {files::Selection::kChosen, "notes"};
  // The fake answers only "notes", so ".txt" has to come from elsewhere than the selection; SetUp
  // created notes.txt.
  EXPECT_EQ(Run("rename"), "rename \"notes.txt\" to \"");
  // An empty directory and the pattern *.*, joined by "|".
  EXPECT_EQ(g_asked, "|*.*");
  g_answer = {files::Selection::kCancelled, {}};
  EXPECT_EQ(Run("rename"), "");
  g_answer = {files::Selection::kNoFiles, {}};
  EXPECT_EQ(Run("rename"), Err(Msg::FileNotFound));
}

}  // namespace
}  // namespace kx::coretest
