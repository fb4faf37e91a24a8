/*
 * Runs the view loop, interactive or scripted. RunViewSession starts the display and builds the
 * start camera. It then repeats two steps: it presents a frame whenever the Session is dirty, and
 * it feeds input events, from the script or from polling the display, to OnEvent, which dispatches
 * to OnKey or OnMouse. The handlers change the shared Session (camera, toggles, drag state, quit)
 * and mark it dirty so the next pass redraws. A lost display or an unwritable frame ends the loop
 * with kExitOutput, and the notice is reported on the way out.
 */
#include "zmtool/ViewSession.h"

#include <signal.h>
#include <sys/stat.h>
#include <time.h>

#include <cmath>
#include <cstdio>
#include <vector>

#include "common/OutputFile.h"
#include "display/PicturePng.h"
#include "zmtool/Tool.h"
#include "zmtool/ViewRaster.h"

using common::kExitOk;
using common::kExitOutput;
using common::WriteOutputFile;

using display::InputEvent;
using display::InputKind;
using display::Key;
using display::MouseAction;

namespace {

// Each + or wheel-up multiplies the zoom by this, each - or wheel-down by its inverse.
constexpr double kZoomStep = 1.5;
constexpr const char* kHelp =
    "arrows/hjkl pan   + - zoom   m Mercator   g globe\n"
    "r start view   f fit data   c graticule   s save PNG\n"
    "wheel zooms at the pointer, drag pans or turns\n"
    "? this help   q or Esc quit";

// dirty starts true so the first pass of the loop draws before any input is read.
struct Session {
  Session(ViewDisplay& d, const ViewScene& sc, const ViewRun& r) : display(d), scene(sc), run(r) {}
  ViewDisplay& display;
  const ViewScene& scene;
  const ViewRun& run;
  ViewCamera camera;
  bool graticule = false;
  bool help = false;
  bool quit = false;
  bool dirty = true;
  bool have_pointer = false;
  double pointer_x = 0, pointer_y = 0;
  bool dragging = false;
  double drag_x = 0, drag_y = 0;
  std::string notice;  // the last save's outcome
  display::Picture frame;
  std::uint64_t drawn = 0;
  unsigned frame_number = 0;
  int exit_code = kExitOk;
};

// Signs become hemisphere letters: lat -33.5, lon 151.25 gives "33.5000S 151.2500E".
std::string Degrees(double lat, double lon) {
  char text[48];
  std::snprintf(text, sizeof text, "%.4f%c %.4f%c", std::fabs(lat), lat < 0 ? 'S' : 'N',
                std::fabs(lon), lon < 0 ? 'W' : 'E');
  return text;
}

std::string StatusText(const Session& s) {
  std::string text;
  double lat = 0, lon = 0;
  // The place is shown only after a mouse event, and only where PixelToPlace finds one for that
  // pixel.
  if (s.have_pointer && PixelToPlace(s.camera, s.pointer_x, s.pointer_y, lat, lon)) {
    text += Degrees(lat, lon) + "  ";
  }
  char scale[48];
  std::snprintf(scale, sizeof scale, "%.3g km/px  ", KmPerPixel(s.camera));
  text += scale + DescribeView(s.camera) + "  " + std::to_string(s.drawn) + " of " +
          std::to_string(s.scene.points.size()) + " points";
  if (!s.notice.empty()) text += "  " + s.notice;
  return text + "  ? help";
}

bool Exists(const std::string& name) {
  struct stat st;
  // lstat counts a dangling symbolic link as a name taken.
  return lstat(name.c_str(), &st) == 0;
}

// The view as a PNG under the first name zmtool-view-N.png not taken.
void SaveView(Session& s) {
  std::string name;
  // When every number up to 99999 is taken, the last name tried is used.
  for (unsigned n = 1; n < 100000; ++n) {
    name = "zmtool-view-" + std::to_string(n) + ".png";
    if (!Exists(name)) break;
  }
  const std::string png = display::EncodePicturePng(s.frame);
  std::string error;
  const std::vector<std::uint8_t> bytes(png.begin(), png.end());
  // An empty encoding is reported as out of memory rather than written.
  if (png.empty() || !WriteOutputFile(name, bytes, "zmtool", error)) {
    s.notice = "not saved: " + name + ": " + (png.empty() ? std::string("out of memory") : error);
  } else {
    s.notice = "saved " + name;
  }
}

void WriteFrameFile(Session& s) {
  char name[32];
  // Numbers start at 1 because of the pre-increment, so the first frame is frame-0001.png.
  std::snprintf(name, sizeof name, "/frame-%04u.png", ++s.frame_number);
  const std::string path = s.run.frames_dir + name;
  const std::string png = display::EncodePicturePng(s.frame);
  std::string error;
  const std::vector<std::uint8_t> bytes(png.begin(), png.end());
  if (png.empty() || !WriteOutputFile(path, bytes, "zmtool", error)) {
    // A frame that cannot be written ends the session, and the notice becomes the message reported
    // on exit.
    s.exit_code = kExitOutput;
    s.quit = true;
    s.notice = path + ": " + (png.empty() ? std::string("out of memory") : error);
  }
}

void OnKey(Session& s, const display::KeyEvent& k) {
  const double w = s.camera.width, h = s.camera.height;
  // Only character keys give a code here; arrows and Esc are mapped to letters below.
  char32_t c = k.key == Key::kCharacter ? k.character : 0;
  // The window gives Ctrl with a letter as the letter with ctrl set; the
  // terminal in raw mode as the control character.
  if (k.ctrl && (c == 'c' || c == 'z')) c = c - 'a' + 1;
  // Folding arrows into hjkl and Esc into q lets a single switch handle every key.
  switch (k.key) {
    case Key::kLeft:
      c = 'h';
      break;
    case Key::kRight:
      c = 'l';
      break;
    case Key::kUp:
      c = 'k';
      break;
    case Key::kDown:
      c = 'j';
      break;
    case Key::kEscape:
      c = 'q';
      break;
    default:
      break;
  }
  // Set first and cleared by the default case, so keys that do nothing cause no redraw.
  s.dirty = true;
  switch (c) {
    case 'h':
      // Each pan step is an eighth of the frame's width or height.
      PanCamera(s.camera, w / 8, 0);
      break;
    case 'l':
      PanCamera(s.camera, -w / 8, 0);
      break;
    case 'k':
      PanCamera(s.camera, 0, h / 8);
      break;
    case 'j':
      PanCamera(s.camera, 0, -h / 8);
      break;
    case '+':
    case '=':
      // Keyboard zoom is about the frame's centre; the wheel zooms about the pointer.
      ZoomCamera(s.camera, kZoomStep, w / 2, h / 2);
      break;
    case '-':
      ZoomCamera(s.camera, 1 / kZoomStep, w / 2, h / 2);
      break;
    case 'm':
      s.camera.projection = Projection::kMercator;
      BoundCamera(s.camera);
      break;
    case 'g':
      s.camera.projection = Projection::kGlobe;
      break;
    case 'r':
      s.camera = StartCamera(s.run.start, s.scene, s.camera.width, s.camera.height);
      break;
    case 'f': {
      // Dropping the region and centre makes StartCamera fall back to DefaultRegion of the data,
      // while the current projection is kept.
      ViewStart fit = s.run.start;
      fit.has_region = false;
      fit.has_center = false;
      fit.projection = s.camera.projection;
      s.camera = StartCamera(fit, s.scene, s.camera.width, s.camera.height);
      break;
    }
    case 'c':
      s.graticule = !s.graticule;
      break;
    case 's':
      SaveView(s);
      break;
    case '?':
      s.help = !s.help;
      break;
    case 'q':
    case 3:  // Ctrl-C, read as a key in raw mode
      s.quit = true;
      break;
    case 26:  // Ctrl-Z on a terminal: given back until the shell continues us
      // Only terminal displays suspend; a window or no display ignores Ctrl-Z.
      if (s.display.kind != ViewDisplayKind::kWindow && s.display.kind != ViewDisplayKind::kNone) {
        raise(SIGTSTP);
      }
      break;
    default:
      s.dirty = false;
      break;
  }
}

void OnMouse(Session& s, const display::MouseEvent& m) {
  double x = 0, y = 0;
  // ViewEventPixel gives the event's position in frame pixels, whatever unit the display reports.
  ViewEventPixel(s.display, m, s.camera.width, s.camera.height, x, y);
  s.have_pointer = true;
  s.pointer_x = x, s.pointer_y = y;
  s.dirty = true;  // the status line follows the pointer
  switch (m.action) {
    case MouseAction::kWheelUp:
      ZoomCamera(s.camera, kZoomStep, x, y);
      break;
    case MouseAction::kWheelDown:
      ZoomCamera(s.camera, 1 / kZoomStep, x, y);
      break;
    case MouseAction::kPress:
      if (m.button == 0) s.dragging = true, s.drag_x = x, s.drag_y = y;
      break;
    case MouseAction::kMove:
      if (s.dragging) {
        // Panning by the movement since the last event, then moving the anchor, keeps the dragged
        // point under the pointer.
        PanCamera(s.camera, x - s.drag_x, y - s.drag_y);
        s.drag_x = x, s.drag_y = y;
      }
      break;
    case MouseAction::kRelease:
      // The release applies whatever movement remains since the last move.
      if (s.dragging) PanCamera(s.camera, x - s.drag_x, y - s.drag_y);
      s.dragging = false;
      break;
  }
}

void OnEvent(Session& s, const InputEvent& e) {
  switch (e.kind) {
    case InputKind::kKey:
      OnKey(s, e.key);
      break;
    case InputKind::kMouse:
      OnMouse(s, e.mouse);
      break;
    case InputKind::kClose:
      s.quit = true;
      break;
    default:
      // Any other kind of event just forces a redraw.
      s.dirty = true;
      break;
  }
}

// Draws at the display's size now, shows the frame if it changed, and
// writes it to the frames folder when one is named.
void Present(Session& s) {
  int width = 0, height = 0;
  ViewFrameSize(s.display, width, height);
  if (width != s.camera.width || height != s.camera.height) {
    s.camera.width = width, s.camera.height = height;
  }
  // The picture is rebuilt only when the size changes, so unchanged frames reuse its memory.
  if (s.frame.width != width || s.frame.height != height) {
    s.frame = display::MakeRgbPicture(width, height);
  }
  s.drawn = DrawViewFrame(s.frame, s.camera, s.scene, s.graticule);
  // Comparing with what the display last showed keeps unchanged redraws, such as pointer moves,
  // from adding frame files.
  const bool differs =
      !(s.frame.width == s.display.shown.width && s.frame.height == s.display.shown.height &&
        s.frame.pixels == s.display.shown.pixels);
  if (differs && !s.run.frames_dir.empty()) WriteFrameFile(s);
  ShowViewFrame(s.display, s.frame, StatusText(s), s.help ? kHelp : "");
  s.dirty = false;
}

void Sleep(int ms) {
  if (ms <= 0) return;
  // 1500 ms becomes {1 s, 500000000 ns}.
  timespec t{ms / 1000, static_cast<long>(ms % 1000) * 1000000L};
  // An interrupted nanosleep leaves the time remaining in t, so the loop sleeps only the rest.
  while (nanosleep(&t, &t) != 0) {
  }
}

}  // namespace

ViewCamera StartCamera(const ViewStart& start, const ViewScene& scene, int width, int height) {
  const Region region =
      start.has_region ? start.region : DefaultRegion(scene.data, start.projection);
  // Without a centre, the middle of the region is used: latitudes -10 to 30 give 10.
  const double lat = start.has_center ? start.center_lat : (region.lat_min + region.lat_max) / 2;
  const double lon = start.has_center ? start.center_lon : (region.lon_min + region.lon_max) / 2;
  return CameraForRegion(start.projection, region, lat, lon, width, height);
}

int RunViewSession(ViewDisplay& display, const ViewScene& scene, const ViewRun& run) {
  Session s(display, scene, run);
  StartViewDisplay(display);
  int width = 0, height = 0;
  // The size is read before the first frame so that the start camera fits the display.
  ViewFrameSize(display, width, height);
  s.camera = StartCamera(run.start, scene, width, height);
  std::size_t next_step = 0;
  while (!s.quit) {
    if (s.dirty) Present(s);
    // Present can set quit when a frame file fails, so the loop leaves before reading more input.
    if (s.quit) break;
    display::InputEvents events;
    if (run.scripted) {
      // The end of the script ends the session even without q.
      if (next_step >= run.script.size()) break;
      const ScriptStep& step = run.script[next_step++];
      // Waits are skipped when there is no display, so a replay without one runs at once.
      if (display.kind != ViewDisplayKind::kNone) Sleep(step.wait_ms);
      events = step.events;
      // The window's own events (a resize, a close) still count; the
      // keyboard is not read while a script plays.
      if (display.kind == ViewDisplayKind::kWindow) PollViewDisplay(display, events, 0);
    } else {
      PollViewDisplay(display, events, 250);
    }
    // A lost display ends the session with kExitOutput and its message as the notice.
    if (!display.lost.empty()) {
      s.exit_code = kExitOutput;
      s.notice = display.lost;
      break;
    }
    for (const InputEvent& e : events) {
      OnEvent(s, e);
      // Events after a quit in the same batch are dropped.
      if (s.quit) break;
    }
    if (display.resized) s.dirty = true;
  }
  StopViewDisplay(display);
  // Only a failing session prints its notice; a save's notice is not reported on exit.
  if (s.exit_code != kExitOk) Complain(s.notice);
  return s.exit_code;
}
