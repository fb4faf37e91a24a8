#include "flikka/SlideShow.h"

#include <cstring>
#include <string>

#include "common/Stops.h"
#include "flikka/Keys.h"
#include "flikka/PicFile.h"
#include "flikka/Quit.h"
#include "flikka/RunState.h"
#include "flikka/platform/Platform.h"

namespace err = common::err;
using common::CheckIo;
using common::CloseRecordFile;
using common::ErrorStop;
using common::StopProgram;
using pic::kCgaDriver;
using pic::kCgaGeometry;
using pic::kHerculesDriver;
using pic::kHerculesGeometry;
using pic::PicHeader;

namespace {

constexpr std::uint8_t kEsc = 27;

void EnterGraphicsMode() {
  platform::SetPreferredDriver(PeekFirstDriver(g.file));
  platform::GraphicsResult graphics = platform::OpenGraphics();
  if (graphics.result != 0) {
    QuitWithMessage(kFlikkaExitNoGraphics, platform::GraphErrorText(graphics.result));
  }
  if (graphics.driver == kHerculesDriver) {
    g.adapter = &kHerculesGeometry;
  } else if (graphics.driver == kCgaDriver) {
    g.adapter = &kCgaGeometry;
  } else {
    QuitWithMessage(kFlikkaExitNoGraphics, "Works only for CGA and Hercules adapters");
  }
}

// The window is gone with its display server: the show cannot go on, and
// ends as a graphics failure does.
void QuitOnDisplayLost() {
  QuitWithMessage(kFlikkaExitNoGraphics, "Connection to the display server lost");
}

void StartShow() {
  WriteBanner();
  std::string settings_fault;
  if (!platform::LoadPlatformSettings(settings_fault)) {
    QuitWithMessage(kFlikkaExitCommandLineFault, settings_fault);
  }
  g.options = ParseShowOptions();
  platform::NameShow(g.options.input_name.View());
  g.last_key = 0;
  platform::DisableBreakAbort();
  platform::SetDisplayLostAction(&QuitOnDisplayLost);
  OpenPicFile(g.file, g.options.input_name.View());
  EnterGraphicsMode();
  g.counts = ShowCounts{};
  g.pass_count = g.options.repetitions == 0 ? 1 : 0;
}

// A shown screen read from the file: the `screen_number`-th of this pass.
void CopyScreenToBuffer(std::uint8_t* buffer, unsigned screen_number) {
  std::memcpy(buffer, platform::ScreenMemory(), g.adapter->buffer_size);
  platform::NameScreen(screen_number);
  platform::DumpScreen();
}

// Replays happen only when no screen was ever released, so slot n holds
// the file's n-th shown screen.
void CopyBufferToScreen(const std::uint8_t* buffer, unsigned slot) {
  std::memcpy(platform::ScreenMemory(), buffer, g.adapter->buffer_size);
  platform::NameScreen(slot);
  platform::DumpScreen();
}

// The end of the show, as when it has shown everything: the exit sequence.
[[noreturn]] void EndShow() {
  g.last_key = kEsc;
  HandleKey();
  StopProgram(kFlikkaExitNormal);  // HandleKey does not come back with ESC
}

// A waiting key is handled; a recording that holds all it will ends an
// endless show.
void PollKeyboard() {
  if (platform::KeyInBiosBuffer()) {
    HandleKey();
  } else if (platform::ShowMayEnd()) {
    EndShow();
  }
}

// The wait after a shown screen, in 10 ms steps with a keyboard test after
// each. A key that HandleKey lets pass ends the wait; the first code of an
// extended key is 0 and so does not.
void WaitBetweenScreens() {
  std::uint16_t steps = 0;
  g.last_key = 0;
  do {
    platform::DelayMs(10);
    ++steps;
    PollKeyboard();
  } while (g.last_key == 0 && steps < g.options.delay_steps);
}

// Releases every held screen, newest first, when memory or the slot table
// has no room for one more buffer.
void MakeRoom() {
  ShowCounts& counts = g.counts;
  if (platform::LargestFreeBlock() >= static_cast<std::int32_t>(g.adapter->buffer_size) &&
      counts.stored_count < kSlotCount) {
    return;
  }
  counts.min_free_memory = platform::LargestFreeBlock();
  for (std::size_t slot = counts.stored_count; slot >= 1; --slot) {
    platform::ReleaseBuffer(g.buffers[slot]);
    g.buffers[slot] = nullptr;
  }
  if (counts.stored_count > counts.max_stored_count) {
    counts.max_stored_count = counts.stored_count;
  }
  counts.stored_count = 0;
  ++counts.clear_count;
}

std::uint8_t* TakeScreenBuffer() {
  void* buffer = platform::TakeBuffer(g.adapter->buffer_size);
  if (buffer == nullptr) ErrorStop(err::kHeapOverflow);
  ++g.counts.stored_count;
  g.buffers[g.counts.stored_count] = static_cast<std::uint8_t*>(buffer);
  return g.buffers[g.counts.stored_count];
}

void DropNewestBuffer() {
  platform::ReleaseBuffer(g.buffers[g.counts.stored_count]);
  g.buffers[g.counts.stored_count] = nullptr;
  --g.counts.stored_count;
}

// One picture: its block is read into a fresh buffer and drawn; a shown
// screen then replaces the block in that buffer with the screen memory.
void ShowNextPicture(unsigned& screens_in_pass) {
  PicHeader header = ReadPicHeader(g.file, *g.adapter);
  MakeRoom();
  std::uint8_t* buffer = TakeScreenBuffer();
  ReadImageBlock(g.file, header, *g.adapter, buffer);
  g.file_exhausted = false;
  platform::DrawImageBlock(header.x, header.y, buffer, header.image_size);
  if (header.draw_only != 0) {
    DropNewestBuffer();
    return;
  }
  CopyScreenToBuffer(buffer, ++screens_in_pass);
  if (g.options.delay_on) WaitBetweenScreens();
  if (g.counts.first_pass) ++g.counts.screens_in_file;
}

void ReadPass() {
  unsigned screens_in_pass = 0;
  platform::BeginShowPass(g.options.repetitions);
  do {
    if (AtEndOfPics(g.file)) {
      g.file_exhausted = true;
    } else {
      ShowNextPicture(screens_in_pass);
    }
    PollKeyboard();
  } while (!g.file_exhausted);
}

// Reads the file as often as needed; each pass opens it afresh, as it was
// opened at the start. Returns true when every screen is held, so further
// showings come from memory.
bool ReadPasses() {
  for (;;) {
    ReadPass();
    g.counts.first_pass = false;
    RewindPicFile(g.file, g.options.input_name.View());
    if (g.options.repetitions != 0) ++g.pass_count;
    if (g.pass_count == g.options.repetitions || g.counts.clear_count == 0) break;
  }
  CloseRecordFile(g.file);
  CheckIo();
  return g.counts.clear_count == 0;
}

// Under /R0 the pass count starts at 1 and wraps from 65535 to 0, so a show
// held in memory is replayed 65535 times and then ends by itself.
void ReplayFromMemory() {
  while (g.pass_count != g.options.repetitions) {
    ++g.pass_count;
    platform::BeginShowPass(g.options.repetitions);
    for (std::size_t slot = 1; slot <= g.counts.stored_count; ++slot) {
      CopyBufferToScreen(g.buffers[slot], static_cast<unsigned>(slot));
      if (g.options.delay_on) WaitBetweenScreens();
      PollKeyboard();
    }
  }
}

}  // namespace

void RunSlideShow() {
  StartShow();
  if (ReadPasses()) ReplayFromMemory();
  // The end of the show leaves through the same exit sequence as ESC.
  EndShow();
}
