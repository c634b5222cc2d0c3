// Environment, clocks, waiting and running the user's shell.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kx::platform {

// The process environment as "NAME=value" entries, in order.
std::vector<std::string> Environment();

// Milliseconds of the monotonic clock (never goes back; unrelated to the date).
uint64_t MonotonicMillis();

// Waits `ms` milliseconds or until `stop` returns true (checked at least every
// 50 ms and after a signal interrupted the wait).
void Wait(uint64_t ms, bool (*stop)());

// Runs `command` through the user's shell ($SHELL -c, /bin/sh without SHELL),
// or the shell itself interactively when `command` is empty. The caller has
// handed the terminal over. With `detach_input` the child reads /dev/null
// instead of our standard input (whose remaining lines belong to us). SIGINT
// reaches the child only; the interpreter ignores it while it waits. Returns
// the child's exit status, or -1 when it could not be started.
int RunShell(const std::string& command, bool detach_input);

// On the terminal lent out: writes `prompt` (UTF-8) and waits for one key, so
// that what a command printed can be read before the screen comes back.
void WaitForKeyOnTerminal(const char* prompt);

}  // namespace kx::platform
