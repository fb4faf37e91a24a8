#include "flikka/SlideShow.h"

#include <sys/stat.h>

#include <cstring>
#include <string>

#include "common/RecordFile.h"
#include "common/Stops.h"
#include "flikka/Keys.h"
#include "flikka/Options.h"
#include "flikka/PicFile.h"
#include "flikka/platform/Platform.h"

ShowCounts Counts;

namespace {

constexpr std::size_t kSlotCount = 74;

// Run state of the show.
struct Engine {
  RecordFile file;
  int driver = 0;
  int mode = 0;
  std::size_t buffer_size = 0;
  // Slots 1 to stored_count hold the shown screens in order; index 0 is
  // unused so slot numbers read as they count.
  std::uint8_t* buffers[kSlotCount + 1] = {};
  std::uint16_t pass_count = 0;  // showings done; wraps from 65535 to 0
  bool file_exhausted = false;
};

Engine Show;

// Opened for reading only, a directory would open too; it is no more a PIC
// file than it was when opening for writing refused it.
bool IsDirectory(const RecordFile& file) {
  struct stat info {};
  return fstat(file.fd, &info) == 0 && S_ISDIR(info.st_mode);
}

// Opened for reading only: a viewer needs no write access, and a PIC file on
// a read-only medium or marked read-only is shown like any other.
void OpenPicFile() {
  OpenRecordFile(Show.file, Options.input_name.View(), 1, OpenAccess::kReadOnly);
  bool opened = IoResult() == 0;
  if (opened && IsDirectory(Show.file)) {
    CloseRecordFile(Show.file);
    IoResult();
    opened = false;
  }
  if (!opened) {
    std::string message = "Cannot open input file ";
    message += Options.input_name.View();
    QuitWithMessage(3, message);
  }
}

void EnterGraphicsMode() {
  platform::SetPreferredDriver(PeekFirstDriver(Show.file));
  platform::GraphicsResult graphics = platform::OpenGraphics();
  if (graphics.result != 0) QuitWithMessage(1, platform::GraphErrorText(graphics.result));
  if (graphics.driver != platform::kCgaDriver && graphics.driver != platform::kHerculesDriver) {
    QuitWithMessage(1, "Works only for CGA and Hercules adapters");
  }
  Show.driver = graphics.driver;
  Show.mode = graphics.mode;
}

void StartShow() {
  WriteBanner();
  std::string settings_fault;
  if (!platform::LoadPlatformSettings(settings_fault)) QuitWithMessage(4, settings_fault);
  ParseShowOptions();
  LastKey = 0;
  platform::DisableBreakAbort();
  OpenPicFile();
  EnterGraphicsMode();
  bool is_hercules = Show.driver == platform::kHerculesDriver;
  Show.buffer_size = is_hercules ? kHerculesBufferSize : kCgaBufferSize;
  Counts = ShowCounts{};
  Show.pass_count = Options.repetitions == 0 ? 1 : 0;
}

void CopyScreenToBuffer(std::uint8_t* buffer) {
  std::memcpy(buffer, platform::ScreenMemory(), Show.buffer_size);
  platform::DumpScreen();
}

void CopyBufferToScreen(const std::uint8_t* buffer) {
  std::memcpy(platform::ScreenMemory(), buffer, Show.buffer_size);
  platform::DumpScreen();
}

void PollKeyboard() {
  if (platform::KeyInBiosBuffer()) HandleKey();
}

// The wait after a shown screen, in 10 ms steps with a keyboard test after
// each. A key that HandleKey lets pass ends the wait; the first code of an
// extended key is 0 and so does not.
void WaitBetweenScreens() {
  std::uint16_t steps = 0;
  LastKey = 0;
  do {
    platform::DelayMs(10);
    ++steps;
    PollKeyboard();
  } while (LastKey == 0 && steps < Options.delay_steps);
}

// Releases every held screen, newest first, when memory or the slot table
// has no room for one more buffer.
void MakeRoom() {
  if (platform::LargestFreeBlock() >= static_cast<std::int32_t>(Show.buffer_size) &&
      Counts.stored_count < kSlotCount) {
    return;
  }
  Counts.min_free_memory = platform::LargestFreeBlock();
  for (std::size_t slot = Counts.stored_count; slot >= 1; --slot) {
    platform::ReleaseBuffer(Show.buffers[slot]);
    Show.buffers[slot] = nullptr;
  }
  if (Counts.stored_count > Counts.max_stored_count) {
    Counts.max_stored_count = Counts.stored_count;
  }
  Counts.stored_count = 0;
  ++Counts.clear_count;
}

std::uint8_t* TakeScreenBuffer() {
  void* buffer = platform::TakeBuffer(Show.buffer_size);
  if (buffer == nullptr) ErrorStop(err::kHeapOverflow);
  ++Counts.stored_count;
  Show.buffers[Counts.stored_count] = static_cast<std::uint8_t*>(buffer);
  return Show.buffers[Counts.stored_count];
}

void DropNewestBuffer() {
  platform::ReleaseBuffer(Show.buffers[Counts.stored_count]);
  Show.buffers[Counts.stored_count] = nullptr;
  --Counts.stored_count;
}

// One picture: its block is read into a fresh buffer and drawn; a shown
// screen then replaces the block in that buffer with the screen memory.
void ShowNextPicture() {
  PicHeader header = ReadPicHeader(Show.file, Show.driver, Show.mode);
  MakeRoom();
  std::uint8_t* buffer = TakeScreenBuffer();
  ReadImageBlock(Show.file, header, buffer, Show.buffer_size);
  Show.file_exhausted = false;
  platform::DrawImageBlock(header.x, header.y, buffer, header.image_size);
  if (header.draw_only != 0) {
    DropNewestBuffer();
    return;
  }
  CopyScreenToBuffer(buffer);
  if (Options.delay_on) WaitBetweenScreens();
  if (Counts.first_pass) ++Counts.screens_in_file;
}

void ReadPass() {
  do {
    if (AtEndOfPics(Show.file)) {
      Show.file_exhausted = true;
    } else {
      ShowNextPicture();
    }
    PollKeyboard();
  } while (!Show.file_exhausted);
}

// The file is opened afresh for the next pass, as it was at the start.
void RewindPicFile() {
  CloseRecordFile(Show.file);
  CheckIo();
  OpenRecordFile(Show.file, Options.input_name.View(), 1, OpenAccess::kReadOnly);
  CheckIo();
}

// Reads the file as often as needed. Returns true when every screen is
// held, so further showings come from memory.
bool ReadPasses() {
  for (;;) {
    ReadPass();
    Counts.first_pass = false;
    RewindPicFile();
    if (Options.repetitions != 0) ++Show.pass_count;
    if (Show.pass_count == Options.repetitions || Counts.clear_count == 0) break;
  }
  CloseRecordFile(Show.file);
  CheckIo();
  return Counts.clear_count == 0;
}

// Under /R0 the pass count starts at 1 and wraps from 65535 to 0, so a show
// held in memory is replayed 65535 times and then ends by itself.
void ReplayFromMemory() {
  while (Show.pass_count != Options.repetitions) {
    ++Show.pass_count;
    for (std::size_t slot = 1; slot <= Counts.stored_count; ++slot) {
      CopyBufferToScreen(Show.buffers[slot]);
      if (Options.delay_on) WaitBetweenScreens();
      PollKeyboard();
    }
  }
}

}  // namespace

void RunSlideShow() {
  StartShow();
  if (ReadPasses()) ReplayFromMemory();
  // The end of the show leaves through the same exit sequence as ESC.
  LastKey = 27;
  HandleKey();
  StopProgram(0);  // HandleKey does not come back with ESC
}
