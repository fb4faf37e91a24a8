/*
 * With SDL2 built in, keeps one window's state in a lazily built static, connects to the display
 * server the environment names, opens a resizable window, and paints a two-level bitmap scaled and
 * centred on an unlit background. ConnectWindowSystem must succeed before OpenWindow or PollWindow
 * do anything, and DrawWindow does nothing until a window is open. PollWindow turns SDL events
 * into key words and close or redraw flags, using WindowKeyWord for special keys and
 * WindowTextKeys for typed text. Without SDL2 each function does nothing or reports that;
 * WindowTextKeys is built either way.
 */
#include "flikka/platform/Window.h"

#include <unistd.h>

#include <cstdlib>

#include "flikka/platform/KeyNames.h"

#ifdef FLIKKA_WITH_SDL
#include <SDL.h>
#endif
#ifdef FLIKKA_WITH_X11
// Last: Xlib defines macros (None, Status) that other headers use as names.
#include <X11/Xlib.h>
#endif

namespace platform {

#ifdef FLIKKA_WITH_SDL

namespace {

// Two thirds of a 1440 x 1080 screen: 4:3 at a size most desktops hold.
constexpr int kStartWidth = 960;
constexpr int kStartHeight = 720;

// connected is set only once SDL_Init has succeeded with a real video driver; title is kept so a
// window opened later starts with it.
struct WindowState {
  bool connected = false;
  SDL_Window* window = nullptr;
  bool full_screen = false;
  std::string title = "flikka";
};

WindowState& W() {
  static WindowState state;
  return state;
}

// Null means no handler; only the X11 connection-lost callback reads it.
void (*window_lost_handler)() = nullptr;

#ifdef FLIKKA_WITH_X11
// Xlib calls this when the connection to the X server breaks, and ends the
// process with exit 1 should it return. The window and SDL's hold on the
// display are dead: nothing may touch them again, the handler least of all.
int OnDisplayConnectionLost(Display*) {
  // The state is cleared before the handler runs, so anything reached through W() sees no window
  // and no connection.
  WindowState& w = W();
  w.window = nullptr;
  w.connected = false;
  if (window_lost_handler != nullptr) window_lost_handler();
  // _exit skips atexit handlers and static destructors.
  _exit(1);
}
#endif

// A variable set to nothing counts the same as an unset one.
bool Named(const char* variable) {
  const char* value = std::getenv(variable);
  return value != nullptr && *value != '\0';
}

void ToggleFullScreen() {
  WindowState& w = W();
  w.full_screen = !w.full_screen;
  SDL_SetWindowFullscreen(w.window, w.full_screen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
}

// Expects a locked surface with 4-byte pixels and a picture that fits at the offset. Rows start at
// pitch steps, not width steps, because a row in memory may be longer than the visible width.
void PaintRows(SDL_Surface* surface, const Bitmap& picture, const PixelPlacement& at, Uint32 lit,
               Uint32 unlit) {
  for (int y = 0; y < picture.height; ++y) {
    auto* row = reinterpret_cast<Uint32*>(static_cast<Uint8*>(surface->pixels) +
                                          static_cast<std::size_t>(at.top + y) * surface->pitch) +
                at.left;
    for (int x = 0; x < picture.width; ++x) row[x] = picture.Lit(x, y) ? lit : unlit;
  }
}

}  // namespace

bool WindowDisplayBuilt() {
  return true;
}

bool ConnectWindowSystem(std::string& reason) {
  WindowState& w = W();
  if (w.connected) return true;
  // SDL_VIDEODRIVER on its own is also enough to go on, and then SDL's own choice is not
  // overridden.
  const bool x11 = Named("DISPLAY");
  const bool wayland = Named("WAYLAND_DISPLAY");
  if (!x11 && !wayland && !Named("SDL_VIDEODRIVER")) {
    reason = "no display server is named (DISPLAY and WAYLAND_DISPLAY are unset)";
    return false;
  }
  // flikka turns Ctrl-C into a key itself; SDL would make it a quit event.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  // Only the display servers named; SDL would otherwise settle for drawing
  // off screen, where nobody sees the show.
  if (!Named("SDL_VIDEODRIVER")) {
    // With both servers named, Wayland is tried before X11.
    SDL_SetHint(SDL_HINT_VIDEODRIVER, wayland && x11 ? "wayland,x11" : wayland ? "wayland" : "x11");
  }
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    reason = std::string("the display server cannot be reached: ") + SDL_GetError();
    return false;
  }
  // SDL may still have settled on a driver that shows nothing; those are refused and SDL is shut
  // down again, so a later call starts from scratch.
  const std::string driver = SDL_GetCurrentVideoDriver();
  if (driver == "offscreen" || driver == "dummy") {
    SDL_Quit();
    reason = "SDL2 offers no display server, only \"" + driver + "\"";
    return false;
  }
  w.connected = true;
#ifdef FLIKKA_WITH_X11
  // The broken-connection handler is installed only when SDL runs on X11; under Wayland nothing
  // calls window_lost_handler.
  if (driver == "x11") XSetIOErrorHandler(&OnDisplayConnectionLost);
#endif
  return true;
}

void OpenWindow() {
  WindowState& w = W();
  if (!w.connected || w.window != nullptr) return;
  w.window = SDL_CreateWindow(w.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                              kStartWidth, kStartHeight, SDL_WINDOW_RESIZABLE);
  // Text input is started only with a window, so SDL_TEXTINPUT events come only while one is open;
  // CloseWindow stops it again.
  if (w.window != nullptr) SDL_StartTextInput();
}

void SetWindowTitle(const std::string& title) {
  WindowState& w = W();
  w.title = title;
  if (w.window != nullptr) SDL_SetWindowTitle(w.window, w.title.c_str());
}

void CloseWindow() {
  WindowState& w = W();
  if (w.window == nullptr) return;
  SDL_StopTextInput();
  SDL_DestroyWindow(w.window);
  w.window = nullptr;
  // The next window opens in a window, not in full screen.
  w.full_screen = false;
  SDL_PumpEvents();
}

void DrawWindow(const Bitmap& screen, Rgb lit_colour) {
  WindowState& w = W();
  if (w.window == nullptr) return;
  SDL_Surface* surface = SDL_GetWindowSurface(w.window);
  if (surface == nullptr) return;
  const Uint32 unlit = SDL_MapRGB(surface->format, kUnlitColour.r, kUnlitColour.g, kUnlitColour.b);
  const Uint32 lit = SDL_MapRGB(surface->format, lit_colour.r, lit_colour.g, lit_colour.b);
  // The whole surface is filled first, so the bars beside the 4:3 picture are unlit.
  SDL_FillRect(surface, nullptr, unlit);
  const PixelPlacement at = PlacePixels(screen.width, screen.height, surface->w, surface->h);
  const Bitmap picture = ScaleBitmap(screen, at.width, at.height);
  // When the surface has another pixel size or will not lock, only the unlit fill is shown.
  if (surface->format->BytesPerPixel == 4 && SDL_LockSurface(surface) == 0) {
    PaintRows(surface, picture, at, lit, unlit);
    SDL_UnlockSurface(surface);
  }
  SDL_UpdateWindowSurface(w.window);
}

// Flags are only ever set and keys only appended, so the caller clears events between calls.
void PollWindow(WindowEvents& events, int wait_ms) {
  WindowState& w = W();
  if (!w.connected) return;
  SDL_Event event;
  // With wait_ms of zero or less there is no waiting; after the first event every pending one is
  // drained without waiting.
  bool got = wait_ms > 0 ? SDL_WaitEventTimeout(&event, wait_ms) != 0 : SDL_PollEvent(&event) != 0;
  for (; got; got = SDL_PollEvent(&event) != 0) {
    switch (event.type) {
      case SDL_QUIT:
        events.close_requested = true;
        break;
      case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_CLOSE) events.close_requested = true;
        if (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED ||
            event.window.event == SDL_WINDOWEVENT_EXPOSED ||
            event.window.event == SDL_WINDOWEVENT_RESTORED) {
          events.redraw_needed = true;
        }
        break;
      case SDL_KEYDOWN: {
        const SDL_Keycode key = event.key.keysym.sym;
        const bool alt = (event.key.keysym.mod & KMOD_ALT) != 0;
        const bool ctrl = (event.key.keysym.mod & KMOD_CTRL) != 0;
        if (key == SDLK_F11 || (alt && (key == SDLK_RETURN || key == SDLK_KP_ENTER))) {
          // Auto-repeat is ignored so a held key does not flip full screen back and forth; the
          // combination yields no key word.
          if (event.key.repeat == 0) ToggleFullScreen();
          events.redraw_needed = true;
          break;
        }
        // Keys without a word are dropped; printable characters arrive as SDL_TEXTINPUT instead.
        if (const auto word = WindowKeyWord(key, ctrl, alt)) events.keys.push_back(*word);
        break;
      }
      case SDL_TEXTINPUT:
        WindowTextKeys(event.text.text, events.keys);
        break;
      default:
        break;
    }
  }
}

std::optional<std::uint16_t> WindowKeyWord(int keycode, bool ctrl, bool alt) {
  switch (keycode) {
    case SDLK_ESCAPE:
      return kEscWord;
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
      return ctrl ? kCtrlEnterWord : kEnterWord;
    case SDLK_BACKSPACE:
      return kBackspaceWord;
    case SDLK_TAB:
      return kTabWord;
    case SDLK_UP:
      return kUpWord;
    case SDLK_DOWN:
      return kDownWord;
    case SDLK_LEFT:
      return kLeftWord;
    case SDLK_RIGHT:
      return kRightWord;
    case SDLK_HOME:
      return kHomeWord;
    case SDLK_END:
      return kEndWord;
    case SDLK_PAGEUP:
      return kPgUpWord;
    case SDLK_PAGEDOWN:
      return kPgDnWord;
    case SDLK_INSERT:
      return kInsWord;
    case SDLK_DELETE:
      return kDelWord;
    case SDLK_PAUSE:
    case SDLK_CANCEL:
      // Pause or Cancel counts only with Ctrl held, as Ctrl-Break.
      if (ctrl) return kCtrlBreakWord;
      return std::nullopt;
    default:
      break;
  }
  // F1 to F10 become function keys 1 to 10, SDLK_F3 giving FunctionKey(3); F11 was taken for full
  // screen before this, and F12 gives nothing.
  if (keycode >= SDLK_F1 && keycode <= SDLK_F10) return FunctionKey(keycode - SDLK_F1 + 1);
  // Ctrl with a letter is a control character; the window gives no text
  // for it.
  if (ctrl && !alt && keycode >= SDLK_a && keycode <= SDLK_z) {
    // Ctrl-C has its own word; other letters give their control code, Ctrl-A 1 and Ctrl-Z 26, from
    // the letters' consecutive key codes.
    if (keycode == SDLK_c) return kCtrlCWord;
    return CharacterKey(static_cast<char>(keycode - SDLK_a + 1));
  }
  return std::nullopt;
}

void SetWindowLostHandler(void (*handler)()) {
  window_lost_handler = handler;
}

#else  // no SDL2 in this build

// Without SDL2 the handler is never stored, as no connection can break.
void SetWindowLostHandler(void (*)()) {}

bool WindowDisplayBuilt() {
  return false;
}
bool ConnectWindowSystem(std::string& reason) {
  reason = "this flikka was built without the window display (SDL2)";
  return false;
}
void OpenWindow() {}
void SetWindowTitle(const std::string&) {}
void CloseWindow() {}
void DrawWindow(const Bitmap&, Rgb) {}
void PollWindow(WindowEvents&, int) {}
std::optional<std::uint16_t> WindowKeyWord(int, bool, bool) {
  return std::nullopt;
}

#endif

// text must end in a zero byte.
void WindowTextKeys(const char* text, std::vector<std::uint16_t>& words) {
  for (const char* p = text; *p != '\0'; ++p) {
    const auto c = static_cast<unsigned char>(*p);
    if (c == ' ') {
      words.push_back(kSpaceWord);
    } else if (c >= 0x21 && c < 0x7F) {
      words.push_back(CharacterKey(static_cast<char>(c)));
    } else if ((c & 0xC0) != 0x80) {
      // A character outside ASCII has no code the show could tell apart;
      // it still counts as one key press.
      words.push_back(CharacterKey('?'));
    }
  }
}

}  // namespace platform
