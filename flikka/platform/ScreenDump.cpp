#include "flikka/platform/ScreenDump.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "common/FileCalls.h"
#include "common/WriteAll.h"
#include "pic/BitmapEncoders.h"

namespace platform {

std::string PbmImage(const AdapterGeometry& g, const std::uint8_t* memory) {
  ::Bitmap screen;
  screen.width = static_cast<std::size_t>(g.width);
  screen.height = static_cast<std::size_t>(g.height);
  for (int y = 0; y < g.height; ++y) {
    const std::uint8_t* line = memory + LineOffset(g, y);
    screen.rows.insert(screen.rows.end(), line, line + g.bytes_per_line);
  }
  const std::vector<std::uint8_t> image = EncodePbm(screen);
  return std::string(image.begin(), image.end());
}

int WriteDumpFile(const std::string& directory, unsigned number, const std::string& image) {
  char name[16];
  std::snprintf(name, sizeof name, "%05u.pbm", number);
  const std::string path = directory + "/" + name;
  const int fd = OpenRetrying(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return errno;
  int error = WriteAll(fd, image.data(), image.size());
  if (error == kWriteNoProgress) error = ENOSPC;
  if (int closed = CloseReporting(fd); error == 0) error = closed;
  if (error != 0) unlink(path.c_str());
  return error;
}

}  // namespace platform
