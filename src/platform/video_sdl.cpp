/*
 * Shows the interpreter's picture in an SDL window and collects the keys typed into it. Show loads
 * SDL on first use, opens the window and puts a wrapper in front of the current console, so that
 * waiting for input also refreshes the picture. Present records the newest picture generation and
 * draws at most once per 16 ms unless forced; Idle draws what that throttle held back. Pump turns
 * window events into key codes in a queue that TakeKey empties.
 */
#include "platform/video.h"

#include "platform/console.h"
#include "platform/sjis.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <vector>

#ifdef KX_HAVE_SDL2
#include <SDL.h>
#include <dlfcn.h>
#endif

namespace kx::platform::video {
namespace {

Renderer renderer = nullptr;
// Keys typed into the window, oldest first: Key and Pump append, TakeKey removes. In a build
// without SDL2 nothing appends, so TakeKey keeps returning -1.
std::deque<int> keys;

#ifdef KX_HAVE_SDL2
// SDL is opened when the first window is asked for, not linked: its chain of
// display, sound and bus libraries would cost every start-up more than the
// rest of the interpreter's. Without the library there is no window, as on
// a machine without a display.
#define KX_SDL_FUNCTIONS(X) \
  X(CreateRenderer) \
  X(CreateTexture) \
  X(CreateWindow) \
  X(DestroyRenderer) \
  X(DestroyTexture) \
  X(DestroyWindow) \
  X(HideWindow) \
  X(InitSubSystem) \
  X(PollEvent) \
  X(Quit) \
  X(RenderClear) \
  X(RenderCopy) \
  X(RenderPresent) \
  X(RenderSetLogicalSize) \
  X(SetHint) \
  X(SetWindowSize) \
  X(ShowWindow) \
  X(StartTextInput) \
  X(UpdateTexture)

// One pointer per listed function, typed from the SDL header by decltype, which does not refer to
// the function itself and so needs no linking. A new SDL call must first be added to the list
// above.
struct Sdl {
#define KX_SDL_POINTER(name) decltype(&::SDL_##name) name = nullptr;
  KX_SDL_FUNCTIONS(KX_SDL_POINTER)
#undef KX_SDL_POINTER
} sdl;

// Succeeds only if every listed function resolves, so later code calls the pointers without null
// checks. The handle stays open because the pointers lead into the library.
bool LoadSdl() {
  void* lib = dlopen("libSDL2-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
  if (!lib) return false;
  bool all = true;
#define KX_SDL_RESOLVE(name) \
  sdl.name = reinterpret_cast<decltype(sdl.name)>(dlsym(lib, "SDL_" #name)); \
  all = all && sdl.name;
  KX_SDL_FUNCTIONS(KX_SDL_RESOLVE)
#undef KX_SDL_RESOLVE
  return all;
}

struct Window {
  bool tried = false, ok = false, visible = false;
  SDL_Window* win = nullptr;
  SDL_Renderer* ren = nullptr;
  SDL_Texture* tex = nullptr;
  int w = 0, h = 0;
  uint64_t shown = ~uint64_t(0);  // generation on the window; all ones: redraw
  uint64_t drawn = 0;              // generation of the last redraw
  uint64_t latest = 0;             // newest generation reported
  std::chrono::steady_clock::time_point last{};
  std::vector<uint32_t> buf;  // sized when the window opens
} W;

bool Headless() {
  const char* v = std::getenv("KALRIX_VIDEO");
  if (v && std::strcmp(v, "none") == 0) return true;
  const char* d = std::getenv("DISPLAY");
  const char* wl = std::getenv("WAYLAND_DISPLAY");
  return !(d && *d) && !(wl && *wl);
}

// A failure is remembered: the first call sets tried, and later calls return ok, still false,
// without loading SDL again.
bool Init() {
  if (W.tried) return W.ok;
  W.tried = true;
  if (Headless() || !LoadSdl()) return false;
  // Ctrl-C stays the interpreter's break key.
  sdl.SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (sdl.InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
  W.win = sdl.CreateWindow("Kalrix", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, 640, 480,
                           SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE);
  if (!W.win) return false;
  W.ren = sdl.CreateRenderer(W.win, -1, SDL_RENDERER_SOFTWARE);
  if (!W.ren) return false;
  sdl.StartTextInput();
  W.buf.assign(800 * 600, 0);
  W.ok = true;
  std::atexit([] {
    if (W.ren) sdl.DestroyRenderer(W.ren);
    if (W.win) sdl.DestroyWindow(W.win);
    sdl.Quit();
  });
  return true;
}

void Draw() {
  int w = 640, h = 480;
  if (renderer) renderer(W.buf.data(), w, h);
  // The texture is rebuilt when the picture changes size, say from 640 x 480 to 800 x 600, and
  // also when an earlier creation failed, so the next Draw tries again.
  if (w != W.w || h != W.h || !W.tex) {
    if (W.tex) sdl.DestroyTexture(W.tex);
    W.tex = sdl.CreateTexture(W.ren, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, w, h);
    W.w = w, W.h = h;
    sdl.SetWindowSize(W.win, w, h);
    sdl.RenderSetLogicalSize(W.ren, w, h);
  }
  if (!W.tex) return;
  // The renderer delivers 0xRRGGBB, but the texture format keeps alpha in the top byte: 0x123456
  // becomes 0xFF123456, fully opaque.
  for (int i = 0; i < w * h; ++i) W.buf[size_t(i)] |= 0xFF000000u;
  sdl.UpdateTexture(W.tex, nullptr, W.buf.data(), w * 4);
  sdl.RenderClear(W.ren);
  sdl.RenderCopy(W.ren, W.tex, nullptr, nullptr);
  sdl.RenderPresent(W.ren);
}

// Keys as the terminal delivers them: text as its bytes, the editing keys as
// the control codes the screen editor maps them to.
void Key(const SDL_KeyboardEvent& k) {
  const bool ctrl = k.keysym.mod & KMOD_CTRL;
  switch (k.keysym.sym) {
    case SDLK_RETURN: case SDLK_KP_ENTER: keys.push_back(0x0D); return;
    case SDLK_BACKSPACE: keys.push_back(0x08); return;
    case SDLK_TAB: keys.push_back(0x09); return;
    case SDLK_ESCAPE: keys.push_back(0x1B); return;
    case SDLK_UP: keys.push_back(0x05); return;
    case SDLK_DOWN: keys.push_back(0x18); return;
    case SDLK_LEFT: keys.push_back(ctrl ? 0x01 : 0x13); return;
    case SDLK_RIGHT: keys.push_back(ctrl ? 0x06 : 0x04); return;
    case SDLK_INSERT: keys.push_back(0x16); return;
    case SDLK_DELETE: keys.push_back(0x07); return;
    case SDLK_HOME: keys.push_back(ctrl ? 0x0C : 0x11); return;
    case SDLK_PAGEUP: keys.push_back(0x12); return;
    case SDLK_PAGEDOWN: keys.push_back(0x03); return;
    case SDLK_END: keys.push_back(0x06); return;
    default: break;
  }
  if (k.keysym.sym >= SDLK_F1 && k.keysym.sym <= SDLK_F10) {
    keys.push_back(0x100 + int(k.keysym.sym - SDLK_F1));
    return;
  }
  // Only Ctrl with a letter is queued here, C as 3. A plain letter arrives as a text event in Pump
  // and would be doubled if it were queued here too.
  if (ctrl && k.keysym.sym >= SDLK_a && k.keysym.sym <= SDLK_z) keys.push_back(int(k.keysym.sym - SDLK_a + 1));
}

// The console while the window is open: the newest picture is drawn before
// the interpreter waits for input, so a throttled frame is never left out.
class WindowConsole : public Console {
 public:
  // Not owned. Show sets it before installing the wrapper, since the methods here use it
  // unchecked.
  Console* inner = nullptr;
  void Emit(std::string_view s) override { inner->Emit(s); }
  std::optional<std::string> ReadLine() override {
    Idle();
    return inner->ReadLine();
  }
  std::optional<std::string> ReadCommandLine() override {
    Idle();
    return inner->ReadCommandLine();
  }
  int ReadKey() override {
    Idle();
    return inner->ReadKey();
  }
  void ErrorMessageFollows(unsigned line) override { inner->ErrorMessageFollows(line); }
  void Flush() override {
    Idle();
    inner->Flush();
  }
  void ScreenChanged() override { inner->ScreenChanged(); }
  const std::string* CapturedLine() const override { return inner->CapturedLine(); }
  bool EchoesLines() const override { return inner->EchoesLines(); }
  // Everything else is the inner back end's, so the editor's keyboard checks,
  // rolls and terminal hand-over work the same with the window open.
  int PollKey() override { return inner->PollKey(); }
  bool FullScreen() const override { return inner->FullScreen(); }
  bool TakeWaitingKey(int key) override { return inner->TakeWaitingKey(key); }
  bool KeyWaiting(int key) override { return inner->KeyWaiting(key); }
  int PauseForKey() override {
    Idle();
    return inner->PauseForKey();
  }
  void FlushKeys() override { inner->FlushKeys(); }
  void LeaveKey(int key) override { inner->LeaveKey(key); }
  void HandOver() override { inner->HandOver(); }
  void TakeBack() override { inner->TakeBack(); }
  void Bell() override { inner->Bell(); }
} window_console;
#endif

}  // namespace

void SetRenderer(Renderer r) { renderer = r; }

#ifdef KX_HAVE_SDL2
bool Show() {
  if (!Init()) return false;
  if (!W.visible) {
    sdl.ShowWindow(W.win);
    W.visible = true;
  }
  // Wraps whichever console is current, but not the wrapper itself: inner would then point to
  // window_console and each forwarded call would recurse without end.
  if (&CurrentConsole() != &window_console) {
    window_console.inner = &CurrentConsole();
    SetConsole(&window_console);
  }
  // All ones stands for no picture, so the next Present that passes the throttle, or the next
  // Idle, redraws even an unchanged one.
  W.shown = ~uint64_t(0);
  return true;
}

// The console wrapper stays installed; Idle returns at once while the window is hidden, so the
// wrapper then just forwards calls.
void Hide() {
  if (!W.ok || !W.visible) return;
  sdl.HideWindow(W.win);
  W.visible = false;
}

bool Visible() { return W.ok && W.visible; }

void Present(uint64_t generation, bool force) {
  if (!W.ok || !W.visible) return;
  // Recorded before the throttle can return, so Idle knows of the skipped picture. After a redraw
  // at 0 ms, an unforced call at 10 ms only sets latest, and the next Idle draws it.
  W.latest = generation;
  auto now = std::chrono::steady_clock::now();
  if (!force && now - W.last < std::chrono::milliseconds(16)) return;
  W.last = now;
  Pump();
  // Compared after Pump, because an exposure event there resets shown and so calls for a redraw of
  // the same generation.
  if (generation == W.shown && !force) return;
  W.shown = W.drawn = generation;
  Draw();
}

void Idle() {
  if (!W.ok || !W.visible) return;
  Pump();
  if (W.shown != W.latest) {
    W.shown = W.drawn = W.latest;
    Draw();
  }
}

void Pump() {
  if (!W.ok) return;
  SDL_Event e;
  while (sdl.PollEvent(&e)) {
    if (e.type == SDL_KEYDOWN) {
      Key(e.key);
    } else if (e.type == SDL_TEXTINPUT) {
      // The cast keeps bytes from 0x80 up positive; where char is signed, 0x82 would otherwise be
      // queued as -126.
      for (char c : sjis::FromUtf8(e.text.text)) keys.push_back(uint8_t(c));
    } else if (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_EXPOSED) {
      W.shown = ~uint64_t(0);
    }
  }
}
#else
bool Show() { return false; }
void Hide() {}
bool Visible() { return false; }
void Present(uint64_t, bool) {}
void Pump() {}
void Idle() {}
#endif

int TakeKey() {
  if (keys.empty()) return -1;
  int k = keys.front();
  keys.pop_front();
  return k;
}

}  // namespace kx::platform::video
