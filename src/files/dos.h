// The statements and functions that reach the operating system: directory
// listing and change, kill/set/rename/exist(, doscmd, system, the clock,
// getenv(, pause, beep, key, school, version, help, inkey, input$(.
#pragma once
#include <cstdint>
#include <string>

namespace kx::files {

void RegisterDosServices();  // start-up: the `clr time` hook

// Statement handlers.
void DirStatement();
void LdirStatement();
void KillStatement();
void SetStatement();
void RenameStatement();
void DoscmdStatement();
void SystemStatement();
void PauseStatement();
void BeepStatement();
void KeyStatement();
void SchoolStatement();
void HelpStatement();
// Function handlers.
void DirValue();
void ExistFunction();
void GetenvFunction();
void DateValue();
void TimeValue();
void Time1000Value();
void VersionValue();
void InkeyValue();
void InputKeysFunction();  // input$(

// `system`: the exit steps, then the exit status (0 on a terminal; the batch
// rule in stream mode).
[[noreturn]] void LeaveInterpreter();

// Set by `rename` without a new name: the command loop completes the line it
// left on the screen ("rename "old" to ") instead of reading a fresh one.
inline bool complete_screen_line = false;

// The text of `date` and `time` for given clock readings (exposed for tests).
std::string DateText(int year, int month, int day, int hour, int minute, int second);
std::string ElapsedText(uint64_t elapsed_ms);
// What `time` counts from: kept in memory images so the frozen period is left out.
uint64_t ElapsedMillis();
void SetElapsedMillis(uint64_t ms);

}  // namespace kx::files
