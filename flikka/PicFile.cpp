#include "flikka/PicFile.h"

#include <sys/stat.h>

#include <string>

#include "common/Stops.h"
#include "flikka/Quit.h"
#include "pic/PicWalker.h"

using common::CheckIo;
using common::CloseRecordFile;
using common::IoResult;
using common::OpenAccess;
using common::OpenRecordFile;
using common::ReadRecords;
using common::RecordFile;
using common::RecordFileSize;
using common::RecordPosition;
using common::SeekRecord;
using pic::AdapterGeometry;
using pic::CheckBlockFitsBuffer;
using pic::CheckImageBlock;
using pic::CheckPicHeader;
using pic::DecodePicHeader;
using pic::kPicHeaderSize;
using pic::PicFault;
using pic::PicHeader;
using pic::PicRules;

namespace {

std::size_t ReadBytes(RecordFile& file, std::uint8_t* dest, std::size_t count) {
  std::size_t got = ReadRecords(file, dest, count);
  CheckIo();
  return got;
}

// Opened for reading only, a directory would open too; it is no more a PIC
// file than it was when opening for writing refused it.
bool IsDirectory(const RecordFile& file) {
  struct stat info {};
  return fstat(file.fd, &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

// Opened for reading only: a viewer needs no write access, and a PIC file on
// a read-only medium or marked read-only is shown like any other.
void OpenPicFile(RecordFile& file, std::string_view name) {
  OpenRecordFile(file, name, 1, OpenAccess::kReadOnly);
  bool opened = IoResult() == 0;
  if (opened && IsDirectory(file)) {
    CloseRecordFile(file);
    IoResult();
    opened = false;
  }
  if (!opened) {
    std::string message = "Cannot open input file ";
    message += name;
    QuitWithMessage(kFlikkaExitCannotOpen, message);
  }
}

void RewindPicFile(RecordFile& file, std::string_view name) {
  CloseRecordFile(file);
  CheckIo();
  OpenRecordFile(file, name, 1, OpenAccess::kReadOnly);
  CheckIo();
}

int PeekFirstDriver(RecordFile& file) {
  std::uint8_t bytes[kPicHeaderSize];
  std::size_t got = ReadBytes(file, bytes, kPicHeaderSize);
  SeekRecord(file, 0);
  CheckIo();
  if (got < kPicHeaderSize) return -1;
  return DecodePicHeader(bytes).driver;
}

bool AtEndOfPics(RecordFile& file) {
  bool at_end = RecordPosition(file) >= RecordFileSize(file);
  CheckIo();
  return at_end;
}

// The show reads one adapter's pictures into buffers of its screen memory,
// and stops at the first fault with the message the DOS program gave.
PicHeader ReadPicHeader(RecordFile& file, const AdapterGeometry& adapter) {
  std::uint8_t bytes[kPicHeaderSize];
  if (ReadBytes(file, bytes, kPicHeaderSize) < kPicHeaderSize) {
    QuitWithMessage(kFlikkaExitPicFault, "Illegal size record in file");
  }
  PicHeader header = DecodePicHeader(bytes);
  // The buffer is checked once room for the block has been made.
  switch (CheckPicHeader(header, &adapter, {.within_buffer = false})) {
    case PicFault::kNone:
      break;
    case PicFault::kUnknownVersion:
      QuitWithMessage(kFlikkaExitPicFault, "Illegal pic file version");
    default:
      QuitWithMessage(kFlikkaExitPicFault, "Incompatible graphics mode in file");
  }
  return header;
}

void ReadImageBlock(RecordFile& file, const PicHeader& header, const AdapterGeometry& adapter,
                    std::uint8_t* buffer) {
  // A block larger than the screen buffer is refused before anything is read
  // into the buffer.
  if (CheckBlockFitsBuffer(header, adapter) != PicFault::kNone) {
    QuitWithMessage(kFlikkaExitPicFault, "Illegal pic size in file");
  }
  const std::size_t got = ReadBytes(file, buffer, header.image_size);
  if (CheckImageBlock(header, buffer, got, PicRules{}) != PicFault::kNone) {
    QuitWithMessage(kFlikkaExitPicFault, "Illegal pic size in file");
  }
}
