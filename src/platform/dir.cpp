#include "platform/dir.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

namespace kx::platform {
namespace {

char Fold(char c) { return c >= 'a' && c <= 'z' ? char(c - 32) : c; }

bool Glob(std::string_view s, std::string_view p) {
  size_t i = 0, j = 0, star = std::string_view::npos, mark = 0;
  while (i < s.size()) {
    if (j < p.size() && (p[j] == '?' || Fold(p[j]) == Fold(s[i]))) {
      ++i;
      ++j;
    } else if (j < p.size() && p[j] == '*') {
      star = j++;
      mark = i;
    } else if (star != std::string_view::npos) {
      j = star + 1;
      i = ++mark;
    } else {
      return false;
    }
  }
  while (j < p.size() && p[j] == '*') ++j;
  return j == p.size();
}

void Split(std::string_view s, std::string_view& base, std::string_view& ext) {
  const size_t dot = s.rfind('.');
  if (dot == std::string_view::npos || dot == 0) {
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
  return Glob(nb, pb) && Glob(ne, pe);
}

std::vector<DirEntry> ListDirectory(const std::string& dir, std::string_view pattern) {
  std::vector<DirEntry> out;
  const std::string d = dir.empty() ? "." : dir;
  DIR* h = ::opendir(d.c_str());
  if (!h) return out;
  while (dirent* e = ::readdir(h)) {
    const std::string name = e->d_name;
    if (name == "." || name == ".." || !MatchDosPattern(name, pattern)) continue;
    const std::string path = d + (d.back() == '/' ? "" : "/") + name;
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) continue;
    out.push_back({name, S_ISDIR(st.st_mode), uint64_t(st.st_size), int64_t(st.st_mtime),
                   ::access(path.c_str(), W_OK) != 0});
  }
  ::closedir(h);
  std::sort(out.begin(), out.end(), [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
  return out;
}

}  // namespace kx::platform
