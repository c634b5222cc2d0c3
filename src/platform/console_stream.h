// The stream back end: standard input gives lines, standard output receives
// what reaches the virtual screen. UTF-8 outside unless raw Shift-JIS is asked.
#pragma once
#include <cstdio>
#include <functional>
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
  std::optional<std::string> ReadCommandLine() override;
  void ErrorMessageFollows(unsigned line) override;
  // A program driving the interpreter learns from marker lines where the
  // output of each line it sent ends and what is awaited next; output is
  // then written at every line end.
  void SetMarker(std::string marker) { marker_ = std::move(marker); }
  // Asked before each marker at the prompt; true makes it "TEXT*" (the
  // graphics screen was written as a picture).
  void SetPromptHook(std::function<bool()> hook) { prompt_hook_ = std::move(hook); }

 private:
  std::string Decode(std::string_view raw) const;
  std::optional<std::string> ReadInputLine();
  void Mark(char kind);
  std::FILE* in_;
  std::FILE* out_;
  bool sjis_io_;
  bool echo_;
  std::string pending_;  // Shift-JIS bytes not yet written
  std::string marker_;
  std::function<bool()> prompt_hook_;
  // The prompt's marker stands and no line has come since: a read at the
  // prompt cancelled by SIGINT and repeated is not marked again.
  bool prompt_marked_ = false;
};

}  // namespace kx::platform
