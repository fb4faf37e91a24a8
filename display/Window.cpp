/*
 * Implements the desktop window with SDL2 when the build has it, and as stubs that refuse or do
 * nothing when it does not. All state lives in one function-local WindowState. ConnectWindowSystem
 * must succeed before OpenWindow creates a window; DrawWindow and WindowSize do nothing useful
 * without a window, and PollWindow does nothing without a connection. PollWindow drains SDL's
 * queue, and HandleEvent turns each event into InputEvents, with keys going through WindowKey and
 * text through WindowTextInput, which is built in either case. DrawWindow writes the picture's
 * pixels straight into the window surface and then asks SDL to show it.
 */
#include "display/Window.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#ifdef DISPLAY_WITH_SDL
#include <SDL.h>
#endif
#ifdef DISPLAY_WITH_X11
// Last: Xlib defines macros (None, Status) that other headers use as names.
#include <X11/Xlib.h>
#endif

namespace display {

#ifdef DISPLAY_WITH_SDL

namespace {

// The session's state: connected once SDL's video is up, the window while one is open, whether
// full screen is on, and the title, kept so that a window opened later takes it.
struct WindowState {
  bool connected = false;
  SDL_Window* window = nullptr;
  bool full_screen = false;
  std::string title;
};

// Built on the first call and shared by every function here, the X error handler included.
WindowState& W() {
  static WindowState state;
  return state;
}

// Set by SetWindowLostHandler; while it is null the connection-loss handler goes straight to
// _exit.
void (*window_lost_handler)() = nullptr;

#ifdef DISPLAY_WITH_X11
// Xlib calls this when the connection to the X server breaks, and ends the
// process with exit 1 should it return. The window and SDL's hold on the
// display are dead: nothing may touch them again, the handler least of all.
int OnDisplayConnectionLost(Display*) {
  WindowState& w = W();
  // Cleared first so that CloseWindow, DrawWindow and PollWindow, should the handler call them,
  // return without touching SDL.
  w.window = nullptr;
  w.connected = false;
  if (window_lost_handler != nullptr) window_lost_handler();
  // _exit skips atexit handlers and stdio flushing, so nothing more runs in the process once the
  // handler is done.
  _exit(1);
}
#endif

// True only when the variable is set and not empty; an empty DISPLAY counts as unset.
bool Named(const char* variable) {
  const char* value = std::getenv(variable);
  return value != nullptr && *value != '\0';
}

void ToggleFullScreen() {
  WindowState& w = W();
  w.full_screen = !w.full_screen;
  // SDL_WINDOW_FULLSCREEN_DESKTOP covers the desktop at its current resolution; 0 puts the window
  // back.
  SDL_SetWindowFullscreen(w.window, w.full_screen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
}

// The rows of `picture` that land in the surface, clipped to it.
void PaintRows(SDL_Surface* surface, const Picture& picture, int left, int top) {
  // x0..x1 and y0..y1 are the picture's own columns and rows that fall inside the surface: with
  // left = -10, picture width 100 and surface width 50, columns 10 to 59 are painted at surface
  // columns 0 to 49.
  const int x0 = std::max(0, -left), x1 = std::min(picture.width, surface->w - left);
  const int y0 = std::max(0, -top), y1 = std::min(picture.height, surface->h - top);
  // A picture wholly beside the surface paints nothing; one wholly above or below gives y0 >= y1,
  // and the row loop then runs zero times.
  if (x0 >= x1) return;
  const SDL_PixelFormat* format = surface->format;
  // A two-colour picture needs only these two mapped values.
  const Uint32 unlit = SDL_MapRGB(format, picture.unlit.r, picture.unlit.g, picture.unlit.b);
  const Uint32 lit = SDL_MapRGB(format, picture.lit.r, picture.lit.g, picture.lit.b);
  // A packed format's pixel is its three channels' bits side by side (and
  // the alpha bits set): SDL_MapRGB of each channel alone, or-ed, is
  // SDL_MapRGB of the three, without a call per pixel.
  Uint32 red[256], green[256], blue[256];
  // A palette format cannot have its channels or-ed together, so it keeps one SDL_MapRGB call per
  // pixel.
  const bool packed = format->palette == nullptr;
  if (packed) {
    for (int v = 0; v < 256; ++v) {
      const auto c = static_cast<Uint8>(v);
      red[v] = SDL_MapRGB(format, c, 0, 0);
      green[v] = SDL_MapRGB(format, 0, c, 0);
      blue[v] = SDL_MapRGB(format, 0, 0, c);
    }
  }
  for (int y = y0; y < y1; ++y) {
    // Each row begins pitch bytes after the one before; writing Uint32 values relies on 4-byte
    // pixels, which DrawWindow checks before calling.
    auto* line = reinterpret_cast<Uint32*>(static_cast<Uint8*>(surface->pixels) +
                                           static_cast<std::size_t>(top + y) * surface->pitch);
    // Two-colour pixels are one byte each, and any nonzero byte is lit; other pictures have three
    // bytes per pixel (red, green, blue), which is why the index is scaled by 3.
    if (picture.form == PixelForm::kTwoColour) {
      const std::uint8_t* from = picture.pixels.data() + picture.Index(0, y);
      for (int x = x0; x < x1; ++x) line[left + x] = from[x] != 0 ? lit : unlit;
    } else {
      const std::uint8_t* from = picture.pixels.data() + 3 * picture.Index(0, y);
      for (int x = x0; x < x1; ++x) {
        line[left + x] = packed ? red[from[3 * x]] | green[from[3 * x + 1]] | blue[from[3 * x + 2]]
                                : SDL_MapRGB(format, from[3 * x], from[3 * x + 1], from[3 * x + 2]);
      }
    }
  }
}

InputEvent Happened(InputKind kind) {
  InputEvent e;
  e.kind = kind;
  return e;
}

// Positions are window pixels, so in_cells is false; the modifiers are read from SDL's state when
// the event is handled, not taken from the event itself.
void AddMouse(InputEvents& events, MouseAction action, int button, int x, int y) {
  InputEvent e = Happened(InputKind::kMouse);
  e.mouse.action = action;
  e.mouse.button = button;
  e.mouse.x = x;
  e.mouse.y = y;
  e.mouse.in_cells = false;
  const SDL_Keymod mod = SDL_GetModState();
  e.mouse.shift = (mod & KMOD_SHIFT) != 0;
  e.mouse.alt = (mod & KMOD_ALT) != 0;
  e.mouse.ctrl = (mod & KMOD_CTRL) != 0;
  events.push_back(e);
}

// SDL numbers the buttons left 1, middle 2, right 3; others are not ours.
int ButtonOf(Uint8 button) {
  // Left gives 0, middle 1 and right 2; any other button gives -1, and the caller drops it.
  return button >= SDL_BUTTON_LEFT && button <= SDL_BUTTON_RIGHT ? button - SDL_BUTTON_LEFT : -1;
}

// During a drag, left wins over middle and middle over right; a plain move gives -1.
int HeldButton(Uint32 state) {
  if ((state & SDL_BUTTON_LMASK) != 0) return 0;
  if ((state & SDL_BUTTON_MMASK) != 0) return 1;
  if ((state & SDL_BUTTON_RMASK) != 0) return 2;
  return -1;
}

void HandleWindowEvent(const SDL_WindowEvent& window, InputEvents& events) {
  // Only a close, a change of size and a need to repaint become events. Exposed and restored both
  // ask for kRedraw; focus, moves and the rest are ignored.
  switch (window.event) {
    case SDL_WINDOWEVENT_CLOSE:
      events.push_back(Happened(InputKind::kClose));
      break;
    case SDL_WINDOWEVENT_SIZE_CHANGED:
      events.push_back(Happened(InputKind::kResize));
      break;
    case SDL_WINDOWEVENT_EXPOSED:
    case SDL_WINDOWEVENT_RESTORED:
      events.push_back(Happened(InputKind::kRedraw));
      break;
    default:
      break;
  }
}

void HandleEvent(const SDL_Event& event, InputEvents& events) {
  switch (event.type) {
    case SDL_QUIT:
      // The quit request and the window's own close both become kClose, leaving the decision to
      // end to the program.
      events.push_back(Happened(InputKind::kClose));
      break;
    case SDL_WINDOWEVENT:
      HandleWindowEvent(event.window, events);
      break;
    case SDL_KEYDOWN: {
      const SDL_Keycode key = event.key.keysym.sym;
      const bool alt = (event.key.keysym.mod & KMOD_ALT) != 0;
      const bool ctrl = (event.key.keysym.mod & KMOD_CTRL) != 0;
      // F11 and Alt+Enter are consumed here and never reach the program as keys. A key repeat does
      // not toggle again, but each press or repeat still asks for a redraw.
      if (key == SDLK_F11 || (alt && (key == SDLK_RETURN || key == SDLK_KP_ENTER))) {
        if (event.key.repeat == 0) ToggleFullScreen();
        events.push_back(Happened(InputKind::kRedraw));
        break;
      }
      // Printable keys without Ctrl get no KeyEvent here; they arrive as SDL_TEXTINPUT instead.
      if (auto k = WindowKey(key, ctrl, alt)) {
        k->shift = (event.key.keysym.mod & KMOD_SHIFT) != 0;
        events.push_back(KeyInput(*k));
      }
      break;
    }
    case SDL_TEXTINPUT:
      WindowTextInput(event.text.text, events);
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      const int button = ButtonOf(event.button.button);
      if (button < 0) break;
      AddMouse(events,
               event.type == SDL_MOUSEBUTTONDOWN ? MouseAction::kPress : MouseAction::kRelease,
               button, event.button.x, event.button.y);
      break;
    }
    case SDL_MOUSEMOTION:
      AddMouse(events, MouseAction::kMove, HeldButton(event.motion.state), event.motion.x,
               event.motion.y);
      break;
    case SDL_MOUSEWHEEL: {
      // A wheel event with y 0 (sideways scrolling only) is dropped.
      if (event.wheel.y == 0) break;
      int x = 0, y = 0;
      // Wheel events carry no position, so the pointer's current place is used.
      SDL_GetMouseState(&x, &y);
      // With a flipped direction the sign of y is turned back: a flipped y of -2 means two steps
      // up.
      const bool up =
          (event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) ? event.wheel.y < 0 : event.wheel.y > 0;
      // One event per notch: y = 3 gives three events, each with button -1.
      for (int n = std::abs(event.wheel.y); n > 0; --n) {
        AddMouse(events, up ? MouseAction::kWheelUp : MouseAction::kWheelDown, -1, x, y);
      }
      break;
    }
    default:
      break;
  }
}

// Overload of the environment check, told apart by its arguments: a KeyEvent of `key` with Ctrl
// and Alt as given.
KeyEvent Named(Key key, bool ctrl, bool alt) {
  KeyEvent k;
  k.key = key;
  k.ctrl = ctrl;
  k.alt = alt;
  return k;
}

}  // namespace

bool WindowDisplayBuilt() {
  return true;
}

bool ConnectWindowSystem(std::string& reason) {
  WindowState& w = W();
  // Once the connection is made, later calls return true at once.
  if (w.connected) return true;
  const bool x11 = Named("DISPLAY");
  const bool wayland = Named("WAYLAND_DISPLAY");
  // A set SDL_VIDEODRIVER is enough on its own, so an explicit driver choice is honoured even
  // without a display variable.
  if (!x11 && !wayland && !Named("SDL_VIDEODRIVER")) {
    reason = "no display server is named (DISPLAY and WAYLAND_DISPLAY are unset)";
    return false;
  }
  // Ctrl-C is a key here; SDL would make it a quit event.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  // Only the display servers named; SDL would otherwise settle for drawing
  // off screen, where nobody sees anything.
  if (!Named("SDL_VIDEODRIVER")) {
    // With both servers named, Wayland is tried first and X11 is the fallback.
    SDL_SetHint(SDL_HINT_VIDEODRIVER, wayland && x11 ? "wayland,x11" : wayland ? "wayland" : "x11");
  }
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    reason = std::string("the display server cannot be reached: ") + SDL_GetError();
    return false;
  }
  const std::string driver = SDL_GetCurrentVideoDriver();
  // SDL can start with a driver that shows nothing. That is refused, and SDL is shut down again so
  // that a later call starts afresh.
  if (driver == "offscreen" || driver == "dummy") {
    SDL_Quit();
    reason = "SDL2 offers no display server, only \"" + driver + "\"";
    return false;
  }
  w.connected = true;
  // A window surface on X goes to the server as an image of shared memory.
  // SDL would rather make it a texture drawn by OpenGL, which without a
  // graphics card (a virtual server, a remote display) is a software
  // rasteriser taking more time a frame than the picture did, and some
  // 90 MB; someone who wants it sets the hint. Wayland has only the
  // texture.
  if (driver == "x11" && SDL_GetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION) == nullptr) {
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  }
#ifdef DISPLAY_WITH_X11
  // The Xlib handler is installed only when SDL chose X11.
  if (driver == "x11") XSetIOErrorHandler(&OnDisplayConnectionLost);
#endif
  return true;
}

void OpenWindow(int width, int height) {
  WindowState& w = W();
  // Needs a connection; a call while a window is open keeps that window and its size.
  if (!w.connected || w.window != nullptr) return;
  w.window = SDL_CreateWindow(w.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                              width, height, SDL_WINDOW_RESIZABLE);
  // Text input is turned on only with a window. A failed creation leaves the window null, and
  // later calls then do nothing.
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
  // Reset so that the flag matches the next window, which opens windowed.
  w.full_screen = false;
  SDL_PumpEvents();
}

bool WindowSize(int& width, int& height) {
  WindowState& w = W();
  if (w.window == nullptr) return false;
  // The surface's size is what DrawWindow paints into, so this reports exactly the area that gets
  // drawn.
  SDL_Surface* surface = SDL_GetWindowSurface(w.window);
  if (surface == nullptr) return false;
  width = surface->w;
  height = surface->h;
  return true;
}

void DrawWindow(const Picture& picture, int left, int top, Rgb background) {
  WindowState& w = W();
  if (w.window == nullptr) return;
  SDL_Surface* surface = SDL_GetWindowSurface(w.window);
  if (surface == nullptr) return;
  const auto fill = [surface, background]() {
    SDL_FillRect(surface, nullptr,
                 SDL_MapRGB(surface->format, background.r, background.g, background.b));
  };
  // Only what the picture leaves uncovered needs the background.
  const bool fits = PictureIsWhole(picture) && surface->format->BytesPerPixel == 4;
  // Covered when the picture reaches every edge: at left 0 and top 0, a 640x400 picture on a
  // 640x400 surface needs no fill.
  const bool covered = fits && left <= 0 && top <= 0 && left + picture.width >= surface->w &&
                       top + picture.height >= surface->h;
  // When the picture does not cover the surface, the background goes down first and the picture
  // over it.
  if (!covered) fill();
  if (fits && SDL_LockSurface(surface) == 0) {
    PaintRows(surface, picture, left, top);
    SDL_UnlockSurface(surface);
  } else if (covered) {
    fill();
  }
  // The surface is presented whether or not anything was painted.
  SDL_UpdateWindowSurface(w.window);
}

void PollWindow(InputEvents& events, int wait_ms) {
  WindowState& w = W();
  if (!w.connected) return;
  SDL_Event event;
  // With wait_ms <= 0 it only polls. Otherwise it waits at most wait_ms for the first event, then
  // takes whatever else is queued without waiting.
  bool got = wait_ms > 0 ? SDL_WaitEventTimeout(&event, wait_ms) != 0 : SDL_PollEvent(&event) != 0;
  for (; got; got = SDL_PollEvent(&event) != 0) HandleEvent(event, events);
}

std::optional<KeyEvent> WindowKey(int keycode, bool ctrl, bool alt) {
  switch (keycode) {
    case SDLK_ESCAPE:
      return Named(Key::kEscape, ctrl, alt);
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
      return Named(Key::kEnter, ctrl, alt);
    case SDLK_BACKSPACE:
      return Named(Key::kBackspace, ctrl, alt);
    case SDLK_TAB:
      return Named(Key::kTab, ctrl, alt);
    case SDLK_UP:
      return Named(Key::kUp, ctrl, alt);
    case SDLK_DOWN:
      return Named(Key::kDown, ctrl, alt);
    case SDLK_LEFT:
      return Named(Key::kLeft, ctrl, alt);
    case SDLK_RIGHT:
      return Named(Key::kRight, ctrl, alt);
    case SDLK_HOME:
      return Named(Key::kHome, ctrl, alt);
    case SDLK_END:
      return Named(Key::kEnd, ctrl, alt);
    case SDLK_PAGEUP:
      return Named(Key::kPageUp, ctrl, alt);
    case SDLK_PAGEDOWN:
      return Named(Key::kPageDown, ctrl, alt);
    case SDLK_INSERT:
      return Named(Key::kInsert, ctrl, alt);
    case SDLK_DELETE:
      return Named(Key::kDelete, ctrl, alt);
    case SDLK_PAUSE:
    case SDLK_CANCEL:
      return Named(Key::kBreak, ctrl, alt);
    default:
      break;
  }
  // F1 to F12 are consecutive key codes, so SDLK_F5 gives function 5.
  if (keycode >= SDLK_F1 && keycode <= SDLK_F12) {
    KeyEvent k = Named(Key::kFunction, ctrl, alt);
    k.function = keycode - SDLK_F1 + 1;
    return k;
  }
  // With Ctrl held there is no text, so Ctrl with a letter comes from the key code: SDLK_c gives
  // 'c' with ctrl set.
  if (ctrl && keycode >= SDLK_a && keycode <= SDLK_z) {
    KeyEvent k = Named(Key::kCharacter, ctrl, alt);
    k.character = static_cast<char32_t>('a' + (keycode - SDLK_a));
    return k;
  }
  return std::nullopt;
}

void SetWindowLostHandler(void (*handler)()) {
  window_lost_handler = handler;
}

#else  // no SDL2 in this build

// Without SDL every entry point is a stub: connecting fails with a reason, and everything else
// does nothing or reports that there is no window.
void SetWindowLostHandler(void (*)()) {}

bool WindowDisplayBuilt() {
  return false;
}
bool ConnectWindowSystem(std::string& reason) {
  reason = "this build has no window display (SDL2)";
  return false;
}
void OpenWindow(int, int) {}
void SetWindowTitle(const std::string&) {}
void CloseWindow() {}
bool WindowSize(int&, int&) {
  return false;
}
void DrawWindow(const Picture&, int, int, Rgb) {}
void PollWindow(InputEvents&, int) {}
std::optional<KeyEvent> WindowKey(int, bool, bool) {
  return std::nullopt;
}

#endif

void WindowTextInput(const char* text, InputEvents& events) {
  for (const char* p = text; *p != '\0';) {
    const auto lead = static_cast<unsigned char>(*p);
    // The length comes from the lead byte: below 80h one byte, C2h–DFh two, E0h–EFh three, F0h and
    // above four. A lead of 80h–C1h counts as one byte and becomes FFFDh below.
    std::size_t length = lead < 0x80    ? 1
                         : lead >= 0xF0 ? 4
                         : lead >= 0xE0 ? 3
                         : lead >= 0xC2 ? 2
                                        : 1;
    // Takes the payload bits of the lead: for 'é' (C3h A9h) the lead gives 03h, which is shifted
    // and joined with the low six bits of A9h, 29h, to give E9h.
    char32_t code = length == 1   ? lead
                    : length == 2 ? lead & 0x1F
                    : length == 3 ? lead & 0x0F
                                  : lead & 0x07;
    std::size_t i = 1;
    // Stops at the first byte that is not a continuation byte (the terminating NUL among them), so
    // a cut-off sequence consumes only its valid bytes.
    for (; i < length && (static_cast<unsigned char>(p[i]) & 0xC0) == 0x80; ++i) {
      code = code << 6 | (static_cast<unsigned char>(p[i]) & 0x3F);
    }
    // A short sequence or a 80h–C1h lead gives a single FFFDh.
    const bool whole = i == length && (lead < 0x80 || lead >= 0xC2);
    KeyEvent k;
    k.character = whole ? code : 0xFFFD;
    events.push_back(KeyInput(k));
    // Advances by at least one byte and never past the NUL, so the loop always ends.
    p += i;
  }
}

}  // namespace display
