#include "platform/terminal.h"

#if KX_HAVE_CURSES

#include <langinfo.h>
#include <poll.h>
#include <pthread.h>
#include <sys/ioctl.h>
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
#include <ctime>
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

// Curses codes given to escape sequences the terminal description may lack,
// and to the brackets a terminal puts around pasted text.
constexpr int kSeqCtrlLeft = KEY_MAX + 1, kSeqCtrlRight = KEY_MAX + 2, kSeqCtrlHome = KEY_MAX + 3,
              kSeqPasteStart = KEY_MAX + 4, kSeqPasteEnd = KEY_MAX + 5;

// A code point for input that has no character (not valid UTF-8).
constexpr uint32_t kNoForm = 0xFFFFFFFF;

// Marks a typed-ahead code that came from an extended key, so that Left (0x13)
// and Page Down (0x03) are not taken for Ctrl-S and Ctrl-C.
constexpr int kExtended = 0x10000;

// Cursor shapes (DECSCUSR): the normal cursor an underline, insert mode a block.
constexpr int kShapeBlock = 1, kShapeUnderline = 3;

// For the fatal-signal and exit paths: the terminal as the shell left it.
struct termios g_shell_mode;
const char* g_leave_ca = nullptr;      // rmcup
const char* g_cursor_normal = nullptr; // cnorm
std::atomic<bool> g_curses_active{false};
TerminalConsole::Impl* g_active = nullptr;
std::atomic<int> g_resized{0};  // lock-free: set by the signal handler

void OnResize(int) { g_resized = 1; }

// A clock that costs no system call, for rate limits.
int64_t NowMs() {
  timespec t;
  ::clock_gettime(CLOCK_MONOTONIC_COARSE, &t);
  return int64_t(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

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
  std::deque<int> pending;        // keys read and not yet delivered (typed ahead)
  bool in_paste = false;          // between the brackets of pasted text
  bool paste_cr = false;          // the last pasted byte was a CR
  int64_t last_typeahead_poll = 0;
  int waiting_depth = 0;              // of nested key waits (class Waiting)
  const char* set_shape = nullptr;    // Ss (DECSCUSR), when the terminal has it
  const char* reset_shape = nullptr;  // Se
  const char* paste_off = nullptr;    // leaves bracketed paste mode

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
  bool pair_ready[130] = {};
  std::thread drawer;

  // Copies the rows the screen marked as changed (all of them now and then,
  // and when a key is awaited, for writes that bypass the marks).
  int snaps_since_full = 0;
  void Snapshot(bool full = false) {
    std::lock_guard<std::mutex> lk(snap_m);
    const size_t row_bytes = size_t(view.cols) * 2;
    int lo = 0, hi = view.rows - 1;
    if (view.dirty && !full && ++snaps_since_full < 4096) {
      lo = std::max(view.dirty[0], 0);
      hi = std::min(view.dirty[1], view.rows - 1);
    } else {
      snaps_since_full = 0;
    }
    if (lo <= hi) std::memcpy(snap.data() + lo * row_bytes, view.cells + lo * row_bytes, size_t(hi - lo + 1) * row_bytes);
    if (view.dirty) {
      view.dirty[0] = INT32_MAX;
      view.dirty[1] = -1;
    }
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
    Snapshot(true);
  }

  void DrawerLoop() {
    std::unique_lock<std::mutex> lk(snap_m);
    while (!stop) {
      if (g_resized) {
        lk.unlock();
        CheckResize();
        lk.lock();
      }
      if (drawn_gen.load() == gen) {
        drawer_waiting = true;
        // Resizes while a program runs are noticed here.
        snap_cv.wait_for(lk, std::chrono::milliseconds(100));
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

  // The terminal changed its size: curses follows, the geometry stays and the
  // next frame shows the part of the screen around the cursor.
  void CheckResize() {
    if (!g_resized) return;
    g_resized = 0;
    int cols, rows;
    std::lock_guard<std::mutex> cl(curses_m);
    if (!screen || !TerminalSize(&cols, &rows)) return;
    resizeterm(rows, cols);
    clearok(curscr, TRUE);
    drawn_gen = ~uint64_t(0);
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

  // DOS text attribute (foreground low nibble with its intensity bit,
  // background in bits 4-6) to curses. Intensity selects the bright colours
  // where the terminal has 16, else bold (dim for dark grey, the bright black).
  void Attribute(uint8_t a, attr_t& at, short& pair) {
    static const short kColour[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                     COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};
    int fg = a & 15;
    const int bg = (a >> 4) & 7;
    at = A_NORMAL;
    pair = 0;
    const bool colours = has_colors();
    const bool bright16 = colours && COLORS >= 16 && COLOR_PAIRS > 128;
    if (fg >= 8 && !bright16) {
      at |= fg == 8 ? A_DIM : A_BOLD;
      fg = fg == 8 ? 7 : fg - 8;
    }
    if (bg == 0 && fg == 7) return;  // the terminal's own colours
    if (bg == 7 && fg == 0) {
      at |= A_REVERSE;
      return;
    }
    const int p = bright16 ? 1 + bg * 16 + fg : bg * 8 + fg;
    if (!colours || p >= COLOR_PAIRS) {
      if (bg != 0) at |= A_REVERSE;
      return;
    }
    if (!pair_ready[p]) {
      const short f = fg >= 8 ? short(kColour[fg - 8] + 8) : kColour[fg];
      init_pair(short(p), f, bg == 0 ? short(-1) : kColour[bg]);
      pair_ready[p] = true;
    }
    pair = short(p);
  }

  // Text in the colour of its background (attribute 0 among them) is not seen.
  static bool Hidden(uint8_t a) { return (a & 15) == ((a >> 4) & 7); }

  void Put(int r, int c, wchar_t w, attr_t at, short pair) {
    wchar_t s[2] = {w, 0};
    cchar_t cc;
    setcchar(&cc, s, at, pair, nullptr);
    mvwadd_wch(stdscr, r, c, &cc);
  }

  void Paint(int cx, int cy, bool insert, bool cursor) {
    const int rows = std::min(view.rows, LINES), cols = std::min(view.cols, COLS);
    // A terminal smaller than the screen shows the part around the cursor.
    const int first = std::clamp(cy - rows + 1, 0, view.rows - rows);
    const int left = std::clamp(cx - cols + 1, 0, view.cols - cols);
    for (int r = 0; r < rows; ++r) {
      const uint8_t* row = paint.data() + size_t((first + r) * view.cols) * 2;
      for (int c = 0; c < view.cols && c - left < cols;) {
        const uint8_t ch = row[c * 2];
        const int sc = c - left;
        attr_t at;
        short pair;
        Attribute(row[c * 2 + 1], at, pair);
        const bool hidden = Hidden(row[c * 2 + 1]);
        if (sjis::IsLead(ch) && c + 1 < view.cols) {
          const uint32_t cp = sjis::DecodePair(ch, row[c * 2 + 2]);
          const int width = cp ? ::wcwidth(wchar_t(cp)) : -1;
          if (sc < 0) {
            if (sc == -1) Put(r, 0, L' ', at, pair);  // its second half at the left edge
          } else if (hidden) {
            Put(r, sc, L' ', at, pair);
            if (sc + 1 < cols) Put(r, sc + 1, L' ', at, pair);
          } else if (width == 2 && sc + 1 < cols) {
            Put(r, sc, wchar_t(cp), at, pair);
          } else {
            // half of a wide character cut by the right edge of the view: a blank
            Put(r, sc, width == 1 ? wchar_t(cp) : width == 2 ? L' ' : L'?', at, pair);
            if (sc + 1 < cols) Put(r, sc + 1, L' ', at, pair);
          }
          c += 2;
          continue;
        }
        if (sc >= 0) {
          wchar_t w = L' ';
          if (hidden) w = L' ';
          else if (ch > 0x20 && ch < 0x7F) w = wchar_t(ch);
          else if (ch >= 0xA1 && ch <= 0xDF) w = wchar_t(0xFF61 + (ch - 0xA1));  // half-width kana
          Put(r, sc, w, at, pair);
        }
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
      if (shape && set_shape) {
        putp(tiparm(set_shape, shape == 2 ? kShapeBlock : kShapeUnderline));
        std::fflush(stdout);  // putp writes through stdio, curses past it
      }
      shown_cursor = shape;
    }
    wmove(stdscr, std::clamp(cy - first, 0, std::max(rows - 1, 0)),
          std::clamp(cx - left, 0, std::max(cols - 1, 0)));
    wnoutrefresh(stdscr);
    doupdate();
  }

  // One key from curses without waiting (the escape-sequence delay aside):
  // true when something was read into `pending`.
  bool Poll() {
    std::lock_guard<std::mutex> cl(curses_m);
    wtimeout(stdscr, 0);
    // Bytes, decoded here: curses would drop what is not valid UTF-8, and
    // with it the byte behind.
    const int rc = wgetch(stdscr);
    if (rc == ERR) return false;
    if (rc > 0xFF) {
      Utf8Broken();
      MapKey(rc);
    } else {
      MapByte(uint8_t(rc));
    }
    return true;
  }

  // UTF-8 from the terminal; each byte of a sequence that is not valid
  // shows as a geta mark, as in stream mode and as a character without a
  // Shift-JIS form does.
  uint32_t utf8_cp = 0;
  int utf8_need = 0;
  int utf8_len = 0;
  void Utf8Broken() {
    if (utf8_need == 0) return;
    const int consumed = utf8_len - utf8_need;
    utf8_need = 0;
    for (int k = 0; k < consumed; ++k) MapChar(kNoForm);
  }
  void MapByte(uint8_t b) {
    if (utf8_need > 0) {
      if ((b & 0xC0) == 0x80) {
        utf8_cp = utf8_cp << 6 | (b & 0x3F);
        if (--utf8_need == 0) {
          static const uint32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
          const bool ok = utf8_cp >= kMin[utf8_len] && utf8_cp <= 0x10FFFF &&
                          !(utf8_cp >= 0xD800 && utf8_cp <= 0xDFFF);
          if (ok)
            MapChar(utf8_cp);
          else
            for (int k = 0; k < utf8_len; ++k) MapChar(kNoForm);
        }
        return;
      }
      Utf8Broken();  // and the byte starts afresh
    }
    if (b < 0x80) {
      MapChar(b);
    } else if (b >= 0xC2 && b <= 0xF4) {
      utf8_len = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
      utf8_need = utf8_len - 1;
      utf8_cp = b & (0x7F >> utf8_len);
    } else {
      MapChar(kNoForm);
    }
  }

  // Keys typed while a program runs, moved into `pending` at most every few
  // milliseconds: the checks during output may run after every byte.
  void PollTypeahead() {
    const int64_t now = NowMs();
    if (now - last_typeahead_poll < 10) return;
    last_typeahead_poll = now;
    while (Poll()) {
    }
  }

  // The next key, blocking; extended keys carry kExtended.
  int NextRaw() {
    int idle = 0;
    for (;;) {
      if (g_resized) CheckResize();
      if (!pending.empty()) {
        const int k = pending.front();
        pending.pop_front();
        return k;
      }
      if (Poll()) continue;
      if (const int k = video::TakeKey(); k >= 0) return k;  // typed into the graphics window
      DrawLatest(false);
      pollfd p{0, POLLIN, 0};
      const int n = ::poll(&p, 1, video::Visible() ? 16 : -1);
      if (n == 0) {
        video::Idle();
        continue;
      }
      if (n < 0) {
        if (errno == EINTR) continue;  // SIGWINCH: the loop follows the new size
        return -1;
      }
      if ((p.revents & (POLLERR | POLLNVAL)) || !(p.revents & POLLIN)) return -1;
      // Readable but nothing comes: the terminal has gone (end of file).
      if (Poll()) idle = 0;
      else if (++idle > 100) return -1;
    }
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
      case kSeqPasteStart:
        in_paste = true;
        paste_cr = false;
        return;
      case kSeqPasteEnd:
        in_paste = false;
        return;
      default:
        if (k >= KEY_F(1) && k <= KEY_F(10)) {
          pending.push_back(kTerminalF1 + (k - KEY_F(1)));
          return;
        }
        if (auto it = extra_keys.find(k); it != extra_keys.end()) code = it->second;
    }
    if (code >= 0) pending.push_back(code | kExtended);
  }

  void MapChar(uint32_t cp) {
    // Pasted text: each line end (CR, LF or CR LF) enters its line.
    const bool after_cr = paste_cr;
    paste_cr = in_paste && cp == '\r';
    if (cp < 0x80) {
      if (cp == 0) return;                        // no action
      if (cp == 0x7F) cp = kBackspace;            // the Backspace key of most terminals
      if (in_paste && cp == '\n') {
        if (after_cr) return;
        cp = kEnter;
      }
      pending.push_back(int(cp));                 // Ctrl-J (LF) typed is cursor down
      return;
    }
    std::string b = cp == kNoForm ? std::string() : sjis::EncodeCodePoint(cp);
    if (b.empty()) b = "\x81\xAC";  // no Shift-JIS form: shown as the geta mark
    for (char c : b) pending.push_back(uint8_t(c));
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
        {"\033[[D", KEY_F(4)},       {"\033[[E", KEY_F(5)},       {"\033[200~", kSeqPasteStart},
        {"\033[201~", kSeqPasteEnd},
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
      if (reset_shape) putp(reset_shape);
      if (paste_off) putp(paste_off);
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
  // Our own resize handler (curses then installs none): the size is followed
  // also while no key is awaited.
  struct sigaction wa {};
  wa.sa_handler = OnResize;
  sigemptyset(&wa.sa_mask);
  sigaction(SIGWINCH, &wa, nullptr);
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
  impl->set_shape = CapString("Ss");
  impl->reset_shape = CapString("Se");
  // Pasted text comes between brackets where the terminal can do it.
  const char* paste_on = CapString("BE");
  impl->paste_off = CapString("BD");
  if (!paste_on) {
    for (const char* t : {"xterm", "tmux", "screen", "rxvt", "alacritty", "kitty", "foot", "wezterm", "vte", "konsole", "st-"})
      if (std::strncmp(term, t, std::strlen(t)) == 0) {
        paste_on = "\033[?2004h";
        impl->paste_off = "\033[?2004l";
        break;
      }
  }
  if (paste_on) {
    putp(paste_on);
    std::fflush(stdout);
  }
  // Executing: cbreak, where Ctrl-C alone is a signal (SIGINT, the break
  // key); Ctrl-S, Ctrl-Q, Ctrl-\, Ctrl-Z, Ctrl-V and Ctrl-O are typed ahead
  // as keys for the checks during output and the next line entry. Waiting for
  // a key: raw, so Ctrl-C is a key too.
  ::tcgetattr(0, &impl->exec_mode);
  impl->exec_mode.c_iflag &= tcflag_t(~(IXON | IXOFF | IXANY));
  impl->exec_mode.c_lflag &= tcflag_t(~IEXTEN);
  impl->exec_mode.c_lflag |= ISIG;
  impl->exec_mode.c_cc[VQUIT] = _POSIX_VDISABLE;
  impl->exec_mode.c_cc[VSUSP] = _POSIX_VDISABLE;
#ifdef VDSUSP
  impl->exec_mode.c_cc[VDSUSP] = _POSIX_VDISABLE;
#endif
  ::tcsetattr(0, TCSANOW, &impl->exec_mode);
  impl->input_mode = impl->exec_mode;
  impl->input_mode.c_lflag &= tcflag_t(~ISIG);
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
  const int k = impl_->NextRaw();
  return k < 0 ? k : k & ~kExtended;
}

namespace {
// Raw mode and a visible cursor while a line or a key is awaited.
class Waiting {
 public:
  // Nested waits (a key read by the help viewer inside a line entry) leave the
  // modes to the outermost one.
  explicit Waiting(TerminalConsole::Impl& i) : i_(i) {
    if (i_.waiting_depth++ > 0) return;
    {
      std::lock_guard<std::mutex> cl(i_.curses_m);
      ::tcsetattr(0, TCSANOW, &i_.input_mode);
    }
    i_.SetCursorShown(true);
  }
  ~Waiting() {
    if (--i_.waiting_depth > 0) return;
    {
      std::lock_guard<std::mutex> cl(i_.curses_m);
      ::tcsetattr(0, TCSANOW, &i_.exec_mode);
    }
    i_.SetCursorShown(false);
    // A Ctrl-C typed before the switch reached the queue as a byte; from now
    // on it would be a signal, so it breaks as one.
    i_.last_typeahead_poll = 0;
    i_.PollTypeahead();
    auto it = std::find(i_.pending.begin(), i_.pending.end(), 0x03);
    if (it != i_.pending.end()) {
      i_.pending.erase(it);
      std::raise(SIGINT);
    }
  }

 private:
  TerminalConsole::Impl& i_;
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

bool TerminalConsole::TakeWaitingKey(int key) {
  Impl& i = *impl_;
  i.PollTypeahead();
  auto it = std::find(i.pending.begin(), i.pending.end(), key);
  if (it == i.pending.end()) return false;
  i.pending.erase(it);
  return true;
}

bool TerminalConsole::KeyWaiting(int key) {
  Impl& i = *impl_;
  i.PollTypeahead();
  return std::find(i.pending.begin(), i.pending.end(), key) != i.pending.end();
}

int TerminalConsole::PauseForKey() {
  Waiting w(*impl_);
  const int k = impl_->NextRaw();
  return k < 0 ? -1 : (k & kExtended) || k >= kTerminalF1 ? 0 : k;
}

void TerminalConsole::FlushKeys() {
  Impl& i = *impl_;
  std::lock_guard<std::mutex> cl(i.curses_m);
  i.pending.clear();
  i.in_paste = false;
  flushinp();
}

void TerminalConsole::LeaveKey(int key) { impl_->pending.push_front(key); }

bool TerminalSize(int* cols, int* rows) {
  winsize w{};
  if (::ioctl(1, TIOCGWINSZ, &w) != 0 || w.ws_col == 0 || w.ws_row == 0) return false;
  *cols = w.ws_col;
  *rows = w.ws_row;
  return true;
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
  if (i.pending.empty()) {
    const int k = video::TakeKey();  // typed into the graphics window
    return k >= 0 ? k & ~kExtended : -2;
  }
  const int k = i.pending.front();
  i.pending.pop_front();
  return k & ~kExtended;
}

}  // namespace kx::platform

#else  // no curses: the stream back end is the only one

#include <utility>

namespace kx::platform {

struct TerminalConsole::Impl {};

std::unique_ptr<TerminalConsole> TerminalConsole::Open(const TerminalView&) { return nullptr; }
bool TerminalSize(int*, int*) { return false; }
bool TerminalConsole::TakeWaitingKey(int) { return false; }
bool TerminalConsole::KeyWaiting(int) { return false; }
int TerminalConsole::PauseForKey() { return -1; }
void TerminalConsole::FlushKeys() {}
void TerminalConsole::LeaveKey(int) {}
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
