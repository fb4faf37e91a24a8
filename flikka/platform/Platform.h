#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "pic/AdapterGeometry.h"

// The emulated PC that flikka runs on: a CGA or Hercules adapter with its
// screen memory, the graphics library calls flikka makes, the BIOS keyboard
// buffer, the 10 ms timer and the memory pool for screen buffers. What the
// user sees (a terminal, or nothing) and where keys come from is chosen by
// the FLIKKA_* environment settings.

namespace platform {

constexpr int kNotDetected = -2;  // result code: "Graphics hardware not detected"

// Reads the FLIKKA_* settings. Returns false and sets `message` (one line)
// when one is malformed, or when FLIKKA_DISPLAY=terminal finds no controlling
// terminal; the caller stops with exit code 4. Call once at start; without
// it every setting keeps its default.
bool LoadPlatformSettings(std::string& message);

// The driver code of the file's first picture, used to pick the adapter when
// FLIKKA_ADAPTER is unset; -1 when the file has no picture header.
void SetPreferredDriver(int driver);

// What ends the show when the window's display server goes away under it
// (FLIKKA_DISPLAY=window): a fault's stop, which sets text mode back as
// usual. It must not return; without one the process ends with exit 1.
using DisplayLostAction = void (*)();
void SetDisplayLostAction(DisplayLostAction action);

// flikka --probe: asks the controlling terminal what it can show, as a show
// would, and puts into `report` what it answered and the display that
// FLIKKA_DISPLAY=terminal takes. False when there is no controlling
// terminal.
bool ReportTerminalProbe(std::string& report);

// From now on Ctrl-C (also as SIGINT) and Ctrl-Break are key code 3 instead
// of ending the process.
void DisableBreakAbort();

struct GraphicsResult {
  int driver = 0;
  int mode = 0;
  int result = 0;  // 0 success, negative failure
};

// Enters graphics mode on the adapter FLIKKA_ADAPTER names, else the one
// SetPreferredDriver gave (CGA unless it was Hercules). The screen memory is
// cleared, and the terminal display, if any, takes over the terminal.
GraphicsResult OpenGraphics();
std::string GraphErrorText(int result);
// Copy mode. `block` holds `block_size` bytes: 16-bit width-1, 16-bit
// height-1, then rows of (width+7)/8 bytes, most significant bit leftmost.
// Never reads past block_size; a block too short for its rows is not drawn.
void DrawImageBlock(int x, int y, const std::uint8_t* block, std::size_t block_size);
void CloseGraphics();
// Sets text mode again; no effect when graphics mode was never entered.
void RestoreTextMode();

// The adapter's screen memory, from offset 0 (its memory_size: 16384 bytes
// for CGA, 32768 for Hercules); valid while graphics mode is on.
std::uint8_t* ScreenMemory();

// The screen memory is shown on the terminal whenever it changed, at the
// latest at the next delay step or keyboard test.
void DelayMs(unsigned milliseconds);
// One keyboard test: head and tail of the BIOS buffer differ. Scripted keys
// for this test (FLIKKA_KEYS) enter the buffer just before it.
bool KeyInBiosBuffer();
// A code waits: in the BIOS buffer, or the held scan code of an extended key.
bool KeyAvailable();
// Waits for a key if none waits. Extended keys give 0, then the scan code;
// Ctrl-C and Ctrl-Break give 3.
std::uint8_t ReadKeyCode();

// The show begins a pass over its screens, one of `repetitions` (0: until
// a key ends it). A recording learns from this when the show repeats.
void BeginShowPass(unsigned repetitions);
// True when the show may end before its time: its recording holds all it
// will (an endless show has shown its repeating pass, or a limit was
// reached).
bool ShowMayEnd();

// The memory pool that screen buffers come from.
void* TakeBuffer(std::size_t size);  // nullptr when no free block is large enough
void ReleaseBuffer(void* buffer);
std::int32_t LargestFreeBlock();

// With FLIKKA_DUMP set: writes the current screen as the next NNNNN.pbm,
// from 00001 on (NNNNN.png at the monitor's shape and in the phosphor's
// colour with FLIKKA_DUMP_FORMAT=png). A failed write is the I/O error stop.
void DumpScreen();

// What the window's title tells: the show's file, and the place of the
// screen on show among the file's shown screens (from 1).
void NameShow(std::string_view file_name);
void NameScreen(unsigned number);

}  // namespace platform
