#include "platform/console_stream.h"

#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/sjis.h"

namespace kx::platform {

namespace {
Console* g_console = nullptr;

// Output that cannot be delivered ends the session: going on would report
// success for a run whose results were lost.
[[noreturn]] void OutputFailed(int err) {
  std::fprintf(stderr, "kalrix: standard output is lost: %s\n", std::strerror(err));
  std::exit(1);
}

// Writes all of `s`. A signal (SIGINT) may interrupt the write at any point;
// the rest is written again. SIGPIPE is held back while writing, so that a
// reader that went away is a failed write (EPIPE), not a silent kill.
void WriteAll(std::FILE* f, std::string_view s) {
  if (s.empty()) return;
  const int fd = fileno(f);
  sigset_t pipe_set, old;
  sigemptyset(&pipe_set);
  sigaddset(&pipe_set, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe_set, &old);
  size_t done = 0;
  while (done < s.size()) {
    const ssize_t n = ::write(fd, s.data() + done, s.size() - done);
    if (n > 0) {
      done += size_t(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd p{fd, POLLOUT, 0};
      ::poll(&p, 1, -1);
    } else {
      OutputFailed(n < 0 ? errno : ENOSPC);
    }
  }
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

class NullConsole : public Console {
 public:
  void Emit(std::string_view) override {}
  std::optional<std::string> ReadLine() override { return std::nullopt; }
  int ReadKey() override { return -1; }
  void Flush() override {}
};
}  // namespace

Console& CurrentConsole() {
  static NullConsole null_console;
  return g_console ? *g_console : null_console;
}
void SetConsole(Console* c) { g_console = c; }

StreamConsole::StreamConsole(std::FILE* in, std::FILE* out, bool sjis_io, bool echo)
    : in_(in), out_(out), sjis_io_(sjis_io), echo_(echo) {}

void StreamConsole::Emit(std::string_view s) {
  pending_.append(s);
  if (pending_.size() < (1u << 16)) return;
  // Keep a trailing lead byte back so that its character is converted whole.
  size_t i = 0;
  while (i < pending_.size()) i += sjis::IsLead(uint8_t(pending_[i])) ? 2 : 1;
  std::string rest;
  if (i > pending_.size()) {
    rest = pending_.substr(pending_.size() - 1);
    pending_.pop_back();
  }
  Flush();
  pending_ = std::move(rest);
}

void StreamConsole::Flush() {
  if (pending_.empty()) return;
  std::string out = sjis_io_ ? pending_ : sjis::ToUtf8(pending_);
  pending_.clear();
  // Straight to the descriptor: stdio drops what a failed or interrupted write held.
  std::fflush(out_);
  WriteAll(out_, out);
}

std::string StreamConsole::Decode(std::string_view raw) const {
  return sjis_io_ ? sjis::FromSjis(raw) : sjis::FromUtf8(raw);
}

std::optional<std::string> StreamConsole::ReadLine() {
  Flush();
  std::string raw;
  int ch;
  bool any = false;
  errno = 0;
  // Bytes past the cap are read and dropped: such a line is refused as too
  // long anyway, and memory stays bounded whatever the input.
  constexpr size_t kCap = 1u << 16;
  while ((ch = std::fgetc(in_)) != EOF) {
    any = true;
    if (ch == '\n') break;
    if (raw.size() < kCap) raw += char(ch);
  }
  if (ch == EOF && std::ferror(in_) && errno == EINTR) {
    // Ctrl-C (SIGINT) while a line is awaited cancels the entry.
    std::clearerr(in_);
    return std::string("\x03");
  }
  if (!any) return std::nullopt;
  if (!raw.empty() && raw.back() == '\r') raw.pop_back();
  if (echo_) WriteAll(out_, raw + "\n");
  return Decode(raw);
}

int StreamConsole::ReadKey() {
  Flush();
  errno = 0;
  int ch = std::fgetc(in_);
  if (ch == EOF && std::ferror(in_) && errno == EINTR) {
    std::clearerr(in_);
    return 3;
  }
  if (ch == EOF) return -1;
  std::string raw(1, char(ch));
  // A multi-byte character is one key; its Shift-JIS lead byte is returned.
  // Only bytes that can continue it are taken, so that a bad byte does not
  // swallow the keys behind it.
  auto take = [&](bool (*continues)(int)) {
    int c2 = std::fgetc(in_);
    if (c2 == EOF) return false;
    if (!continues(c2)) {
      std::ungetc(c2, in_);
      return false;
    }
    raw += char(c2);
    return true;
  };
  if (sjis_io_) {
    if (sjis::IsLead(uint8_t(ch))) take([](int c) { return c >= 0x40 && c <= 0xFC && c != 0x7F; });
  } else if (ch >= 0xC2 && ch <= 0xF4) {
    int need = (ch >= 0xF0) ? 3 : (ch >= 0xE0) ? 2 : 1;
    for (int i = 0; i < need && take([](int c) { return (c & 0xC0) == 0x80; }); ++i) {
    }
  }
  int next = std::fgetc(in_);  // a line end right behind the key belongs to it
  if (next == '\r') next = std::fgetc(in_);
  if (next != '\n' && next != EOF) std::ungetc(next, in_);
  std::string key = Decode(raw);
  return key.empty() ? -1 : uint8_t(key[0]);
}

}  // namespace kx::platform
