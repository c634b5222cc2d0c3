// A console that keeps what the screen reflects to the stream, and has no input.
#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "platform/console.h"

namespace kx::test {

class CaptureConsole : public platform::Console {
 public:
  void Emit(std::string_view s) override { out += s; }
  std::optional<std::string> ReadLine() override { return std::nullopt; }
  int ReadKey() override { return -1; }
  void Flush() override {}
  std::string out;
};

}  // namespace kx::test
