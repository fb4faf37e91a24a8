#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "common/IoError.h"
#include "common/TextInput.h"

using common::AtEnd;
using common::CloseText;
using common::IoResult;
using common::OpenTextInput;
using common::ReadTextInto;
using common::SetTextBuffer;
using common::ShortString;
using common::SkipLine;
using common::TextInput;

// The first two bytes choose the line capacity and the buffer size; the rest
// is the file. Reading line by line must end, consume at least one byte per
// line and never hand out a line end or more than the capacity.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::size_t capacity = 1 + data[0] % 255;
  const std::size_t buffer_size = 1 + data[1] % 64;
  static int fd = memfd_create("text", 0);
  if (fd < 0) std::abort();
  if (ftruncate(fd, 0) != 0) std::abort();
  if (pwrite(fd, data + 2, size - 2, 0) != static_cast<ssize_t>(size - 2)) std::abort();
  TextInput file;
  OpenTextInput(file, "/proc/self/fd/" + std::to_string(fd));
  if (IoResult() != 0) std::abort();
  SetTextBuffer(file, buffer_size);
  std::size_t lines = 0;
  while (!AtEnd(file)) {
    ShortString line(capacity);
    ReadTextInto(file, line);
    SkipLine(file);
    if (line.Length() > capacity) std::abort();
    if (line.Text().find_first_of("\r\n\x1a") != std::string::npos) std::abort();
    if (++lines > size) std::abort();
  }
  CloseText(file);
  if (IoResult() != 0) std::abort();
  return 0;
}
