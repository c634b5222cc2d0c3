/*
 * Lists and matches host directories the way DOS does. MatchDosPattern splits name and pattern
 * into base and extension and needs both halves to match; TryListDirectory applies it to each
 * entry, and ListDirectory turns its failure into an empty list. Paths pass through HostPath
 * first, so a wrongly cased directory name still resolves.
 */
#include "platform/dir.h"

#include <dirent.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>

#include "platform/files.h"

namespace kx::platform {
namespace {

// The cast keeps bytes above 0x7F from reaching tolower as negative values, which is undefined.
inline char Fold(char c) { return char(std::tolower(uint8_t(c))); }

// Glob within one part of a name. '?' takes one character, or none once only
// '?' remain (DOS: "AB??" matches "AB"); '*' takes any run.
bool MatchPart(std::string_view s, std::string_view p) {
  // After a mismatch the latest '*' takes one more character and matching resumes behind it. With
  // "*AC" on "ABAC", 'B' fails against 'C', the star grows to "AB", and "AC" then matches.
  size_t si = 0, pi = 0, star_p = std::string_view::npos, star_s = 0;
  while (si < s.size()) {
    if (pi < p.size() && p[pi] == '*') {
      star_p = ++pi;
      star_s = si;
    } else if (pi < p.size() && (p[pi] == '?' || Fold(p[pi]) == Fold(s[si]))) {
      ++pi;
      ++si;
    } else if (star_p != std::string_view::npos) {
      pi = star_p;
      si = ++star_s;
    } else {
      return false;
    }
  }
  while (pi < p.size() && (p[pi] == '*' || p[pi] == '?')) ++pi;
  return pi == p.size();
}

// Name and extension split at the last dot; a name without a dot has an empty
// extension, so "*" alone matches only names without one, as DOS has it.
void Split(std::string_view s, std::string_view& base, std::string_view& ext) {
  const size_t dot = s.rfind('.');
  if (dot == std::string_view::npos) {
    base = s;
    ext = {};
  } else {
    base = s.substr(0, dot);
    ext = s.substr(dot + 1);
  }
}

}  // namespace

bool MatchDosPattern(std::string_view name, std::string_view pattern) {
  std::string_view nb, ne, pb, pe;
  Split(name, nb, ne);
  Split(pattern, pb, pe);
  return MatchPart(nb, pb) && MatchPart(ne, pe);
}

std::optional<std::vector<DirEntry>> TryListDirectory(const std::string& dir, std::string_view pattern) {
  std::string path = dir.empty() ? "." : HostPath(dir);
  // A bare drive such as "A:" leaves HostPath empty, which here means the current directory.
  if (path.empty()) path = ".";
  DIR* d = ::opendir(path.c_str());
  if (!d) return std::nullopt;
  std::vector<DirEntry> out;
  while (dirent* e = ::readdir(d)) {
    const std::string_view n = e->d_name;
    if (n == "." || n == "..") continue;
    if (!MatchDosPattern(n, pattern)) continue;
    DirEntry de{std::string(n), false, 0, 0, false};
    struct stat st;
    const std::string full = path + "/" + de.name;
    // stat follows links, so a link to a directory is listed as a directory. If lstat fails too,
    // the entry stays with zero size and time.
    if (::stat(full.c_str(), &st) == 0) {
      de.is_dir = S_ISDIR(st.st_mode);
      de.size = de.is_dir ? 0 : uint64_t(st.st_size);
      de.mtime = int64_t(st.st_mtime);
      de.read_only = (st.st_mode & S_IWUSR) == 0;
    } else if (::lstat(full.c_str(), &st) == 0) {  // a dangling link: listed, no size
      de.mtime = int64_t(st.st_mtime);
    }
    out.push_back(std::move(de));
  }
  ::closedir(d);
  // readdir has no defined order; this one is by byte, so "B" comes before "a".
  std::sort(out.begin(), out.end(), [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
  return out;
}

std::vector<DirEntry> ListDirectory(const std::string& dir, std::string_view pattern) {
  auto r = TryListDirectory(dir, pattern);
  return r ? std::move(*r) : std::vector<DirEntry>{};
}

std::optional<uint64_t> FreeDiskBytes(const std::string& path) {
  std::string p = path.empty() ? "." : HostPath(path);
  if (p.empty()) p = ".";
  struct statvfs sv;
  if (::statvfs(p.c_str(), &sv) != 0) return std::nullopt;
  return uint64_t(sv.f_bavail) * uint64_t(sv.f_frsize);
}

std::string CurrentDirectory() {
  std::string buf(4096, '\0');
  while (::getcwd(buf.data(), buf.size()) == nullptr) {
    // The buffer doubles only while it is too short; the last try is with 2 MiB.
    if (errno != ERANGE || buf.size() > (1u << 20)) return {};
    buf.resize(buf.size() * 2);
  }
  buf.resize(std::char_traits<char>::length(buf.c_str()));
  return buf;
}

bool ChangeDirectory(const std::string& dos_path) {
  if (dos_path.empty()) return false;
  const std::string p = HostPath(dos_path);
  return !p.empty() && ::chdir(p.c_str()) == 0;
}

}  // namespace kx::platform
