// A program on the display library for the session tests: it reads the
// terminal (with mouse reports) or a window and writes every event it gets
// as a line, until q. In the window it draws a picture of the window's
// size: the left half red, the right half blue.
//
//   display_session_probe terminal|window

#include <unistd.h>

#include <cstdio>
#include <string>

#include "common/Stops.h"
#include "display/TermInput.h"
#include "display/Terminal.h"
#include "display/Window.h"

using common::InitProcess;

namespace {

using namespace display;

// The words returned here are the ones the session tests wait for; "?" covers any value not
// listed.
const char* ActionName(MouseAction action) {
  switch (action) {
    case MouseAction::kPress:
      return "press";
    case MouseAction::kRelease:
      return "release";
    case MouseAction::kMove:
      return "move";
    case MouseAction::kWheelUp:
      return "wheel-up";
    case MouseAction::kWheelDown:
      return "wheel-down";
  }
  return "?";
}

// One line per event; true on q.
bool Describe(const InputEvent& e, std::string& out) {
  // A key line gives the Key value and the character code as numbers; a mouse line gives action,
  // button, x and y, as in "press 0 9 4".
  switch (e.kind) {
    case InputKind::kKey:
      if (e.key.key == Key::kCharacter && e.key.character == 'q') return true;
      out += "key " + std::to_string(static_cast<int>(e.key.key)) + " " +
             std::to_string(static_cast<unsigned>(e.key.character)) + "\r\n";
      break;
    case InputKind::kMouse:
      out += std::string(ActionName(e.mouse.action)) + " " + std::to_string(e.mouse.button) + " " +
             std::to_string(e.mouse.x) + " " + std::to_string(e.mouse.y) + "\r\n";
      break;
    case InputKind::kResize:
      out += "resize\r\n";
      break;
    case InputKind::kRedraw:
      out += "redraw\r\n";
      break;
    case InputKind::kClose:
      out += "close\r\n";
      // A close request ends the loop just as q does, after its line is written.
      return true;
  }
  return false;
}

int RunTerminal() {
  // Exit code 2 when there is no terminal, the same code as a usage error.
  if (!OpenTerminal()) return 2;
  BeginTerminalSession(TerminalUse::kDrawAndRead, true);
  // "ready" is written only after the session has begun, so the test's typed reports reach a
  // terminal that is already set up.
  WriteTerminal("ready\r\n");
  TermInputDecoder decoder;
  for (bool quit = false; !quit;) {
    // With nothing after 100 ms, the decoder gets empty input with the idle flag set, so a held
    // lone ESC can be finished as a key.
    const bool more = WaitForTerminalInput(100);
    InputEvents events;
    DecodeTermInput(decoder, more ? ReadTerminalBytes() : "", !more, events);
    std::string out;
    // The resize check runs on every pass and is written before that pass's events.
    if (TakeTerminalResize()) out += "resize\r\n";
    // Because of the short-circuit ||, once q is seen the later events in the same batch are not
    // described.
    for (const InputEvent& e : events) quit = quit || Describe(e, out);
    WriteTerminal(out);
  }
  EndTerminalSession();
  return 0;
}

// Fills the picture blue and paints x below width / 2 red: for 320 columns, 0 to 159 are red and
// 160 to 319 blue; with an odd width, the extra column is blue.
void Draw() {
  int width = 0, height = 0;
  if (!WindowSize(width, height)) return;
  Picture p = MakeRgbPicture(width, height, {0, 0, 255});
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width / 2; ++x) {
      // Index gives a pixel number, and 3 bytes per pixel give the offset of its R, G, B.
      std::uint8_t* px = p.pixels.data() + 3 * p.Index(x, y);
      px[0] = 255;
      px[2] = 0;
    }
  }
  DrawWindow(p, 0, 0);
}

int RunWindow() {
  std::string reason;
  if (!ConnectWindowSystem(reason)) {
    std::fprintf(stderr, "%s\n", reason.c_str());
    return 2;
  }
  SetWindowTitle("display-session-probe");
  OpenWindow(320, 240);
  // The first picture is drawn before "ready", so a screenshot taken after that line sees it.
  Draw();
  std::printf("ready\n");
  std::fflush(stdout);
  for (bool quit = false; !quit;) {
    InputEvents events;
    PollWindow(events, 100);
    std::string out;
    for (const InputEvent& e : events) {
      quit = quit || Describe(e, out);
      // Redrawing on resize or redraw keeps the picture the window's current size.
      if (e.kind == InputKind::kResize || e.kind == InputKind::kRedraw) Draw();
    }
    std::fputs(out.c_str(), stdout);
    std::fflush(stdout);
  }
  CloseWindow();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  InitProcess();
  // Any argument count other than one leaves the mode empty and falls through to the usage
  // message.
  const std::string mode = argc == 2 ? argv[1] : "";
  if (mode == "terminal") return RunTerminal();
  if (mode == "window") return RunWindow();
  std::fprintf(stderr, "usage: display_session_probe terminal|window\n");
  return 2;
}
