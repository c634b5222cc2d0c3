#include "platform/terminal.h"

#if KX_HAVE_CURSES

#include <langinfo.h>
#include <poll.h>
#include <pthread.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <clocale>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <deque>
#include <exception>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/sjis.h"
#include "platform/video.h"

#define NCURSES_NOMACROS 1  // keeps std::move and friends usable
#ifndef NCURSES_WIDECHAR
#define NCURSES_WIDECHAR 1
#endif
#include <curses.h>

namespace kx::platform {
namespace {

// Editor codes of the extended keys (the DOS scan-code table).
constexpr int kUp = 0x05, kDown = 0x18, kLeft = 0x13, kRight = 0x04, kCtrlLeft = 0x01,
              kCtrlRight = 0x06, kInsert = 0x16, kDelete = 0x07, kHome = 0x11,
              kCtrlHome = 0x0C, kPageUp = 0x12, kPageDown = 0x03, kBackspace = 0x08,
              kEnter = 0x0D, kEnd = 0x06;

// Curses codes given to escape sequences the terminal description may lack.
constexpr int kSeqCtrlLeft = KEY_MAX + 1, kSeqCtrlRight = KEY_MAX + 2, kSeqCtrlHome = KEY_MAX + 3;

// For the fatal-signal and exit paths: the terminal as the shell left it.
struct termios g_shell_mode;
const char* g_leave_ca = nullptr;      // rmcup
const char* g_cursor_normal = nullptr; // cnorm
std::atomic<bool> g_curses_active{false};
TerminalConsole::Impl* g_active = nullptr;

void WriteAll(const char* s) {
  if (!s) return;
  size_t n = std::strlen(s);
  while (n > 0) {
    ssize_t w = ::write(1, s, n);
    if (w <= 0) return;
    s += w;
    n -= size_t(w);
  }
}

// A crash must not leave the terminal raw and on the alternate screen.
void OnFatalSignal(int sig) {
  if (g_curses_active.load()) {
    ::tcsetattr(0, TCSANOW, &g_shell_mode);
    WriteAll(g_cursor_normal);
    WriteAll(g_leave_ca);
  }
  std::signal(sig, SIG_DFL);
  std::raise(sig);
}

const char* CapString(const char* name) {
  char* s = tigetstr(name);
  return (s && s != reinterpret_cast<char*>(-1)) ? s : nullptr;
}

}  // namespace

struct TerminalConsole::Impl {
  TerminalView view;
  SCREEN* screen = nullptr;
  struct termios exec_mode, input_mode;
  std::map<int, int> extra_keys;  // curses code -> editor code
  std::deque<int> pending;        // bytes of one key still to deliver

  // The copy of the view taken at every change (interpreter thread).
  std::mutex snap_m;
  std::condition_variable snap_cv;
  std::vector<uint8_t> snap;
  int snap_x = 0, snap_y = 0;
  bool snap_insert = false, snap_cursor = false;
  uint64_t gen = 0;
  bool drawer_waiting = false, stop = false;

  // Curses is driven by one thread at a time.
  std::mutex curses_m;
  std::vector<uint8_t> paint;
  std::atomic<uint64_t> drawn_gen{~uint64_t(0)};
  int shown_cursor = -1;
  bool pair_ready[64] = {};
  std::thread drawer;

  void Snapshot() {
    std::lock_guard<std::mutex> lk(snap_m);
    std::memcpy(snap.data(), view.cells, snap.size());
    snap_x = *view.cursor_x;
    snap_y = *view.cursor_y;
    snap_insert = view.insert_mode && *view.insert_mode;
    ++gen;
    if (drawer_waiting) snap_cv.notify_one();
  }

  void SetCursorShown(bool on) {
    {
      std::lock_guard<std::mutex> lk(snap_m);
      snap_cursor = on;
    }
    Snapshot();
  }

  void DrawerLoop() {
    std::unique_lock<std::mutex> lk(snap_m);
    while (!stop) {
      if (drawn_gen.load() == gen) {
        drawer_waiting = true;
        snap_cv.wait(lk);
        drawer_waiting = false;
        continue;
      }
      lk.unlock();
      DrawLatest(false);
      lk.lock();
      // At most one frame per 16 ms; later changes are drawn after the pause.
      snap_cv.wait_for(lk, std::chrono::milliseconds(16), [&] { return stop; });
    }
  }

  void DrawLatest(bool force) {
    std::lock_guard<std::mutex> cl(curses_m);
    if (!screen) return;
    int x, y;
    bool insert, cursor;
    uint64_t g;
    {
      std::lock_guard<std::mutex> lk(snap_m);
      if (!force && gen == drawn_gen) return;
      paint = snap;
      x = snap_x;
      y = snap_y;
      insert = snap_insert;
      cursor = snap_cursor;
      g = gen;
    }
    Paint(x, y, insert, cursor);
    drawn_gen = g;
  }

  // DOS text attribute (foreground low nibble, background high) to curses.
  void Attribute(uint8_t a, attr_t& at, short& pair) {
    static const short kColour[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                     COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};
    const int fg = a & 7, bg = (a >> 4) & 7;
    at = (a & 8) ? A_BOLD : A_NORMAL;
    pair = 0;
    if (bg == 0 && (fg == 7 || fg == 0)) return;  // the terminal's own colours
    if (bg == 7 && fg == 0) {
      at |= A_REVERSE;
      return;
    }
    const int p = bg * 8 + fg;
    if (!has_colors() || p >= COLOR_PAIRS) {
      if (bg != 0) at |= A_REVERSE;
      return;
    }
    if (!pair_ready[p]) {
      init_pair(short(p), kColour[fg], bg == 0 ? short(-1) : kColour[bg]);
      pair_ready[p] = true;
    }
    pair = short(p);
  }

  void Put(int r, int c, wchar_t w, attr_t at, short pair) {
    wchar_t s[2] = {w, 0};
    cchar_t cc;
    setcchar(&cc, s, at, pair, nullptr);
    mvwadd_wch(stdscr, r, c, &cc);
  }

  void Paint(int cx, int cy, bool insert, bool cursor) {
    const int rows = std::min(view.rows, LINES), cols = std::min(view.cols, COLS);
    // A terminal shorter than the screen shows the rows around the cursor.
    const int first = std::clamp(cy - rows + 1, 0, view.rows - rows);
    for (int r = 0; r < rows; ++r) {
      const uint8_t* row = paint.data() + size_t((first + r) * view.cols) * 2;
      for (int c = 0; c < cols;) {
        const uint8_t ch = row[c * 2];
        attr_t at;
        short pair;
        Attribute(row[c * 2 + 1], at, pair);
        if (sjis::IsLead(ch) && c + 1 < view.cols) {
          const uint32_t cp = sjis::DecodePair(ch, row[c * 2 + 2]);
          const int width = cp ? ::wcwidth(wchar_t(cp)) : -1;
          if (width == 2 && c + 1 < cols) {
            Put(r, c, wchar_t(cp), at, pair);
          } else {
            Put(r, c, width == 1 ? wchar_t(cp) : L'?', at, pair);
            if (c + 1 < cols) Put(r, c + 1, L' ', at, pair);
          }
          c += 2;
          continue;
        }
        wchar_t w = L' ';
        if (ch > 0x20 && ch < 0x7F) w = wchar_t(ch);
        else if (ch >= 0xA1 && ch <= 0xDF) w = wchar_t(0xFF61 + (ch - 0xA1));  // half-width kana
        Put(r, c, w, at, pair);
        ++c;
      }
      if (cols < COLS) {
        wmove(stdscr, r, cols);
        wclrtoeol(stdscr);
      }
    }
    if (rows < LINES) {
      wmove(stdscr, rows, 0);
      wclrtobot(stdscr);
    }
    const int shape = cursor ? (insert ? 2 : 1) : 0;
    if (shape != shown_cursor) {
      curs_set(shape);
      shown_cursor = shape;
    }
    wmove(stdscr, std::clamp(cy - first, 0, std::max(rows - 1, 0)), std::clamp(cx, 0, std::max(cols - 1, 0)));
    wnoutrefresh(stdscr);
    doupdate();
  }

  // One key from curses without waiting (the escape-sequence delay aside):
  // true when something was read into `pending`.
  bool Poll() {
    std::lock_guard<std::mutex> cl(curses_m);
    wint_t wch;
    wtimeout(stdscr, 0);
    const int rc = wget_wch(stdscr, &wch);
    if (rc == ERR) return false;
    if (rc == KEY_CODE_YES) {
      MapKey(int(wch));
    } else {
      MapChar(uint32_t(wch));
    }
    return true;
  }

  void MapKey(int k) {
    int code = -1;
    switch (k) {
      case KEY_UP: code = kUp; break;
      case KEY_DOWN: code = kDown; break;
      case KEY_LEFT: code = kLeft; break;
      case KEY_RIGHT: code = kRight; break;
      case KEY_HOME: code = kHome; break;
      case KEY_END: code = kEnd; break;
      case KEY_IC: code = kInsert; break;
      case KEY_DC: code = kDelete; break;
      case KEY_PPAGE: code = kPageUp; break;
      case KEY_NPAGE: code = kPageDown; break;
      case KEY_BACKSPACE: code = kBackspace; break;
      case KEY_ENTER: code = kEnter; break;
      case KEY_RESIZE:
        clearok(curscr, TRUE);
        drawn_gen = ~uint64_t(0);  // drawn again before the next wait
        return;
      default:
        if (k >= KEY_F(1) && k <= KEY_F(10)) {
          code = kTerminalF1 + (k - KEY_F(1));
        } else if (auto it = extra_keys.find(k); it != extra_keys.end()) {
          code = it->second;
        }
    }
    if (code >= 0) pending.push_back(code);
  }

  void MapChar(uint32_t cp) {
    if (cp < 0x80) {
      if (cp == 0) return;                       // no action
      if (cp == 0x7F) cp = kBackspace;           // the Backspace key of most terminals
      if (cp == '\n') cp = kEnter;               // pasted line ends
      pending.push_back(int(cp));
      return;
    }
    for (char b : sjis::EncodeCodePoint(cp)) pending.push_back(uint8_t(b));
  }

  void DefineKeys() {
    static const struct {
      const char* seq;
      int code;
    } kSeqs[] = {
        {"\033[1;5D", kSeqCtrlLeft}, {"\033[1;5C", kSeqCtrlRight}, {"\033[1;5H", kSeqCtrlHome},
        {"\033[5D", kSeqCtrlLeft},   {"\033[5C", kSeqCtrlRight},   {"\033Od", kSeqCtrlLeft},
        {"\033Oc", kSeqCtrlRight},   {"\033[7^", kSeqCtrlHome},    {"\033[A", KEY_UP},
        {"\033[B", KEY_DOWN},        {"\033[C", KEY_RIGHT},        {"\033[D", KEY_LEFT},
        {"\033OA", KEY_UP},          {"\033OB", KEY_DOWN},         {"\033OC", KEY_RIGHT},
        {"\033OD", KEY_LEFT},        {"\033[H", KEY_HOME},         {"\033OH", KEY_HOME},
        {"\033[1~", KEY_HOME},       {"\033[7~", KEY_HOME},        {"\033[F", KEY_END},
        {"\033OF", KEY_END},         {"\033[4~", KEY_END},         {"\033[8~", KEY_END},
        {"\033[2~", KEY_IC},         {"\033[3~", KEY_DC},          {"\033[5~", KEY_PPAGE},
        {"\033[6~", KEY_NPAGE},      {"\033OP", KEY_F(1)},         {"\033OQ", KEY_F(2)},
        {"\033OR", KEY_F(3)},        {"\033OS", KEY_F(4)},         {"\033[11~", KEY_F(1)},
        {"\033[12~", KEY_F(2)},      {"\033[13~", KEY_F(3)},       {"\033[14~", KEY_F(4)},
        {"\033[15~", KEY_F(5)},      {"\033[17~", KEY_F(6)},       {"\033[18~", KEY_F(7)},
        {"\033[19~", KEY_F(8)},      {"\033[20~", KEY_F(9)},       {"\033[21~", KEY_F(10)},
        {"\033[[A", KEY_F(1)},       {"\033[[B", KEY_F(2)},        {"\033[[C", KEY_F(3)},
        {"\033[[D", KEY_F(4)},       {"\033[[E", KEY_F(5)},
    };
    for (const auto& s : kSeqs)
      if (key_defined(s.seq) == 0) define_key(s.seq, s.code);
    extra_keys[kSeqCtrlLeft] = kCtrlLeft;
    extra_keys[kSeqCtrlRight] = kCtrlRight;
    extra_keys[kSeqCtrlHome] = kCtrlHome;
    // Terminal descriptions name the control-modified keys as extended capabilities.
    static const struct {
      const char* name;
      int code;
    } kNamed[] = {{"kLFT5", kCtrlLeft}, {"kRIT5", kCtrlRight}, {"kHOM5", kCtrlHome}};
    for (const auto& n : kNamed)
      if (const char* s = CapString(n.name))
        if (int k = key_defined(s); k > 0) extra_keys[k] = n.code;
  }

  // Leaves curses; the last screen stays readable in the terminal, as it would
  // on the console the program left.
  void Shutdown() {
    if (!screen) return;
    {
      std::lock_guard<std::mutex> lk(snap_m);
      stop = true;
    }
    snap_cv.notify_all();
    if (drawer.joinable()) drawer.join();
    {
      std::lock_guard<std::mutex> cl(curses_m);
      ::tcsetattr(0, TCSANOW, &exec_mode);
      curs_set(1);
      endwin();
      g_curses_active = false;
      delscreen(screen);
      screen = nullptr;
    }
    std::fflush(stdout);
    WriteAll(LastScreenText().c_str());
    if (g_active == this) g_active = nullptr;
  }

  // The rows of the last snapshot up to the cursor row, blank rows at the top
  // dropped, as UTF-8.
  std::string LastScreenText() {
    std::lock_guard<std::mutex> lk(snap_m);
    std::string out;
    int first = -1;
    const int last = std::min(snap_y + (snap_x > 0 ? 1 : 0), view.rows - 1);
    for (int r = 0; r < last; ++r) {
      std::string line;
      for (int c = 0; c < view.cols; ++c) {
        const uint8_t ch = snap[size_t(r * view.cols + c) * 2];
        if (ch == 0xFF) continue;
        line += char(ch >= 0x20 ? ch : ' ');
      }
      while (!line.empty() && line.back() == ' ') line.pop_back();
      if (first < 0 && line.empty()) continue;
      first = r;
      out += sjis::ToUtf8(line);
      out += '\n';
    }
    return out;
  }
};

namespace {

void RestoreAtExit() {
  if (g_active) g_active->Shutdown();
}

std::terminate_handler g_previous_terminate = nullptr;
void RestoreAndTerminate() {
  if (g_active) g_active->Shutdown();
  if (g_previous_terminate) g_previous_terminate();
  std::abort();
}

}  // namespace

std::unique_ptr<TerminalConsole> TerminalConsole::Open(const TerminalView& view) {
  if (g_active || !::isatty(0) || !::isatty(1) || !view.cells) return nullptr;
  const char* term = std::getenv("TERM");
  if (!term || !*term || std::strcmp(term, "dumb") == 0) return nullptr;
  // Only the character type follows the locale: number formatting stays "C".
  std::setlocale(LC_CTYPE, "");
  if (std::strcmp(nl_langinfo(CODESET), "UTF-8") != 0) std::setlocale(LC_CTYPE, "C.UTF-8");
  if (::tcgetattr(0, &g_shell_mode) != 0) return nullptr;
  SCREEN* s = newterm(term, stdout, stdin);
  if (!s) return nullptr;
  set_term(s);
  g_curses_active = true;
  auto impl = std::make_unique<Impl>();
  impl->view = view;
  impl->screen = s;
  nonl();
  cbreak();
  noecho();
  keypad(stdscr, TRUE);
  intrflush(stdscr, FALSE);
  meta(stdscr, TRUE);
  set_escdelay(25);
  curs_set(0);
  impl->shown_cursor = 0;
  if (has_colors()) {
    start_color();
    use_default_colors();
  }
  impl->DefineKeys();
  g_leave_ca = CapString("rmcup");
  g_cursor_normal = CapString("cnorm");
  // Executing: cbreak with signals, so Ctrl-C is SIGINT. Waiting for a key:
  // raw, so Ctrl-C, Ctrl-S and Ctrl-Q are keys.
  // Ctrl-S pauses the output of a running program and any key resumes it.
  ::tcgetattr(0, &impl->exec_mode);
  impl->exec_mode.c_iflag |= IXON | IXANY;
  ::tcsetattr(0, TCSANOW, &impl->exec_mode);
  impl->input_mode = impl->exec_mode;
  impl->input_mode.c_lflag &= tcflag_t(~(ISIG | IEXTEN));
  impl->input_mode.c_iflag &= tcflag_t(~(IXON | IXOFF));
  impl->snap.assign(size_t(view.rows * view.cols) * 2, 0);
  impl->paint = impl->snap;
  impl->Snapshot();

  // The drawer takes no signals: SIGINT and SIGWINCH go to the interpreter thread.
  sigset_t all, old;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, &old);
  Impl* raw = impl.get();
  impl->drawer = std::thread([raw] { raw->DrawerLoop(); });
  pthread_sigmask(SIG_SETMASK, &old, nullptr);

  g_active = raw;
  static bool hooks_installed = false;
  if (!hooks_installed) {
    hooks_installed = true;
    std::atexit(RestoreAtExit);
    g_previous_terminate = std::set_terminate(RestoreAndTerminate);
    for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGQUIT}) std::signal(sig, OnFatalSignal);
  }
  return std::unique_ptr<TerminalConsole>(new TerminalConsole(std::move(impl)));
}

TerminalConsole::TerminalConsole(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

TerminalConsole::~TerminalConsole() { impl_->Shutdown(); }

int TerminalConsole::NextKey() {
  Impl& i = *impl_;
  int idle = 0;
  for (;;) {
    if (!i.pending.empty()) {
      const int k = i.pending.front();
      i.pending.pop_front();
      return k;
    }
    if (i.Poll()) continue;
    if (const int k = video::TakeKey(); k >= 0) return k;  // typed into the graphics window
    i.DrawLatest(false);
    pollfd p{0, POLLIN, 0};
    const int n = ::poll(&p, 1, video::Visible() ? 16 : -1);
    if (n == 0) {
      video::Idle();
      continue;
    }
    if (n < 0) {
      if (errno == EINTR) continue;  // SIGWINCH: the next read reports the resize
      return -1;
    }
    if ((p.revents & (POLLERR | POLLNVAL)) || !(p.revents & POLLIN)) return -1;
    // Readable but nothing comes: the terminal has gone (end of file).
    if (i.Poll()) idle = 0;
    else if (++idle > 100) return -1;
  }
}

namespace {
// Raw mode and a visible cursor while a line or a key is awaited. Waits nest
// (the help key pages a topic while a line is being edited): only the
// outermost one switches the modes.
class Waiting {
 public:
  explicit Waiting(TerminalConsole::Impl& i) : i_(i) {
    if (depth_++) return;
    {
      std::lock_guard<std::mutex> cl(i_.curses_m);
      ::tcsetattr(0, TCSANOW, &i_.input_mode);
    }
    i_.SetCursorShown(true);
  }
  ~Waiting() {
    if (--depth_) return;
    {
      std::lock_guard<std::mutex> cl(i_.curses_m);
      ::tcsetattr(0, TCSANOW, &i_.exec_mode);
    }
    i_.SetCursorShown(false);
  }

 private:
  TerminalConsole::Impl& i_;
  static inline int depth_ = 0;
};
}  // namespace

void TerminalConsole::Emit(std::string_view) {}  // the cells say it all

std::optional<std::string> TerminalConsole::ReadLine() {
  have_captured_ = false;
  if (!line_reader) return std::nullopt;
  Waiting w(*impl_);
  std::string whole;
  std::optional<std::string> r = line_reader(&whole);
  if (r && *r != "\x03") {
    captured_ = std::move(whole);
    have_captured_ = true;
  }
  return r;
}

int TerminalConsole::ReadKey() {
  Waiting w(*impl_);
  return key_reader ? key_reader() : NextKey();
}

void TerminalConsole::Flush() { impl_->DrawLatest(false); }

void TerminalConsole::ScreenChanged() { impl_->Snapshot(); }

const std::string* TerminalConsole::CapturedLine() const {
  return have_captured_ ? &captured_ : nullptr;
}

// The drawer finds no screen while the terminal is lent out and draws nothing.
namespace {
SCREEN* lent_ = nullptr;
}  // namespace

void TerminalConsole::HandOver() {
  Impl& i = *impl_;
  std::lock_guard<std::mutex> cl(i.curses_m);
  if (!i.screen) return;
  def_prog_mode();
  curs_set(1);
  endwin();
  ::tcsetattr(0, TCSANOW, &g_shell_mode);
  std::fflush(stdout);
  lent_ = i.screen;
  i.screen = nullptr;
}

void TerminalConsole::TakeBack() {
  Impl& i = *impl_;
  {
    std::lock_guard<std::mutex> cl(i.curses_m);
    if (!lent_) return;
    i.screen = lent_;
    lent_ = nullptr;
    reset_prog_mode();
    ::tcsetattr(0, TCSANOW, &i.exec_mode);
    clearok(curscr, TRUE);
    i.shown_cursor = -1;
  }
  i.DrawLatest(true);
}

void TerminalConsole::Bell() {
  Impl& i = *impl_;
  std::lock_guard<std::mutex> cl(i.curses_m);
  if (i.screen) beep();
}

int TerminalConsole::PollKey() {
  Impl& i = *impl_;
  while (i.pending.empty() && i.Poll()) {
  }
  if (i.pending.empty()) return -2;
  const int k = i.pending.front();
  i.pending.pop_front();
  return k;
}

}  // namespace kx::platform

#else  // no curses: the stream back end is the only one

#include <utility>

namespace kx::platform {

struct TerminalConsole::Impl {};

std::unique_ptr<TerminalConsole> TerminalConsole::Open(const TerminalView&) { return nullptr; }
TerminalConsole::TerminalConsole(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
TerminalConsole::~TerminalConsole() = default;
int TerminalConsole::NextKey() { return -1; }
void TerminalConsole::Emit(std::string_view) {}
std::optional<std::string> TerminalConsole::ReadLine() { return std::nullopt; }
int TerminalConsole::ReadKey() { return -1; }
void TerminalConsole::Flush() {}
void TerminalConsole::ScreenChanged() {}
const std::string* TerminalConsole::CapturedLine() const { return nullptr; }
void TerminalConsole::HandOver() {}
void TerminalConsole::TakeBack() {}
void TerminalConsole::Bell() {}
int TerminalConsole::PollKey() { return -2; }

}  // namespace kx::platform

#endif
