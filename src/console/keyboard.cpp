// The keyboard checks made while text is produced, and the pace of listings.
#include <chrono>
#include <thread>

#include "console/editor.h"
#include "screen/output.h"
#include "screen/screen.h"
#include "platform/console.h"
#include "base/errors.h"
#include "base/interp.h"
#include "exec/dispatch.h"

namespace kx::editor {
namespace {

constexpr int kCtrlC = 0x03, kCtrlS = 0x13;

// Ctrl-S waiting: pause until the next key, which is consumed. True when
// that key was Ctrl-C.
bool PausedAndStopped(platform::Console& con) {
  if (!con.TakeWaitingKey(kCtrlS)) return false;
  return con.PauseForKey() == kCtrlC;
}

}  // namespace

void CheckKeysPrint() {
  platform::Console& con = platform::CurrentConsole();
  if (!PausedAndStopped(con)) return;
  // A break of the output alone: "Break" without a line, nothing to resume.
  con.FlushKeys();
  output::RestrictToScreen();
  screen::NewLineIfNeeded();
  screen::Write("Break");
  screen::NewLine();
  throw KxToLoop{false};
}

bool CheckKeysListing() {
  platform::Console& con = platform::CurrentConsole();
  if (PausedAndStopped(con)) return true;
  // On a terminal Ctrl-C arrives as the break signal. During a listing it is
  // the typed key the check looks for: no break, and it waits for the prompt.
  if (con.FullScreen() && exec::TakeBreakRequest()) {
    con.LeaveKey(kCtrlC);
    return true;
  }
  return con.KeyWaiting(kCtrlC);  // it stays for the prompt
}

bool BreakKeyTyped() {
  return platform::CurrentConsole().TakeWaitingKey(kCtrlC);
}

void ListingPace() {
  if (!platform::CurrentConsole().FullScreen()) return;
  // 2,000 lines a second at most: readable as it passes, and a long listing
  // can be paused or stopped in time.
  using Clock = std::chrono::steady_clock;
  static Clock::time_point next;
  const Clock::time_point now = Clock::now();
  if (next > now) std::this_thread::sleep_until(next);
  next = std::max(now, next) + std::chrono::microseconds(500);
}

}  // namespace kx::editor
