#include "platform/files.h"

#include <dirent.h>
#include <cctype>
#include <strings.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

namespace kx::platform {
namespace {

bool Exists(const std::string& p) {
  struct stat st;
  return ::stat(p.c_str(), &st) == 0;
}

// Finds `name` in directory `dir` ignoring ASCII case.
std::optional<std::string> MatchInDir(const std::string& dir, const std::string& name) {
  DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
  if (!d) return std::nullopt;
  std::optional<std::string> found;
  while (dirent* e = ::readdir(d)) {
    if (::strcasecmp(e->d_name, name.c_str()) == 0) {
      found = e->d_name;
      break;
    }
  }
  ::closedir(d);
  return found;
}

}  // namespace

std::string HostPath(const std::string& dos_name) {
  std::string p = dos_name;
  for (char& c : p)
    if (c == '\\') c = '/';
  // A drive letter has no meaning here.
  if (p.size() >= 2 && p[1] == ':' && std::isalpha(uint8_t(p[0]))) p = p.substr(2);
  if (p.empty() || Exists(p)) return p;
  // Resolve each component case-insensitively.
  std::string out = p[0] == '/' ? "/" : "";
  size_t i = p[0] == '/' ? 1 : 0;
  while (i <= p.size()) {
    size_t j = p.find('/', i);
    if (j == std::string::npos) j = p.size();
    std::string part = p.substr(i, j - i);
    if (!part.empty()) {
      std::string dir = out.empty() ? "." : out;
      auto m = (Exists(out + part)) ? std::optional<std::string>(part) : MatchInDir(dir, part);
      out += m ? *m : part;
      if (j < p.size()) out += '/';
    }
    i = j + 1;
  }
  return out;
}

bool FileExists(const std::string& dos_name) { return Exists(HostPath(dos_name)); }

std::FILE* OpenFile(const std::string& dos_name, const char* mode) {
  return std::fopen(HostPath(dos_name).c_str(), mode);
}

std::optional<std::string> ReadWholeFile(const std::string& dos_name) {
  std::ifstream in(HostPath(dos_name), std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

}  // namespace kx::platform
