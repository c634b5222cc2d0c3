// The command loop: the idle state every activity returns to.
#pragma once
#include <cstdint>
#include <string>

namespace kx::shell {

// Runs until the input ends or `system`; returns the exit status.
int CommandLoop(const std::string& first_line);

// The error path for message index m (never returns to the raiser; called by
// the loop's handler). Returns true when execution continues at the program's
// `on error goto` target (PP is set), false when the loop is re-entered silently.
bool ErrorPath(int m);
// The light group: message m raised while a direct-mode line executes, which
// keeps a stopped program, its stacks and files.
bool LightError(int m);

// Prompt entry: new line if needed and "OK " (nothing with -q).
void PrintPrompt();

// The command loop run on top of an evaluation stopped by a break inside a
// `fn` routine; returns when `cont` resumes it.
void StoppedCommandLoop();

// Set by a command that wrote the start of a line for the user to finish
// (`rename` after the FileSelector): the next line read at the prompt is taken
// together with what stands on the screen row in front of it, as in `auto`.
}  // namespace kx::shell
