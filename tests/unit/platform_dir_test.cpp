/*
 * Checks DOS-style name matching against a table of cases, then directory listing against a
 * temporary directory that the second test fills and removes itself.
 */
#include "platform/dir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace kx::platform {
namespace {

TEST(PlatformDir, DosPatternTable) {
  struct Case { const char* name; const char* pattern; bool match; };
  const Case cases[] = {
      {"PROG.KX", "*.kx", true},      {"prog.kx", "*.KX", true},     {"prog.kxd", "*.kx", false},
      {"prog", "*.*", true},          {"prog", "*", true},           {"prog.kx", "*", false},
      {"a.kx", "?.kx", true},         {"ab.kx", "?.kx", false},      {"a.kx", "a??.kx", true},
      {"abcd.kx", "a??.kx", false},   {"abc.kx", "a?c.*", true},     {"ac.kx", "a?c.*", false},
      {"x.tar.gz", "*.gz", true},     {"x.tar.gz", "x.tar.*", true}, {".bashrc", "*.*", true},
      {"data.kxd", "DATA.KXD", true}, {"data.kxd", "data.kx?", true}, {"data.kx", "data.kx?", true},
      {"readme", "*.", true},         {"readme.txt", "*.", false},   {"abxyzcd", "ab*cd", true},
      {"abxyzce", "ab*cd", false},    {"", "*.*", true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(MatchDosPattern(c.name, c.pattern), c.match) << c.name << " ~ " << c.pattern;
}

TEST(PlatformDir, ListsSortedWithKindsAndRejectsUnreadable) {
  char tmpl[] = "/tmp/kxdirXXXXXX";
  ASSERT_NE(::mkdtemp(tmpl), nullptr);
  const std::string d = tmpl;
  for (const char* n : {"b.KX", "a.kx", "c.txt"}) {
    std::FILE* f = std::fopen((d + "/" + n).c_str(), "w");
    std::fputs("12345", f);
    std::fclose(f);
  }
  ::mkdir((d + "/sub.kx").c_str(), 0755);
  ::chmod((d + "/a.kx").c_str(), 0444);
  // The files are created with b.KX first, so this order comes from sorting. c.txt is filtered
  // out, while the directory sub.kx counts as a match.
  auto v = ListDirectory(d, "*.kx");
  ASSERT_EQ(v.size(), 3u);
  EXPECT_EQ(v[0].name, "a.kx");
  EXPECT_TRUE(v[0].read_only);
  EXPECT_EQ(v[0].size, 5u);
  EXPECT_EQ(v[1].name, "b.KX");
  EXPECT_FALSE(v[1].read_only);
  EXPECT_TRUE(v[2].is_dir);
  // TryListDirectory reports a missing path or a plain file as nullopt; ListDirectory turns the
  // missing path into an empty list.
  EXPECT_FALSE(TryListDirectory(d + "/nothere", "*.*").has_value());
  EXPECT_FALSE(TryListDirectory(d + "/c.txt", "*.*").has_value());
  EXPECT_TRUE(ListDirectory(d + "/nothere", "*.*").empty());
  EXPECT_TRUE(FreeDiskBytes(d).has_value());
  std::system(("rm -rf " + d).c_str());
}

}  // namespace
}  // namespace kx::platform
