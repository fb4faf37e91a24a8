#include "flikka/picmake/PicWriter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "flikka/PicFile.h"
#include "flikka/platform/Platform.h"

const Adapter kCgaAdapter = {"CGA", platform::kCgaDriver, platform::kCgaMode, 640,
                             200,   kCgaBufferSize};
const Adapter kHerculesAdapter = {
    "Hercules", platform::kHerculesDriver, platform::kHerculesMode, 720, 348, kHerculesBufferSize};

namespace {

void PutU8(std::vector<std::uint8_t>& out, std::uint8_t value) {
  out.push_back(value);
}

void PutU16Le(std::vector<std::uint8_t>& out, std::uint16_t value) {
  out.push_back(static_cast<std::uint8_t>(value & 0xFF));
  out.push_back(static_cast<std::uint8_t>(value >> 8));
}

void PutI16Le(std::vector<std::uint8_t>& out, int value) {
  PutU16Le(out, static_cast<std::uint16_t>(static_cast<std::int16_t>(value)));
}

std::string Dimensions(std::size_t width, std::size_t height) {
  return std::to_string(width) + "x" + std::to_string(height);
}

bool WriteAll(int fd, const std::vector<std::uint8_t>& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

std::string TemporaryPattern(const std::string& path) {
  std::size_t slash = path.rfind('/');
  std::string dir = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  return dir + "." + base + ".XXXXXX";
}

// mkstemp creates the file for its owner only; a PIC file gets the mode any
// newly created file would get.
void GiveUsualMode(int fd) {
  mode_t mask = umask(0);
  umask(mask);
  fchmod(fd, 0666 & ~mask);
}

}  // namespace

std::string CheckPictureFits(const Adapter& adapter, const Bitmap& image,
                             const PictureSettings& picture) {
  std::string what = "the image of " + Dimensions(image.width, image.height) + " pixels at " +
                     std::to_string(picture.x) + "," + std::to_string(picture.y);
  if (picture.x < 0 || picture.y < 0 ||
      picture.x + image.width > static_cast<std::size_t>(adapter.width) ||
      picture.y + image.height > static_cast<std::size_t>(adapter.height)) {
    return what + " does not fit the " + adapter.name + " screen of " +
           Dimensions(adapter.width, adapter.height) + " pixels";
  }
  std::size_t block_size = ImageBlockSize(image.width, image.height);
  if (block_size > adapter.buffer_size) {
    return what + " needs " + std::to_string(block_size) + " bytes, more than the " +
           std::to_string(adapter.buffer_size) + "-byte " + adapter.name + " screen buffer";
  }
  return "";
}

void AppendPicture(std::vector<std::uint8_t>& pic, const Adapter& adapter, std::uint8_t version,
                   const PictureSettings& picture, const Bitmap& image) {
  std::size_t block_size = ImageBlockSize(image.width, image.height);
  PutU8(pic, version);
  PutU8(pic, picture.draw_only ? 1 : 0);
  PutI16Le(pic, adapter.driver);
  PutI16Le(pic, adapter.mode);
  PutU16Le(pic, static_cast<std::uint16_t>(block_size));
  PutI16Le(pic, picture.x);
  PutI16Le(pic, picture.y);
  PutU16Le(pic, static_cast<std::uint16_t>(image.width - 1));
  PutU16Le(pic, static_cast<std::uint16_t>(image.height - 1));
  // PBM rows and the block's rows have the same layout.
  pic.insert(pic.end(), image.rows.begin(), image.rows.end());
}

bool WriteFileAtomically(const std::string& path, const std::vector<std::uint8_t>& bytes,
                         std::string& error) {
  std::string temp = TemporaryPattern(path);
  int fd = mkstemp(temp.data());
  if (fd < 0) {
    error = std::string("cannot create a file beside it: ") + std::strerror(errno);
    return false;
  }
  GiveUsualMode(fd);
  bool written = WriteAll(fd, bytes) && fsync(fd) == 0;
  int write_errno = errno;
  if (close(fd) != 0 && written) {
    written = false;
    write_errno = errno;
  }
  if (!written) {
    error = std::string("write failed: ") + std::strerror(write_errno);
    unlink(temp.c_str());
    return false;
  }
  if (rename(temp.c_str(), path.c_str()) != 0) {
    error = std::strerror(errno);
    unlink(temp.c_str());
    return false;
  }
  return true;
}
