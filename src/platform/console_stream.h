// The stream back end: standard input gives lines, standard output receives
// what reaches the virtual screen. UTF-8 outside unless raw Shift-JIS is asked.
#pragma once
#include <cstdio>
#include <string>

#include "platform/console.h"

namespace kx::platform {

class StreamConsole : public Console {
 public:
  StreamConsole(std::FILE* in, std::FILE* out, bool sjis_io, bool echo);
  void Emit(std::string_view sjis) override;
  std::optional<std::string> ReadLine() override;
  int ReadKey() override;
  void Flush() override;
  bool EchoesLines() const override { return echo_; }

 private:
  std::string Decode(std::string_view raw) const;
  std::FILE* in_;
  std::FILE* out_;
  bool sjis_io_;
  bool echo_;
  std::string pending_;  // Shift-JIS bytes not yet written
};

}  // namespace kx::platform
