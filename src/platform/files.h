// Files under DOS-style names: case-insensitive lookup in the directory, "\"
// and "/" both accepted. The only place that touches the host file system.
#pragma once
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

namespace kx::platform {

// The host path of an existing file matching a DOS-style name (any case),
// or the name with "\" turned into "/" when none exists.
std::string HostPath(const std::string& dos_name);
bool FileExists(const std::string& dos_name);
// fopen on the host path; nullptr on failure.
std::FILE* OpenFile(const std::string& dos_name, const char* mode);

// One-piece reads and writes of the file commands, with the outcomes they tell
// apart. A directory is not a file: opening it fails.
enum class ReadStatus { kOk, kCannotOpen, kReadError };
// At most `limit` bytes from the start of the file into `out`.
ReadStatus ReadFilePrefix(const std::string& dos_name, size_t limit, std::string& out);
enum class WriteStatus { kOk, kCannotCreate, kWriteError, kDiskFull };
// Creates or truncates the file, writes `bytes`, flushes and closes it.
WriteStatus WriteWholeFile(const std::string& dos_name, std::string_view bytes);

// Local date and time (file services: time stamps, names made from the clock).
struct LocalTime {
  int year, month, day, hour, minute, second;
};
LocalTime Now();

// Data files: raw descriptors, every write handed to the system at once so a
// crash of the interpreter loses nothing already written.
enum class OpenMode {
  kRead,        // existing file, read only
  kReadWrite,   // existing file, read and write
  kCreate,      // created or truncated, read and write
  kCreateNew,   // created; an existing file is refused
};
enum class OpenStatus { kOk, kNotFound, kExists, kAccessDenied, kFailed };
// A directory is never opened. fd receives the descriptor on kOk.
OpenStatus OpenData(const std::string& dos_name, OpenMode mode, int& fd);
// Writes all of `bytes` at the current position.
WriteStatus WriteData(int fd, const void* bytes, size_t n);
// Writes all of `bytes` at `pos` (the descriptor's position is not used).
WriteStatus WriteDataAt(int fd, uint64_t pos, const void* bytes, size_t n);
// Reads up to n bytes at `pos`; the count read, or -1 on a read error.
long ReadDataAt(int fd, uint64_t pos, void* out, size_t n);
// Current size of the file, or -1.
int64_t DataSize(int fd);
bool SeekData(int fd, uint64_t pos);
// The host path of the file open under a descriptor (absolute), or empty.
std::string DescriptorPath(int fd);
// Closes; after writes (`written`) the data is handed to the disk first.
// Errors are ignored: closing never fails, as the error path needs.
void CloseData(int fd, bool written);

}  // namespace kx::platform
