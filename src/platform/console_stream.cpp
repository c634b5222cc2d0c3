#include "platform/console_stream.h"

#include <cerrno>

#include "platform/sjis.h"

namespace kx::platform {

namespace {
Console* g_console = nullptr;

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
  const bool line_end = !marker_.empty() && s.find('\n') != std::string_view::npos;
  if (pending_.size() < (1u << 16) && !line_end) return;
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
  if (!pending_.empty()) {
    std::string out = sjis_io_ ? pending_ : sjis::ToUtf8(pending_);
    std::fwrite(out.data(), 1, out.size(), out_);
    pending_.clear();
  }
  std::fflush(out_);
}

std::string StreamConsole::Decode(std::string_view raw) const {
  return sjis_io_ ? std::string(raw) : sjis::FromUtf8(raw);
}

// The marker, then the kind: none at the prompt ('*' when a picture was
// written), '?' for another line entry, '!' for a key. It stands behind the text of the current output line (the
// prompt of `input`), which it ends.
void StreamConsole::Mark(char kind) {
  if (marker_.empty() || (kind == 0 && prompt_marked_)) return;
  if (kind == 0 && prompt_hook_ && prompt_hook_()) kind = '*';
  pending_ += marker_;
  if (kind) pending_ += kind;
  pending_ += '\n';
  prompt_marked_ = kind == 0 || kind == '*';
}

void StreamConsole::ErrorMessageFollows(unsigned line) {
  if (marker_.empty()) return;
  pending_ += marker_ + "#" + std::to_string(line) + "\n";
}

std::optional<std::string> StreamConsole::ReadCommandLine() {
  Mark(0);
  return ReadInputLine();
}

std::optional<std::string> StreamConsole::ReadLine() {
  Mark('?');
  return ReadInputLine();
}

std::optional<std::string> StreamConsole::ReadInputLine() {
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
  prompt_marked_ = false;
  if (!raw.empty() && raw.back() == '\r') raw.pop_back();
  if (echo_) {
    std::fwrite(raw.data(), 1, raw.size(), out_);
    std::fputc('\n', out_);
  }
  return Decode(raw);
}

int StreamConsole::ReadKey() {
  Mark('!');
  Flush();
  errno = 0;
  int ch = std::fgetc(in_);
  if (ch == EOF && std::ferror(in_) && errno == EINTR) {
    std::clearerr(in_);
    return 3;
  }
  if (ch == EOF) return -1;
  std::string raw(1, char(ch));
  // A multi-byte UTF-8 character is one key; its Shift-JIS lead byte is returned.
  if (!sjis_io_ && (ch & 0xC0) == 0xC0) {
    int need = (ch >= 0xF0) ? 3 : (ch >= 0xE0) ? 2 : 1;
    for (int i = 0; i < need; ++i) {
      int c2 = std::fgetc(in_);
      if (c2 == EOF) break;
      raw += char(c2);
    }
  }
  int next = std::fgetc(in_);  // a line end right behind the key belongs to it
  if (next == '\r') next = std::fgetc(in_);
  if (next != '\n' && next != EOF) std::ungetc(next, in_);
  std::string key = Decode(raw);
  return key.empty() ? -1 : uint8_t(key[0]);
}

}  // namespace kx::platform
