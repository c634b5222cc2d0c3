// Files under DOS-style names: case-insensitive lookup in the directory, "\"
// and "/" both accepted. The only place that touches the host file system.
#pragma once
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

namespace kx::platform {

// The host path of an existing file matching a DOS-style name (any case),
// or the name with "\" turned into "/" when none exists.
std::string HostPath(const std::string& dos_name);
bool FileExists(const std::string& dos_name);
// fopen on the host path; nullptr on failure.
std::FILE* OpenFile(const std::string& dos_name, const char* mode);
std::optional<std::string> ReadWholeFile(const std::string& dos_name);

}  // namespace kx::platform
