#include "flikka/platform/Platform.h"

#include <time.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "common/Stops.h"
#include "display/TermInput.h"
#include "display/Terminal.h"
#include "display/Window.h"
#include "flikka/platform/BiosKeyboard.h"
#include "flikka/platform/HostDisplay.h"
#include "flikka/platform/KeyNames.h"
#include "flikka/platform/KeyWords.h"
#include "flikka/platform/MemoryPool.h"
#include "flikka/platform/ScreenDrawing.h"
#include "flikka/platform/ScreenDump.h"
#include "flikka/platform/Settings.h"

using common::CheckIo;
using common::ErrorNumberFromErrno;
using common::SetInterruptHandler;
using common::SetIoError;
using common::StopProgram;
using pic::AdapterGeometry;
using pic::kCgaGeometry;
using pic::kEgaDriver;
using pic::kEgaMode;
using pic::kHerculesDriver;
using pic::kHerculesGeometry;
using pic::kMaxScreenMemory;
using pic::kVgaDriver;
using pic::kVgaMode;

namespace platform {

using namespace display;

namespace {

// How long the rest of an escape sequence may take to arrive before a lone
// ESC is taken as the ESC key.
constexpr int kEscapeWaitMs = 30;

// The state of the emulated PC. It belongs to the platform, not to the
// program running on it: the show's own run state knows nothing of it.
struct MachineState {
  PlatformSettings settings;
  bool pool_ready = false;
  MemoryPool pool;
  int preferred_driver = -1;

  const AdapterGeometry* geometry = nullptr;  // nullptr: nothing drawable
  bool graphics_on = false;
  std::uint8_t screen[kMaxScreenMemory] = {};

  KeyReader keys;
  std::uint64_t keyboard_tests = 0;
  bool reading_terminal = false;  // keys come from the terminal
  TermInputDecoder decoder;

  std::uint64_t virtual_ms = 0;  // the virtual clock, advanced by the delays
  unsigned dumps_written = 0;
  std::string show_name = "flikka";  // for the window's title

  DisplayLostAction display_lost = nullptr;
};

// One machine per process. Nothing calls the platform before main, and the
// machine is never destroyed: whatever runs at the end of the process (a
// stop called from another file's clean-up, the exit hook, the return from
// a test program's main) finds it whole, in whatever order the static objects
// of the other files are destroyed.
MachineState& machine = *new MachineState;

// Interrupt requests (SIGINT) since the last keyboard poll. Filled by the
// signal handler, so only a lock-free counter.
std::atomic<int> pending_interrupts{0};
static_assert(std::atomic<int>::is_always_lock_free);

void OnInterrupt() {
  pending_interrupts.fetch_add(1, std::memory_order_relaxed);
}

MemoryPool& Pool() {
  if (!machine.pool_ready) {
    InitPool(machine.pool, machine.settings.pool_size);
    machine.pool_ready = true;
  }
  return machine.pool;
}

// The emulated PC's clock in microseconds: the virtual one advances only
// by the delays, so a virtual show draws the same frames on every run.
long long ClockUs() {
  if (machine.settings.virtual_clock) return static_cast<long long>(machine.virtual_ms) * 1000;
  struct timespec now = {};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

// Shows the screen memory if it changed since it was last shown, or the
// terminal or window changed, and a frame is due; `waiting` for a key, at
// once.
void PresentScreen(bool waiting = false) {
  if (!machine.graphics_on || machine.geometry == nullptr) return;
  ShowScreen(*machine.geometry, machine.screen, ClockUs(), waiting);
}

// Milliseconds until a frame held back by the frame rate is due; -1 when
// none is.
int HeldFrameDue() {
  if (!machine.graphics_on || machine.geometry == nullptr) return -1;
  return HeldFrameDueMs(*machine.geometry, machine.screen, ClockUs());
}

void EnterWords(const std::vector<std::uint16_t>& words) {
  for (std::uint16_t word : words) EnterKey(machine.keys.bios, word);
}

// The terminal's bytes as key words; its mouse reports enter nothing.
void DecodeTerminalKeys(std::string_view bytes, bool idle, std::vector<std::uint16_t>& words) {
  InputEvents events;
  DecodeTermInput(machine.decoder, bytes, idle, events);
  AppendKeyWords(events, words);
}

// What the keyboard interrupt would have put into the BIOS buffer by now.
void PollKeyboard() {
  for (int n = pending_interrupts.exchange(0); n > 0; --n) EnterKey(machine.keys.bios, kCtrlCWord);
  std::vector<std::uint16_t> words;
  if (DisplayIsWindow()) {
    bool close_requested = false;
    PollWindowKeys(words, close_requested, 0);
    // Closing the window ends the show as Ctrl-C does, scripted keys or not.
    if (close_requested) EnterKey(machine.keys.bios, kCtrlCWord);
    if (machine.settings.keys_scripted) words.clear();
  }
  if (machine.reading_terminal && TerminalSessionActive()) {
    DecodeTerminalKeys(TerminalKeyBytes(ReadTerminalBytes(), false), false, words);
    if (!machine.decoder.pending.empty() || TerminalAnswerPending()) {
      const bool more = WaitForTerminalInput(kEscapeWaitMs);
      const std::string keys = TerminalKeyBytes(more ? ReadTerminalBytes() : "", !more);
      DecodeTerminalKeys(keys, !more, words);
    }
  }
  EnterWords(words);
}

void SleepMs(unsigned milliseconds) {
  struct timespec left = {static_cast<time_t>(milliseconds / 1000),
                          static_cast<long>(milliseconds % 1000) * 1000000L};
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

void BeginScreenSession() {
  machine.reading_terminal = !machine.settings.keys_scripted && OpenTerminal();
  if (DisplayDrawsOnTerminal()) {
    BeginTerminalSession(machine.reading_terminal ? TerminalUse::kDrawAndRead
                                                  : TerminalUse::kDrawOnly);
  } else if (machine.reading_terminal) {
    BeginTerminalSession(TerminalUse::kReadOnly);
  }
  const std::string typed = StartDisplay();
  if (machine.reading_terminal) {
    std::vector<std::uint16_t> words;
    DecodeTerminalKeys(typed, false, words);
    EnterWords(words);
  }
}

void LeaveGraphicsMode() {
  if (!machine.graphics_on) return;
  // A frame held back by the frame rate still goes out: the last screen of
  // a show without delays is seen, if only for a moment.
  PresentScreen(true);
  machine.graphics_on = false;
  std::string failure, notice;
  const bool stopped = StopDisplay(failure, notice);
  const int error = errno;
  EndTerminalSession();
  machine.decoder = TermInputDecoder{};
  if (!notice.empty()) std::fprintf(stderr, "flikka: %s\n", notice.c_str());
  if (!stopped) {
    // The show has ended; its recording is lost, and the run must not end
    // as a success.
    std::fprintf(stderr, "flikka: %s\n", failure.c_str());
    SetIoError(error != 0 ? ErrorNumberFromErrno(error) : ErrorNumberFromErrno(EIO));
    CheckIo();
  }
}

// Sleeps, sending a frame held back by the frame rate when it falls due.
void SleepShowingFrames(unsigned milliseconds) {
  const int due = HeldFrameDue();
  if (due >= 0 && static_cast<unsigned>(due) < milliseconds) {
    SleepMs(static_cast<unsigned>(due));
    PresentScreen();
    milliseconds -= static_cast<unsigned>(due);
  }
  SleepMs(milliseconds);
}

}  // namespace

bool LoadPlatformSettings(std::string& message) {
  PlatformSettings settings;
  const SettingLookup lookup = [](const char* name) -> const char* { return std::getenv(name); };
  if (!ReadPlatformSettings(lookup, settings, message)) return false;
  if (!SelectDisplay(settings, message)) return false;
  machine.settings = std::move(settings);
  machine.pool_ready = false;
  return true;
}

namespace {

// Runs inside Xlib, which must not get control back.
void OnWindowLost() {
  if (machine.display_lost != nullptr) machine.display_lost();
  EndTerminalSession();
  StopProgram(1);
}

}  // namespace

void SetDisplayLostAction(DisplayLostAction action) {
  machine.display_lost = action;
  SetWindowLostHandler(&OnWindowLost);
}

bool ReportTerminalProbe(std::string& report) {
  return DescribeTerminal(report);
}

void SetPreferredDriver(int driver) {
  machine.preferred_driver = driver;
}

void DisableBreakAbort() {
  SetInterruptHandler(&OnInterrupt);
}

GraphicsResult OpenGraphics() {
  GraphicsResult result;
  switch (machine.settings.adapter) {
    case AdapterChoice::kFromFile:
      machine.geometry =
          machine.preferred_driver == kHerculesDriver ? &kHerculesGeometry : &kCgaGeometry;
      break;
    case AdapterChoice::kCga:
      machine.geometry = &kCgaGeometry;
      break;
    case AdapterChoice::kHercules:
      machine.geometry = &kHerculesGeometry;
      break;
    case AdapterChoice::kEga:
    case AdapterChoice::kVga:
      machine.geometry = nullptr;
      break;
    case AdapterChoice::kNone:
      // Detection failed: the driver variable carries the error code too.
      return GraphicsResult{kNotDetected, 0, kNotDetected};
  }
  if (machine.geometry != nullptr) {
    result.driver = machine.geometry->driver;
    result.mode = machine.geometry->mode;
  } else if (machine.settings.adapter == AdapterChoice::kEga) {
    result.driver = kEgaDriver;
    result.mode = kEgaMode;
  } else {
    result.driver = kVgaDriver;
    result.mode = kVgaMode;
  }
  // Entering a graphics mode clears the screen memory.
  std::memset(machine.screen, 0, sizeof machine.screen);
  machine.graphics_on = true;
  BeginScreenSession();
  PresentScreen();
  return result;
}

std::string GraphErrorText(int result) {
  if (result == kNotDetected) return "Graphics hardware not detected";
  return "Graphics error (" + std::to_string(result) + ")";
}

void DrawImageBlock(int x, int y, const std::uint8_t* block, std::size_t block_size) {
  if (!machine.graphics_on || machine.geometry == nullptr) return;
  DrawBlock(*machine.geometry, machine.screen, x, y, block, block_size);
}

void CloseGraphics() {
  LeaveGraphicsMode();
}

void RestoreTextMode() {
  LeaveGraphicsMode();
}

std::uint8_t* ScreenMemory() {
  return machine.screen;
}

void DelayMs(unsigned milliseconds) {
  PresentScreen();
  // On the virtual clock the time passes at once.
  if (machine.settings.virtual_clock) {
    machine.virtual_ms += milliseconds;
  } else {
    SleepShowingFrames(milliseconds);
  }
}

bool KeyInBiosBuffer() {
  ++machine.keyboard_tests;
  PresentScreen();
  if (machine.settings.keys_scripted)
    EnterScriptedKeys(machine.settings.script, machine.keyboard_tests, machine.keys.bios);
  PollKeyboard();
  return KeyWaiting(machine.keys.bios);
}

bool KeyAvailable() {
  PollKeyboard();
  return CodeWaiting(machine.keys);
}

std::uint8_t ReadKeyCode() {
  for (;;) {
    PollKeyboard();
    if (CodeWaiting(machine.keys)) return TakeKeyCode(machine.keys);
    PresentScreen(true);
    constexpr int kWaitMs = 100;
    if (DisplayIsWindow()) {
      std::vector<std::uint16_t> words;
      bool close_requested = false;
      PollWindowKeys(words, close_requested, kWaitMs);
      if (close_requested) EnterKey(machine.keys.bios, kCtrlCWord);
      if (!machine.settings.keys_scripted) EnterWords(words);
    } else if (machine.reading_terminal && TerminalSessionActive()) {
      WaitForTerminalInput(kWaitMs);
    } else {
      SleepMs(20);  // only Ctrl-C can still bring a key
    }
  }
}

void BeginShowPass(unsigned repetitions) {
  if (!machine.graphics_on || machine.geometry == nullptr) return;
  PresentScreen();
  const bool keys_may_come = machine.reading_terminal ||
                             (machine.settings.keys_scripted &&
                              machine.settings.script.next < machine.settings.script.keys.size());
  NoteShowPass(ClockUs(), repetitions, keys_may_come);
}

bool ShowMayEnd() {
  return machine.graphics_on && DisplayHasEnough();
}

void* TakeBuffer(std::size_t size) {
  return TakeBlock(Pool(), size);
}

void ReleaseBuffer(void* buffer) {
  ReleaseBlock(Pool(), buffer);
}

std::int32_t LargestFreeBlock() {
  return static_cast<std::int32_t>(std::min<std::size_t>(LargestFree(Pool()), INT32_MAX));
}

void DumpScreen() {
  if (machine.settings.dump_directory.empty() || !machine.graphics_on ||
      machine.geometry == nullptr)
    return;
  const AdapterGeometry& g = *machine.geometry;
  const bool png = machine.settings.dump_png;
  const std::string image = png ? MonitorPngImage(g, machine.screen, machine.settings.colour)
                                : PbmImage(g, machine.screen);
  // An image is never empty; libpng gives none only without memory.
  const int error = image.empty()
                        ? ENOMEM
                        : WriteDumpFile(machine.settings.dump_directory, ++machine.dumps_written,
                                        image, png ? "png" : "pbm");
  if (error != 0) {
    SetIoError(ErrorNumberFromErrno(error));
    CheckIo();
  }
}

}  // namespace platform

namespace platform {

void NameShow(std::string_view file_name) {
  machine.show_name = file_name;
  TitleDisplay(machine.show_name, 0);
}

void NameScreen(unsigned number) {
  TitleDisplay(machine.show_name, number);
}

}  // namespace platform
