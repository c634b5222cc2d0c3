// Console back ends: where screen output goes and where lines and keys come from.
#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace kx::platform {

class Console {
 public:
  virtual ~Console() = default;
  // Bytes that reached the virtual screen, already filtered by the stream rules.
  virtual void Emit(std::string_view sjis) = 0;
  // One logical line (Shift-JIS, no line end); nullopt at the end of input.
  virtual std::optional<std::string> ReadLine() = 0;
  // One key (a byte); -1 at the end of input.
  virtual int ReadKey() = 0;
  // The key waiting, without waiting on a terminal: -2 when none is there,
  // -1 at the end of input. A stream's next key is always there.
  virtual int PollKey() { return ReadKey(); }
  virtual void Flush() = 0;
  // The virtual screen's cells or cursor changed (a full-screen back end redraws).
  virtual void ScreenChanged() {}
  // A screen editor captures the whole logical line under the cursor: ReadLine
  // returns the part behind the cell where the entry began (what a stream would
  // deliver) and this the whole line of the last ReadLine; nullptr for a stream.
  virtual const std::string* CapturedLine() const { return nullptr; }
  // The back end itself ends the output row of every line it reads (echo).
  virtual bool EchoesLines() const { return false; }
  // A screen of its own that the user looks at (the listing rolls act there only).
  virtual bool FullScreen() const { return false; }

  // Keys typed ahead while a program runs (a full-screen back end; a stream
  // has none: its input is lines). TakeWaitingKey removes the first waiting
  // `key`, a control byte typed as such (not an extended key mapped to the
  // same code), and tells whether there was one; KeyWaiting only looks.
  virtual bool TakeWaitingKey(int key) { return false; }
  virtual bool KeyWaiting(int key) { return false; }
  // Shows the cursor and waits for one key, which is consumed: a byte as typed
  // (0 for an extended key), or -1 at the end of input.
  virtual int PauseForKey() { return -1; }
  // Discards every key typed ahead.
  virtual void FlushKeys() {}
  // Puts `key` in front of the keys typed ahead, as if it were typed first.
  virtual void LeaveKey(int key) {}
  // Lends the terminal to another program (`doscmd`) and takes it back; the
  // screen is drawn anew afterwards.
  virtual void HandOver() {}
  virtual void TakeBack() {}
  // The terminal bell; nothing on a stream, whose output is the screen text.
  virtual void Bell() {}
  // The command loop's read of the next line at the prompt; other line
  // entries (`input`, the single-step prompt) use ReadLine.
  virtual std::optional<std::string> ReadCommandLine() { return ReadLine(); }
  // An error message of the table is about to be written (`line` its program
  // line, 0 in direct mode).
  virtual void ErrorMessageFollows(unsigned line) {}
};

Console& CurrentConsole();
void SetConsole(Console* c);

}  // namespace kx::platform
