/*
 * Collects console text in one static 128-byte buffer and hands it to standard output with
 * WriteAll. Put copies text in and writes whenever the buffer fills. EndStatement also writes at
 * each statement's end, but only when standard output is a character device. WriteBuffer turns a
 * failed write into the pending I/O error, and from then on Put and EndStatement do nothing.
 * FlushConsole drains what is left.
 */
#include "common/Console.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "common/IoError.h"
#include "common/NumberSyntax.h"
#include "common/WriteAll.h"

namespace common {

namespace {

constexpr std::size_t kConsoleBufferSize = 128;

char buffer[kConsoleBufferSize];
std::size_t buffer_fill = 0;
// Worked out by fstat on the first call that needs it, then kept for the rest of the process.
int device_state = -1;  // -1 not yet known, 0 redirected, 1 character device

bool OutputIsDevice() {
  if (device_state < 0) {
    struct stat info {};
    device_state = (fstat(STDOUT_FILENO, &info) == 0 && S_ISCHR(info.st_mode)) ? 1 : 0;
  }
  return device_state == 1;
}

// A write that makes no progress is a full disk for a redirected output;
// a character device that takes nothing (a hung-up terminal) sets no error.
bool WriteBuffer() {
  // The fill is reset before the write, so a failed write drops the buffered text instead of
  // offering it again later.
  const std::size_t size = buffer_fill;
  buffer_fill = 0;
  const int result = WriteAll(STDOUT_FILENO, buffer, size);
  if (result == 0) return true;
  if (result != kWriteNoProgress) {
    SetIoError(ErrorNumberFromErrno(result));
  } else if (!OutputIsDevice()) {
    SetIoError(err::kDiskWrite);
  }
  return false;
}

void Put(std::string_view text) {
  if (PendingIoError() != 0) return;
  while (!text.empty()) {
    const std::size_t room = kConsoleBufferSize - buffer_fill;
    const std::size_t n = text.size() < room ? text.size() : room;
    std::memcpy(buffer + buffer_fill, text.data(), n);
    buffer_fill += n;
    text.remove_prefix(n);
    // After the first failed write, the rest of `text` is dropped.
    if (buffer_fill == kConsoleBufferSize && !WriteBuffer()) return;
  }
}

void PutBlanks(int count) {
  static const char kBlanks[] = "                                ";
  while (count > 0) {
    const int n = count < 32 ? count : 32;
    Put(std::string_view(kBlanks, static_cast<std::size_t>(n)));
    count -= n;
  }
}

void EndStatement() {
  if (PendingIoError() != 0) return;
  if (OutputIsDevice() && buffer_fill > 0) WriteBuffer();
}

}  // namespace

void WriteText(std::string_view text, int width) {
  // Blanks go on the left; text longer than `width` is not cut. For example, "ab" at width 5 gives
  // three blanks, then "ab".
  if (width > static_cast<int>(text.size())) PutBlanks(width - static_cast<int>(text.size()));
  Put(text);
}

void WriteChar(char c, int width) {
  // A width of 0 or 1 asks for no blanks, and PutBlanks adds none.
  PutBlanks(width - 1);
  Put(std::string_view(&c, 1));
}

void WriteInt(std::int64_t value, int width) {
  Put(FormatInt(value, width));
}

void WriteReal(Extended value, int width, int decimals) {
  Put(FormatReal(value, width, decimals));
}

void WriteLineEnd() {
  Put("\r\n");
  EndStatement();
}

void EndOutput() {
  EndStatement();
}

bool FlushConsole() {
  if (buffer_fill == 0) return true;
  // With an error already pending, the buffered text is thrown away and nothing is written.
  if (PendingIoError() != 0) {
    buffer_fill = 0;
    return false;
  }
  return WriteBuffer();
}

}  // namespace common
