// Helpers shared by the program-text tests.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace kx::test {

// Bytes from a compact notation: hex byte pairs, 'text' for literal
// characters, separated by blanks. "99 F1 0100 0D" or "83 02 'A' 00".
inline std::string Bytes(std::string_view pattern) {
  std::string out;
  size_t i = 0;
  auto hex = [](char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; };
  while (i < pattern.size()) {
    char c = pattern[i];
    if (c == ' ') {
      ++i;
    } else if (c == '\'') {
      size_t j = pattern.find('\'', i + 1);
      out.append(pattern.substr(i + 1, j - i - 1));
      i = j + 1;
    } else {
      while (i + 1 < pattern.size() && pattern[i] != ' ') {
        out += char(hex(pattern[i]) << 4 | hex(pattern[i + 1]));
        i += 2;
      }
    }
  }
  return out;
}

inline std::string Hex(std::string_view b) {
  std::string s;
  char buf[4];
  for (unsigned char c : b) {
    std::snprintf(buf, sizeof buf, "%02X ", c);
    s += buf;
  }
  return s;
}

}  // namespace kx::test
