// Directories under DOS-style patterns: listing, free space, current directory.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kx::platform {

struct DirEntry { std::string name; bool is_dir; uint64_t size; int64_t mtime; bool read_only; };

// Case-insensitive DOS wildcard match ('*', '?', name and extension matched separately).
bool MatchDosPattern(std::string_view name, std::string_view pattern);

// Entries of host directory `dir` whose names match `pattern`, sorted by name.
std::vector<DirEntry> ListDirectory(const std::string& dir, std::string_view pattern);

// As ListDirectory, but nullopt when `dir` cannot be read (missing, no
// permission, not a directory) rather than an empty list.
std::optional<std::vector<DirEntry>> TryListDirectory(const std::string& dir, std::string_view pattern);

// Bytes free to an unprivileged user on the file system holding `path`.
std::optional<uint64_t> FreeDiskBytes(const std::string& path);

// The absolute current directory ("/" separated); empty if it is gone.
std::string CurrentDirectory();
// chdir through the case-insensitive lookup of DOS-style names; false on failure.
bool ChangeDirectory(const std::string& dos_path);

}  // namespace kx::platform
