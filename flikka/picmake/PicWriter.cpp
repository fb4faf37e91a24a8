/*
 * Checks that a PBM bitmap fits an adapter's screen and buffer, turns it into a PIC header
 * followed by an image block, and writes the result through a temporary file. CheckPictureFits is
 * meant to run before AppendPicture, which narrows the sizes and position to 16 bits without
 * checking them again. WriteFileAtomically leaves the target either as it was or holding every
 * byte.
 */
#include "flikka/picmake/PicWriter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "common/WriteAll.h"
#include "flikka/PicFormat.h"

namespace {

std::string Dimensions(std::size_t width, std::size_t height) {
  return std::to_string(width) + "x" + std::to_string(height);
}

// Names a hidden file in the target's own folder, so the rename stays on one file system:
// "out/a.pic" gives "out/.a.pic.XXXXXX", and "a.pic" gives ".a.pic.XXXXXX".
std::string TemporaryPattern(const std::string& path) {
  std::size_t slash = path.rfind('/');
  std::string dir = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  return dir + "." + base + ".XXXXXX";
}

// mkstemp creates the file for its owner only; a PIC file gets the mode any
// newly created file would get.
void GiveUsualMode(int fd) {
  // umask can only be read by setting it, so it is set and then restored. With a mask of 022 the
  // file gets 0644.
  mode_t mask = umask(0);
  umask(mask);
  fchmod(fd, 0666 & ~mask);
}

}  // namespace

std::string CheckPictureFits(const AdapterGeometry& adapter, const Bitmap& image,
                             const PictureSettings& picture) {
  std::string what = "the image of " + Dimensions(image.width, image.height) + " pixels at " +
                     std::to_string(picture.x) + "," + std::to_string(picture.y);
  // The negative test comes first, so the sums below only ever add coordinates that are not
  // negative.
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
  // An empty string means the picture fits.
  return "";
}

void AppendPicture(std::vector<std::uint8_t>& pic, const AdapterGeometry& adapter,
                   std::uint8_t version, const PictureSettings& picture, const Bitmap& image) {
  PicHeader header;
  header.version = version;
  header.draw_only = picture.draw_only ? 1 : 0;
  header.driver = static_cast<std::int16_t>(adapter.driver);
  header.mode = static_cast<std::int16_t>(adapter.mode);
  header.image_size = static_cast<std::uint16_t>(ImageBlockSize(image.width, image.height));
  header.x = static_cast<std::int16_t>(picture.x);
  header.y = static_cast<std::int16_t>(picture.y);
  // One buffer holds the PIC header and, right after it, the block's width and height words.
  std::uint8_t prefix[kPicHeaderSize + kImageBlockPrefixSize];
  EncodePicHeader(header, prefix);
  EncodeImageShape({image.width, image.height}, prefix + kPicHeaderSize);
  pic.insert(pic.end(), prefix, prefix + sizeof prefix);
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
  int write_error = WriteAll(fd, bytes.data(), bytes.size());
  // A write that makes no progress is reported as a full disk.
  if (write_error == kWriteNoProgress) write_error = ENOSPC;
  if (write_error == 0 && fsync(fd) != 0) write_error = errno;
  // The file is closed even after a failure, and an error from close is kept only when nothing
  // failed before it.
  if (close(fd) != 0 && write_error == 0) write_error = errno;
  if (write_error != 0) {
    error = std::string("write failed: ") + std::strerror(write_error);
    // On any failure the temporary file is removed, so no hidden leftover stays beside the target.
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
