#include "flikka/platform/Platform.h"

#include <time.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "common/Stops.h"
#include "flikka/platform/BiosKeyboard.h"
#include "flikka/platform/KeyNames.h"
#include "flikka/platform/MemoryPool.h"
#include "flikka/platform/ScreenDrawing.h"
#include "flikka/platform/ScreenDump.h"
#include "flikka/platform/Settings.h"
#include "flikka/platform/TermKeys.h"
#include "flikka/platform/TermRender.h"
#include "flikka/platform/Terminal.h"

namespace platform {

namespace {

// How long the rest of an escape sequence may take to arrive before a lone
// ESC is taken as the ESC key.
constexpr int kEscapeWaitMs = 30;

struct Display {
  bool drawing = false;                           // the screen is shown on the terminal
  CellGrid shown;                                 // what the terminal shows now
  std::uint8_t presented[kMaxScreenMemory] = {};  // the memory it was drawn from
};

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
  TermKeyDecoder decoder;

  Display display;
  unsigned dumps_written = 0;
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

bool WantsTerminalDisplay(const PlatformSettings& settings) {
  switch (settings.display) {
    case DisplayChoice::kTerminal:
      return true;
    case DisplayChoice::kNone:
      return false;
    case DisplayChoice::kAuto:
      return OpenTerminal();
  }
  return false;
}

// Shows the screen memory on the terminal when it changed since it was last
// shown, or when the terminal was resized.
void PresentScreen() {
  Display& d = machine.display;
  if (!d.drawing || !machine.graphics_on || machine.geometry == nullptr) return;
  int columns = 80, rows = 24;
  TerminalSize(columns, rows);
  const std::size_t size = machine.geometry->memory_size;
  const bool resized = columns != d.shown.columns || rows != d.shown.rows;
  if (!resized && std::memcmp(d.presented, machine.screen, size) == 0) return;
  CellGrid wanted = RenderScreen(*machine.geometry, machine.screen, columns, rows);
  if (!WriteTerminal(DrawChanges(d.shown, wanted))) {
    d.drawing = false;  // the terminal is gone; the show goes on unseen
    return;
  }
  d.shown = std::move(wanted);
  std::memcpy(d.presented, machine.screen, size);
}

void EnterWords(const std::vector<std::uint16_t>& words) {
  for (std::uint16_t word : words) EnterKey(machine.keys.bios, word);
}

// What the keyboard interrupt would have put into the BIOS buffer by now.
void PollKeyboard() {
  for (int n = pending_interrupts.exchange(0); n > 0; --n) EnterKey(machine.keys.bios, kCtrlCWord);
  if (!machine.reading_terminal || !TerminalSessionActive()) return;
  std::vector<std::uint16_t> words;
  DecodeTermBytes(machine.decoder, ReadTerminalBytes(), false, words);
  if (!machine.decoder.pending.empty()) {
    const bool more = WaitForTerminalInput(kEscapeWaitMs);
    DecodeTermBytes(machine.decoder, more ? ReadTerminalBytes() : "", !more, words);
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
  if (machine.display.drawing) {
    BeginTerminalSession(machine.reading_terminal ? TerminalUse::kDrawAndRead
                                                  : TerminalUse::kDrawOnly);
    machine.display.shown = CellGrid{};
  } else if (machine.reading_terminal) {
    BeginTerminalSession(TerminalUse::kReadOnly);
  }
}

void LeaveGraphicsMode() {
  if (!machine.graphics_on) return;
  machine.graphics_on = false;
  EndTerminalSession();
  machine.decoder = TermKeyDecoder{};
}

}  // namespace

bool LoadPlatformSettings(std::string& message) {
  PlatformSettings settings;
  const SettingLookup lookup = [](const char* name) -> const char* { return std::getenv(name); };
  if (!ReadPlatformSettings(lookup, settings, message)) return false;
  const bool drawing = WantsTerminalDisplay(settings);
  if (drawing && !OpenTerminal()) {
    message = "FLIKKA_DISPLAY: \"terminal\" asked for, but there is no controlling terminal";
    return false;
  }
  machine.settings = std::move(settings);
  machine.display.drawing = drawing;
  machine.pool_ready = false;
  return true;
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
  if (!machine.settings.virtual_clock) SleepMs(milliseconds);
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
    PresentScreen();
    if (machine.reading_terminal && TerminalSessionActive()) {
      WaitForTerminalInput(100);
    } else {
      SleepMs(20);  // only Ctrl-C can still bring a key
    }
  }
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
  const int error = WriteDumpFile(machine.settings.dump_directory, ++machine.dumps_written,
                                  PbmImage(*machine.geometry, machine.screen));
  if (error != 0) {
    SetIoError(ErrorNumberFromErrno(error));
    CheckIo();
  }
}

}  // namespace platform
