#include "flikka/Keys.h"

#include "common/Console.h"
#include "common/Stops.h"
#include "flikka/Options.h"
#include "flikka/Quit.h"
#include "flikka/RunState.h"
#include "flikka/platform/Platform.h"

using common::CheckIo;
using common::EndOutput;
using common::StopProgram;
using common::WriteChar;
using common::WriteInt;
using common::WriteLineEnd;
using common::WriteText;

namespace {

constexpr std::uint8_t kCtrlC = 3;  // Ctrl-Break arrives as the same code
constexpr std::uint8_t kEsc = 27;

bool IsStopKey(std::uint8_t key) {
  return key == kCtrlC || key == kEsc || key == 'Q' || key == 'q';
}

// Line 2 begins with the screens in the file only once the file was read to
// its end; a show stopped in its first pass does not know that number.
void WriteStatistics() {
  if (!g.counts.first_pass) {
    WriteText("Number of screens in file: ");
    WriteInt(g.counts.screens_in_file);
    WriteText(". ");
    EndOutput();
  }
  WriteText("Maximum number of screens stored: ");
  WriteInt(g.counts.max_stored_count);
  WriteChar('.');
  WriteLineEnd();
  WriteText("Minimum memory available was about ");
  WriteInt(g.counts.min_free_memory);
  WriteText(" bytes.");
  WriteLineEnd();
  WriteText("Buffer was cleared ");
  WriteInt(g.counts.clear_count);
  WriteText(" times.");
  WriteLineEnd();
  CheckIo();
}

[[noreturn]] void ExitShow() {
  platform::CloseGraphics();
  WriteBanner();
  // Without a clearing the figures are those of the end, with every screen
  // still held.
  if (g.counts.clear_count == 0) {
    g.counts.max_stored_count = g.counts.stored_count;
    g.counts.min_free_memory = platform::LargestFreeBlock();
  }
  WriteStatistics();
  // The held scan code of an extended key would otherwise reach the shell.
  if (platform::KeyAvailable()) platform::ReadKeyCode();
  StopProgram(kFlikkaExitNormal);
}

}  // namespace

void HandleKey() {
  if (g.last_key != kEsc) g.last_key = platform::ReadKeyCode();
  if (g.options.stop_keys_only && !IsStopKey(g.last_key)) return;
  ExitShow();
}
