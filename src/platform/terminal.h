// The terminal back end: shows a virtual text screen on a real terminal
// (ncursesw) and reads keys, mapped to the editor's code set. The line editor
// itself runs above this layer and is plugged in through `line_reader`.
//
// Terminal modes: while a line or a key is awaited the terminal is in raw mode,
// so Ctrl-C arrives as the key 0x03; otherwise it is in cbreak mode where Ctrl-C
// alone is a signal: SIGINT, whose handler posts the break request while a
// program runs (a terminal has no separate break key). Every other key, Ctrl-S,
// Ctrl-Q, Ctrl-\ and Ctrl-Z included, is typed ahead as a key. Output is drawn
// from a copy of the screen taken at every change, by a drawing thread at most
// once a frame, so a burst of output costs no terminal time and the last state
// is always shown.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/console.h"

namespace kx::platform {

// The screen shown: cells (rows x cols words, character low, attribute high, Shift-JIS
// with double-byte characters in two cells and 0xFF fillers), cursor and cursor
// shape. The pointers stay valid while the console lives.
struct TerminalView {
  const uint8_t* cells = nullptr;
  int cols = 80, rows = 25;
  const int* cursor_x = nullptr;
  const int* cursor_y = nullptr;
  const bool* insert_mode = nullptr;  // block cursor
  // The rows changed since the last copy, first and last (last < first: none),
  // kept by the screen and reset here; nullptr: every copy takes all rows.
  int* dirty = nullptr;
};

// Key codes of NextKey besides bytes: F1..F10.
inline constexpr int kTerminalF1 = 0x100;

// Columns and rows of the terminal on standard output; false when unknown.
bool TerminalSize(int* cols, int* rows);

class TerminalConsole : public Console {
 public:
  // nullptr when standard input and output are not a terminal curses can drive.
  static std::unique_ptr<TerminalConsole> Open(const TerminalView& view);
  ~TerminalConsole() override;

  // The editor: reads one line with NextKey and reports the whole captured line
  // through *whole. Without it ReadLine reads nothing (end of input).
  std::function<std::optional<std::string>(std::string* whole)> line_reader;
  // A single key (with function-key playback); NextKey when unset.
  std::function<int()> key_reader;

  // One key, blocking: a byte (extended keys mapped to the editor's control
  // codes, UTF-8 input converted to Shift-JIS bytes), kTerminalF1 + n, or -1
  // when the terminal is gone. The screen is drawn first.
  int NextKey();

  void Emit(std::string_view sjis) override;
  std::optional<std::string> ReadLine() override;
  int ReadKey() override;
  void Flush() override;
  void ScreenChanged() override;
  const std::string* CapturedLine() const override;
  bool FullScreen() const override { return true; }
  bool TakeWaitingKey(int key) override;
  bool KeyWaiting(int key) override;
  int PauseForKey() override;
  void FlushKeys() override;
  void LeaveKey(int key) override;
  void HandOver() override;
  void TakeBack() override;
  void Bell() override;
  int PollKey() override;

  struct Impl;

 private:
  explicit TerminalConsole(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
  std::string captured_;
  bool have_captured_ = false;
};

}  // namespace kx::platform
