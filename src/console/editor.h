// The full-screen line editor on the virtual screen (console/screen.h): keys
// edit the cells anywhere on the screen, Enter reads back the logical line
// under the cursor. Independent of any terminal: keys come from a function.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace kx::platform {
class Console;
}

namespace kx::editor {

// Key codes of a key source: a byte of the editor's code set (extended keys
// already mapped to their control codes), kFunctionKey + n for F(n+1), or
// kEndOfInput when no key will ever come.
inline constexpr int kFunctionKey = 0x100;
inline constexpr int kEndOfInput = -1;
using KeySource = std::function<int()>;

// Get key: the next byte of a function-key string being replayed, else the
// next key of the source; a function key starts the playback of its string.
int GetKey(const KeySource& keys);

struct Entry {
  enum Kind { kLine, kCancelled, kEndOfInput } kind = kLine;
  std::string line;       // the whole logical line (kLine), without line end
  size_t typed_from = 0;  // bytes of `line` in front of the cell where the entry
                          // began; 0 when Enter was pressed on another line
};

// Read line: edits the screen until Enter (the logical line is captured and
// the cursor goes to column 0 of the row after it) or Ctrl-C with breaks
// enabled (cancelled). Both withdraw a pending break request. Raises
// "一行の長さが制限を超えました" for a logical line of more than five rows.
Entry ReadLine(const KeySource& keys);

// Capturing the logical line under the cursor (steps of Read line after Enter).
Entry CaptureLine();

// The editing control codes of the character writer: 0x06, 0x07, 0x08, 0x0E,
// 0x0F, 0x16, 0x19, and the listing rolls 0x12, 0x17, 0x1A; other codes do
// nothing here (the help key 0x1C acts only when typed, in ReadLine).
void ControlCode(uint8_t code);
// Each new line starts in the default (overwrite) mode.
void ResetInsertMode();
// The help key shows the reference topic under the cursor (set by the shell).
inline void (*show_help)(std::string_view topic) = nullptr;
// Insert mode: opens a blank cell (two for a double-byte character) at the cursor.
void OpenCell(bool double_width);

// FunctionKeyTable entry n (1..10): the first 15 bytes, an empty string as one
// blank. False for n out of range. Redraws the label line when it is on.
bool SetFunctionKey(int n, std::string_view s);
std::string FunctionKey(int n);
// The function-key label line (the last physical row).
void ShowLabels();
void ClearLabelLine();

// The terminal back end with this editor on it, or nullptr when standard input
// and output are not a usable terminal (or the build has no curses). The text
// screen takes the terminal's columns and rows (at least 80 x 20).
std::unique_ptr<platform::Console> OpenTerminal();
// Once after OpenTerminal: the note that the terminal is too small for its
// own geometry (empty when it is not).
std::string_view TerminalNotice();

// The keyboard check during output, on a full-screen console (a stream has no
// keys typed ahead). Ctrl-S pauses until the next key, which is consumed; a
// Ctrl-C then breaks. The print variant (behind every byte `print` writes)
// breaks with "Break" alone, without a StopPoint; the listing variant (before
// every listed line) returns true to stop, also for a waiting Ctrl-C.
void CheckKeysPrint();
bool CheckKeysListing();
// The break-key check at the start of a program line and in `nop`: a waiting
// Ctrl-C is taken (true); other keys stay for the program.
bool BreakKeyTyped();
// Set while the console has keys typed ahead to check (a full-screen one), so
// that a stream pays one test per printed byte.
inline bool key_checks_on = false;
// The pace of line-by-line listings on a full-screen console, once per line.
void ListingPace();

// Rolling the listing, only at the prompt or in a direct-mode line, and only on
// a full-screen console. The cursor keeps its screen position.
void RollBack();         // 0x12: the window of lines before the first one shown
void RollBackLine();     // 0x17: the line before the first one shown, at the top
void RollForwardLine();  // 0x1A: the line after the last one shown, below it
void RollForward();      // a cancelled entry at the prompt: the window from the last one shown
// 0x1C: the help topic for the word at the cursor (files::ShowHelp shows it).
std::string HelpTopicAtCursor();

}  // namespace kx::editor
