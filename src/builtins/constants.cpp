/*
 * Fills the constants segment of the emulated memory, either from a data file or from the image
 * that Generate computes. Load looks beside the executable first and then in the current
 * directory, handing each candidate to LoadFile. Both LoadFile and Install end by zeroing the word
 * at kEndWord, the terminator behind the last entry of table B.
 */
#include "builtins/constants.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

namespace kx::constants {

namespace {

bool ReadInto(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  if (!f) return false;
  std::vector<char> buf(memmap::kConstantsSize);
  f.read(buf.data(), std::streamsize(buf.size()));
  std::streamsize n = f.gcount();
  if (n <= 0 && !f.eof()) return false;
  // A shorter file leaves the rest of the block as it was.
  std::memcpy(Seg(memmap::kConstantsSeg), buf.data(), size_t(n));
  return true;
}

}  // namespace

bool Load(const std::string& exe_path) {
  const char* kName = "KXCONST7.DAT";
  // The executable's path (its file name replaced) or its directory.
  std::string beside;
  std::error_code ec;
  if (!exe_path.empty() && std::filesystem::is_directory(exe_path, ec)) {
    beside = exe_path + "/" + kName;
  } else if (!exe_path.empty()) {
    // The separator is kept: "/opt/kx/run" gives "/opt/kx/" plus the name. The colon is in the set
    // so that a drive prefix without a slash survives too.
    size_t cut = exe_path.find_last_of("/\\:");
    beside = cut == std::string::npos ? kName : exe_path.substr(0, cut + 1) + kName;
  }
  return (!beside.empty() && LoadFile(beside)) || LoadFile(kName);
}

bool LoadFile(const std::string& path) {
  if (!ReadInto(path)) return false;
  uint8_t* s = Seg(memmap::kConstantsSeg);
  s[kEndWord] = s[kEndWord + 1] = 0;
  return true;
}

void Install() {
  std::vector<uint8_t> img(memmap::kConstantsSize);
  Generate(img.data());
  std::memcpy(Seg(memmap::kConstantsSeg), img.data(), img.size());
  uint8_t* s = Seg(memmap::kConstantsSeg);
  s[kEndWord] = s[kEndWord + 1] = 0;
}

}  // namespace kx::constants
