#include "common/TextInput.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "common/FileCalls.h"
#include "common/FileNames.h"
#include "common/IoError.h"

namespace common {

namespace {

constexpr char kCtrlZ = 26;
constexpr char kCr = 13;
constexpr char kLf = 10;

bool Usable(TextInput& file) {
  if (PendingIoError() != 0) return false;
  if (!file.open) {
    SetIoError(err::kNotOpenForInput);
    return false;
  }
  return true;
}

// Makes sure a byte waits in the buffer; false at the end of the data or
// after a read failure (which is then pending).
bool Fill(TextInput& file) {
  if (file.position < file.fill) return true;
  if (file.at_eof) return false;
  for (;;) {
    const ssize_t n = ::read(file.fd, file.buffer.data(), file.buffer.size());
    if (n < 0 && errno == EINTR) continue;
    file.position = 0;
    if (n <= 0) {
      file.fill = 0;
      file.at_eof = true;
      if (n < 0) {
        file.read_errno = errno;
        SetIoError(ErrorNumberFromErrno(errno));
      }
      return false;
    }
    file.fill = static_cast<std::size_t>(n);
    return true;
  }
}

// The next byte, or -1 at the end of the file (Ctrl-Z included).
int Peek(TextInput& file) {
  if (!Fill(file)) return -1;
  const char c = file.buffer[file.position];
  return c == kCtrlZ ? -1 : static_cast<unsigned char>(c);
}

}  // namespace

void OpenTextInput(TextInput& file, std::string_view name) {
  if (file.open) CloseText(file);
  file.name = std::string(name);
  file.position = 0;
  file.fill = 0;
  file.at_eof = false;
  if (name.empty()) {
    file.fd = STDIN_FILENO;
    file.owns_fd = false;
    file.open = true;
    return;
  }
  // The system would stop at a NUL byte and open some other file.
  if (name.find('\0') != std::string_view::npos) {
    SetIoError(err::kFileNotFound);
    return;
  }
  const std::string path = ResolveFileName(name);
  const int fd = OpenRetrying(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    SetIoError(OpenErrorNumber(errno, path));
    return;
  }
  // Opened for reading only, a directory would open too, and only its first
  // read would fail; it is no text file, as opening it for writing says.
  struct stat info {};
  if (fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
    ::close(fd);
    SetIoError(err::kAccessDenied);
    return;
  }
  file.fd = fd;
  file.owns_fd = true;
  file.open = true;
}

void SetTextBuffer(TextInput& file, std::size_t size) {
  file.buffer.assign(size == 0 ? 1 : size, 0);
  file.position = 0;
  file.fill = 0;
}

void ReadTextInto(TextInput& file, ShortString& line) {
  if (!file.open && PendingIoError() == 0) line.Assign("");
  if (!Usable(file)) return;
  std::string& text = line.Mutable();
  text.clear();
  const std::size_t capacity = line.Capacity();
  while (text.size() < capacity && Fill(file)) {
    // Take the run of ordinary characters from the buffer in one piece.
    const char* begin = file.buffer.data() + file.position;
    const std::size_t available = file.fill - file.position;
    const std::size_t wanted = capacity - text.size();
    std::size_t n = 0;
    const std::size_t limit = available < wanted ? available : wanted;
    while (n < limit && begin[n] != kCr && begin[n] != kLf && begin[n] != kCtrlZ) ++n;
    text.append(begin, n);
    file.position += n;
    if (n < limit || n == 0) break;  // a line end, Ctrl-Z, or capacity reached
  }
}

void SkipLine(TextInput& file) {
  if (!Usable(file)) return;
  for (int c = Peek(file); c >= 0; c = Peek(file)) {
    ++file.position;
    if (c == kLf) return;
    if (c == kCr) {
      // A line feed directly behind the carriage return belongs to this line end.
      if (Peek(file) == kLf) ++file.position;
      return;
    }
  }
}

bool AtEnd(TextInput& file) {
  if (PendingIoError() != 0) return true;  // nothing more can be read
  if (!file.open) {
    SetIoError(err::kNotOpenForInput);
    return false;
  }
  return Peek(file) < 0;
}

void CloseText(TextInput& file) {
  if (!file.open) {
    SetIoError(err::kFileNotOpen);
    return;
  }
  if (file.owns_fd) {
    if (const int error = CloseReporting(file.fd)) SetIoError(ErrorNumberFromErrno(error));
  }
  file.fd = -1;
  file.open = false;
  file.owns_fd = false;
}

}  // namespace common
