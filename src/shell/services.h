// What the shell needs of the other subsystems, in one place, so the command
// loop and the error path read as the algorithm they follow.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace kx::services {

struct TokenizedLine {
  bool direct;      // no line number
  uint16_t length;  // stored length from the link word through the 0x0D
};
TokenizedLine Tokenize(const std::string& line);  // into the TokenBuffer
void StoreTokenizedLine();

// One turn of auto numbering: the proposal (or the existing line) on the screen.
void OfferAutoNumber();
uint16_t LineOfPosition(uint16_t pp);
uint16_t FreeTextBytes();

void TraceOff();
void ClearStopPoint();
void CancelBreakRequest();
void PostBreakRequest();  // from the SIGINT handler: only sets a flag
// Fills the ConstantsSegment from the first of `paths` that reads; false
// when none does.
bool LoadConstants(const std::vector<std::string>& paths);
// Labels and variable binding before a direct-mode line runs.
void PrepareDirectLine();
// The full reset of the error path (stacks, run state, files, StopPoint).
void FullReset();
void RestrictOutputToScreen();
// Start-up: registers every statement and function, sets every hook slot of
// the lower layers, clears the variables.
void InitSubsystems();
// Every hook slot of the lower layers and whether it is set; all are after
// InitSubsystems.
struct HookSlot {
  const char* name;  // as written in code, e.g. "exec::run_file"
  bool set;
};
std::vector<HookSlot> HookSlots();

}  // namespace kx::services
