#include "flikka/platform/Platform.h"

#include <time.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "common/Stops.h"
#include "flikka/platform/Adapter.h"
#include "flikka/platform/BiosKeyboard.h"
#include "flikka/platform/KeyNames.h"
#include "flikka/platform/MemoryPool.h"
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

// The emulated PC, one per process.
struct Machine {
  PlatformSettings settings;
  bool settings_loaded = false;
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
  std::uint64_t virtual_ms = 0;
  unsigned dumps_written = 0;
};

Machine& M() {
  static Machine* machine = new Machine;  // never destroyed: the stops may run late
  return *machine;
}

// Interrupt requests (SIGINT) since the last keyboard poll. Filled by the
// signal handler, so only a lock-free counter.
std::atomic<int> pending_interrupts{0};
static_assert(std::atomic<int>::is_always_lock_free);

void OnInterrupt() {
  pending_interrupts.fetch_add(1, std::memory_order_relaxed);
}

MemoryPool& Pool() {
  Machine& m = M();
  if (!m.pool_ready) {
    InitPool(m.pool, m.settings.pool_size);
    m.pool_ready = true;
  }
  return m.pool;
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
  Machine& m = M();
  Display& d = m.display;
  if (!d.drawing || !m.graphics_on || m.geometry == nullptr) return;
  int columns = 80, rows = 24;
  TerminalSize(columns, rows);
  const std::size_t size = m.geometry->memory_size;
  const bool resized = columns != d.shown.columns || rows != d.shown.rows;
  if (!resized && std::memcmp(d.presented, m.screen, size) == 0) return;
  CellGrid wanted = RenderScreen(*m.geometry, m.screen, columns, rows);
  if (!WriteTerminal(DrawChanges(d.shown, wanted))) {
    d.drawing = false;  // the terminal is gone; the show goes on unseen
    return;
  }
  d.shown = std::move(wanted);
  std::memcpy(d.presented, m.screen, size);
}

void EnterWords(const std::vector<std::uint16_t>& words) {
  for (std::uint16_t word : words) EnterKey(M().keys.bios, word);
}

// What the keyboard interrupt would have put into the BIOS buffer by now.
void PollKeyboard() {
  Machine& m = M();
  for (int n = pending_interrupts.exchange(0); n > 0; --n) EnterKey(m.keys.bios, kCtrlCWord);
  if (!m.reading_terminal || !TerminalSessionActive()) return;
  std::vector<std::uint16_t> words;
  DecodeTermBytes(m.decoder, ReadTerminalBytes(), false, words);
  if (!m.decoder.pending.empty()) {
    const bool more = WaitForTerminalInput(kEscapeWaitMs);
    DecodeTermBytes(m.decoder, more ? ReadTerminalBytes() : "", !more, words);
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
  Machine& m = M();
  m.reading_terminal = !m.settings.keys_scripted && OpenTerminal();
  if (m.display.drawing) {
    BeginTerminalSession(m.reading_terminal ? TerminalUse::kDrawAndRead : TerminalUse::kDrawOnly);
    m.display.shown = CellGrid{};
  } else if (m.reading_terminal) {
    BeginTerminalSession(TerminalUse::kReadOnly);
  }
}

void LeaveGraphicsMode() {
  Machine& m = M();
  if (!m.graphics_on) return;
  m.graphics_on = false;
  EndTerminalSession();
  m.decoder = TermKeyDecoder{};
}

}  // namespace

bool LoadPlatformSettings(std::string& message) {
  Machine& m = M();
  PlatformSettings settings;
  const SettingLookup lookup = [](const char* name) -> const char* { return std::getenv(name); };
  if (!ReadPlatformSettings(lookup, settings, message)) return false;
  const bool drawing = WantsTerminalDisplay(settings);
  if (drawing && !OpenTerminal()) {
    message = "FLIKKA_DISPLAY: \"terminal\" asked for, but there is no controlling terminal";
    return false;
  }
  m.settings = std::move(settings);
  m.settings_loaded = true;
  m.display.drawing = drawing;
  m.pool_ready = false;
  return true;
}

void SetPreferredDriver(int driver) {
  M().preferred_driver = driver;
}

void DisableBreakAbort() {
  SetInterruptHandler(&OnInterrupt);
}

GraphicsResult OpenGraphics() {
  Machine& m = M();
  GraphicsResult result;
  switch (m.settings.adapter) {
    case AdapterChoice::kFromFile:
      m.geometry = m.preferred_driver == kHerculesDriver ? &kHerculesGeometry : &kCgaGeometry;
      break;
    case AdapterChoice::kCga:
      m.geometry = &kCgaGeometry;
      break;
    case AdapterChoice::kHercules:
      m.geometry = &kHerculesGeometry;
      break;
    case AdapterChoice::kEga:
    case AdapterChoice::kVga:
      m.geometry = nullptr;
      break;
    case AdapterChoice::kNone:
      // Detection failed: the driver variable carries the error code too.
      return GraphicsResult{kNotDetected, 0, kNotDetected};
  }
  if (m.geometry != nullptr) {
    result.driver = m.geometry->driver;
    result.mode = m.geometry->mode;
  } else if (m.settings.adapter == AdapterChoice::kEga) {
    result.driver = kEgaDriver;
    result.mode = kEgaMode;
  } else {
    result.driver = kVgaDriver;
    result.mode = kVgaMode;
  }
  // Entering a graphics mode clears the screen memory.
  std::memset(m.screen, 0, sizeof m.screen);
  m.graphics_on = true;
  BeginScreenSession();
  PresentScreen();
  return result;
}

std::string GraphErrorText(int result) {
  if (result == kNotDetected) return "Graphics hardware not detected";
  return "Graphics error (" + std::to_string(result) + ")";
}

void DrawImageBlock(int x, int y, const std::uint8_t* block, std::size_t block_size) {
  Machine& m = M();
  if (!m.graphics_on || m.geometry == nullptr) return;
  DrawBlock(*m.geometry, m.screen, x, y, block, block_size);
}

void CloseGraphics() {
  LeaveGraphicsMode();
}

void RestoreTextMode() {
  LeaveGraphicsMode();
}

std::uint8_t* ScreenMemory() {
  return M().screen;
}

std::size_t ScreenMemorySize() {
  const Machine& m = M();
  return m.geometry != nullptr ? m.geometry->memory_size : 0;
}

void DelayMs(unsigned milliseconds) {
  Machine& m = M();
  PresentScreen();
  if (m.settings.virtual_clock) {
    m.virtual_ms += milliseconds;
  } else {
    SleepMs(milliseconds);
  }
}

bool KeyInBiosBuffer() {
  Machine& m = M();
  ++m.keyboard_tests;
  PresentScreen();
  if (m.settings.keys_scripted) EnterScriptedKeys(m.settings.script, m.keyboard_tests, m.keys.bios);
  PollKeyboard();
  return KeyWaiting(m.keys.bios);
}

bool KeyAvailable() {
  PollKeyboard();
  return CodeWaiting(M().keys);
}

std::uint8_t ReadKeyCode() {
  Machine& m = M();
  for (;;) {
    PollKeyboard();
    if (CodeWaiting(m.keys)) return TakeKeyCode(m.keys);
    PresentScreen();
    if (m.reading_terminal && TerminalSessionActive()) {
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
  Machine& m = M();
  if (m.settings.dump_directory.empty() || !m.graphics_on || m.geometry == nullptr) return;
  const int error =
      WriteDumpFile(m.settings.dump_directory, ++m.dumps_written, PbmImage(*m.geometry, m.screen));
  if (error != 0) {
    SetIoError(ErrorNumberFromErrno(error));
    CheckIo();
  }
}

}  // namespace platform
