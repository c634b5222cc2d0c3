/*
 * Wraps the POSIX calls behind the environment list, the monotonic clock, the interruptible wait,
 * the child shell and the one-key pause. Wait takes its deadline from MonotonicMillis, so setting
 * the wall clock neither stretches nor cuts it. RunShell changes signal dispositions and
 * WaitForKeyOnTerminal changes terminal modes; both put the saved state back before they return.
 */
#include "platform/system.h"

#include <fcntl.h>
#include <signal.h>
#include <poll.h>
#include <spawn.h>
#include <termios.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cstdlib>
#include <cstring>

extern char** environ;

namespace kx::platform {

std::vector<std::string> Environment() {
  std::vector<std::string> out;
  // A null environ, as after clearenv(), gives an empty list.
  for (char** e = environ; e && *e; ++e) out.emplace_back(*e);
  return out;
}

uint64_t MonotonicMillis() {
  timespec ts;
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  return uint64_t(ts.tv_sec) * 1000 + uint64_t(ts.tv_nsec) / 1000000;
}

void Wait(uint64_t ms, bool (*stop)()) {
  const uint64_t end = MonotonicMillis() + ms;
  for (;;) {
    if (stop && stop()) return;
    const uint64_t now = MonotonicMillis();
    if (now >= end) return;
    // Sleeping in slices keeps `stop` responsive: 120 ms becomes about 50, 50 and 20.
    const uint64_t step = std::min<uint64_t>(end - now, 50);
    timespec ts{time_t(step / 1000), long(step % 1000) * 1000000};
    ::nanosleep(&ts, nullptr);  // EINTR: the loop looks at `stop` again
  }
}

int RunShell(const std::string& command, bool detach_input) {
  const char* shell = std::getenv("SHELL");
  if (!shell || !*shell) shell = "/bin/sh";
  // The command goes to the shell as one argument, exactly as typed.
  std::vector<char*> argv{const_cast<char*>(shell)};
  if (!command.empty()) {
    argv.push_back(const_cast<char*>("-c"));
    argv.push_back(const_cast<char*>(command.c_str()));
  }
  argv.push_back(nullptr);

  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  if (detach_input) posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawnattr_t at;
  posix_spawnattr_init(&at);
  // Ignored signals stay ignored across exec, so without these defaults the child would inherit
  // the SIG_IGN set below and Ctrl-C could not end it.
  sigset_t def, none;
  sigemptyset(&def);
  sigaddset(&def, SIGINT);
  sigaddset(&def, SIGQUIT);
  sigaddset(&def, SIGPIPE);
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&at, &def);
  posix_spawnattr_setsigmask(&at, &none);
  posix_spawnattr_setflags(&at, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

  // Ignored before the spawn, so a Ctrl-C just after the child starts cannot hit the interpreter.
  struct sigaction ign {}, old_int {}, old_quit {};
  ign.sa_handler = SIG_IGN;
  sigemptyset(&ign.sa_mask);
  ::sigaction(SIGINT, &ign, &old_int);
  ::sigaction(SIGQUIT, &ign, &old_quit);
  pid_t pid;
  int rc = ::posix_spawnp(&pid, shell, &fa, &at, argv.data(), environ);
  int status = -1;
  if (rc == 0) {
    int ws;
    while (::waitpid(pid, &ws, 0) < 0 && errno == EINTR) {
    }
    // Follows the shell convention: exit code 3 gives 3, death by SIGINT (2) gives 130.
    status = WIFEXITED(ws) ? WEXITSTATUS(ws) : 128 + (WIFSIGNALED(ws) ? WTERMSIG(ws) : 0);
  }
  ::sigaction(SIGINT, &old_int, nullptr);
  ::sigaction(SIGQUIT, &old_quit, nullptr);
  posix_spawnattr_destroy(&at);
  posix_spawn_file_actions_destroy(&fa);
  return status;
}

void WaitForKeyOnTerminal(const char* prompt) {
  if (!::isatty(0)) return;
  const size_t n = std::strlen(prompt);
  if (::write(1, prompt, n) < 0) return;
  termios old, raw;
  if (::tcgetattr(0, &old) != 0) return;
  raw = old;
  // Without ICANON a key arrives without Enter; VMIN 1 with VTIME 0 blocks until one byte is
  // there.
  raw.c_lflag &= tcflag_t(~(ICANON | ECHO));
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  ::tcsetattr(0, TCSANOW, &raw);
  char c;
  while (::read(0, &c, 1) < 0 && errno == EINTR) {
  }
  ::tcsetattr(0, TCSANOW, &old);
}

}  // namespace kx::platform
