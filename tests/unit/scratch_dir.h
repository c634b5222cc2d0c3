// A fresh directory made current for the length of one test, removed with
// everything in it afterwards; and whole-file reads and writes for fixtures.
#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace kx::testfs {

class ScratchDir {
 public:
  // `prefix` names the directory under /tmp (for finding leftovers).
  void Enter(const std::string& prefix) {
    old_ = std::filesystem::current_path();
    std::string tmpl = "/tmp/" + prefix + "XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
    std::filesystem::current_path(dir_);
  }
  void Leave() {
    if (dir_.empty()) return;
    std::filesystem::current_path(old_);
    std::filesystem::remove_all(dir_);
    dir_.clear();
  }

 private:
  std::filesystem::path old_, dir_;
};

inline std::string ReadFile(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}
inline void WriteFile(const std::string& name, const std::string& bytes) {
  std::ofstream(name, std::ios::binary) << bytes;
}

}  // namespace kx::testfs
