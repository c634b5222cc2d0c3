// Directory listing and DOS wildcard patterns.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kx::platform {

struct DirEntry {
  std::string name;
  bool is_dir;
  uint64_t size;
  int64_t mtime;
  bool read_only;
};

// Case-insensitive DOS wildcard match ('*', '?', name and extension matched separately).
bool MatchDosPattern(std::string_view name, std::string_view pattern);

// Entries of host directory `dir` whose names match `pattern`, sorted by name.
std::vector<DirEntry> ListDirectory(const std::string& dir, std::string_view pattern);

}  // namespace kx::platform
