/*
 * Turns a PIC file held in memory into StoredPicture records and reports why reading stopped.
 * WalkPics makes the checks and calls back with each good picture, in file order, and StorePicture
 * copies it out. DescribeDamage then words the stopping fault, giving the empty string when there
 * was none. PictureOptions and RebuildNotes work from those records: the first prints the
 * command-line options that make the picture again, and the second lists what those options cannot
 * reproduce.
 */
#include "picmake/PicReader.h"

#include "pic/PicWalker.h"

using pic::Bitmap;
using pic::CheckPictureFits;
using pic::ImageBlockSize;
using pic::ImageRowBytes;
using pic::kHerculesGeometry;
using pic::kHighestPicVersion;
using pic::kImageBlockPrefixSize;
using pic::kPicHeaderSize;
using pic::MemorySource;
using pic::PicDamage;
using pic::PicFault;
using pic::PicHeader;
using pic::PicPlace;
using pic::PicRules;
using pic::PictureSettings;
using pic::WalkPics;

namespace {

// Pictures are counted from one for people: index 0 is "picture 1".
std::string Ordinal(std::size_t index) {
  return "picture " + std::to_string(index + 1);
}

std::string BlockBytes(const PicHeader& header) {
  return "its block of " + std::to_string(header.image_size) + " bytes";
}

// Why the walk stopped, in picmake's words.
std::string DescribeDamage(const PicDamage& damage) {
  const PicPlace& at = damage.at;
  const PicHeader& header = at.header;
  // Every message begins with the picture and the byte offset of its header, so the user can find
  // the damage.
  const std::string which = Ordinal(at.index) + " (at byte " + std::to_string(at.offset) + "): ";
  switch (damage.fault) {
    case PicFault::kNone:
      return "";
    // A header that cannot be read and a header cut short by the end of the file get the same
    // message.
    case PicFault::kUnreadable:
    case PicFault::kCutHeader:
      return which + "the file ends inside its header, " + std::to_string(damage.bytes_left) +
             " of " + std::to_string(kPicHeaderSize) + " bytes";
    case PicFault::kUnknownVersion:
      return which + "format version " + std::to_string(header.version) + " (0 to " +
             std::to_string(kHighestPicVersion) + " are known)";
    case PicFault::kUnknownAdapter:
      return which + "made for graphics driver " + std::to_string(header.driver) + ", mode " +
             std::to_string(header.mode) + ", neither CGA nor Hercules";
    case PicFault::kOtherAdapter:
      return which + "made for " + at.adapter->name + " in a file for " +
             damage.first_adapter->name;
    case PicFault::kOverBuffer:
      return which + BlockBytes(header) + " is larger than the " +
             std::to_string(at.adapter->buffer_size) + "-byte " + at.adapter->name +
             " screen buffer";
    case PicFault::kCutBlock:
      return which + "the file ends inside its block, " + std::to_string(damage.bytes_left) +
             " of " + std::to_string(header.image_size) + " bytes";
    case PicFault::kNoShape:
      return which + BlockBytes(header) + " has no room for its size";
    case PicFault::kMissingRows:
      return which + BlockBytes(header) + " is too small for the " +
             std::to_string(at.shape.width) + "x" + std::to_string(at.shape.height) +
             " pixels it describes";
  }
  // Reached only for a fault value none of the cases name.
  return "";
}

StoredPicture StorePicture(const PicPlace& place) {
  StoredPicture picture;
  picture.offset = place.offset;
  picture.header = place.header;
  picture.adapter = place.adapter;
  picture.image.width = place.shape.width;
  picture.image.height = place.shape.height;
  // The rows begin after the block's fixed prefix. height times the row bytes are copied, pad bits
  // and all, and any bytes past them in the block are left out.
  const std::uint8_t* rows = place.block + kImageBlockPrefixSize;
  picture.image.rows.assign(rows, rows + place.shape.height * ImageRowBytes(place.shape.width));
  return picture;
}

}  // namespace

PicContents ReadPicContents(const std::vector<std::uint8_t>& pic) {
  PicContents contents;
  const PicDamage damage = WalkPics(
      MemorySource(pic.data(), pic.size()), PicRules{},
      [&contents](const PicPlace& place) { contents.pictures.push_back(StorePicture(place)); });
  contents.damage = DescribeDamage(damage);
  return contents;
}

std::string PictureOptions(const StoredPicture& picture, const std::string& image_name) {
  const PicHeader& header = picture.header;
  // Any adapter other than Hercules is written as cga.
  std::string adapter = picture.adapter == &kHerculesGeometry ? "hercules" : "cga";
  return "--adapter=" + adapter + " --pic-version=" + std::to_string(header.version) +
         " --position=" + std::to_string(header.x) + "," + std::to_string(header.y) +
         " --size=" + std::to_string(picture.image.width) + "x" +
         std::to_string(picture.image.height) + (header.draw_only ? " --draw-only" : " --shown") +
         " " + image_name;
}

std::vector<std::string> RebuildNotes(const StoredPicture& picture) {
  std::vector<std::string> notes;
  const PicHeader& header = picture.header;
  const Bitmap& image = picture.image;
  // Only 0 and 1 can come back from --draw-only and --shown, so any larger stored flag is changed.
  if (header.draw_only > 1) {
    notes.push_back("its draw-only flag " + std::to_string(header.draw_only) +
                    " is made again as 1");
  }
  // A block longer than its prefix and rows holds bytes that the printed options cannot write.
  std::size_t used = ImageBlockSize(image.width, image.height);
  if (header.image_size > used) {
    notes.push_back("the " + std::to_string(header.image_size - used) +
                    " bytes after its rows are not kept");
  }
  std::size_t row_bytes = (image.width + 7) / 8;
  if (image.width % 8 != 0) {
    // For width 10 there are 2 bytes a row and 10 % 8 = 2, so pad = 0xFF >> 2 = 0x3F: the low six
    // bits of each row's last byte lie past the right edge. Any set bit among them is reported
    // once.
    auto pad = static_cast<std::uint8_t>(0xFF >> (image.width % 8));
    for (std::size_t y = 0; y < image.height; ++y) {
      if (image.rows[y * row_bytes + row_bytes - 1] & pad) {
        notes.push_back("the bits past its right edge are not kept");
        break;
      }
    }
  }
  // Only the position is set here, so the check asks whether the picture, at its stored position
  // and size, lies on the adapter's screen; any answer other than empty means it does not.
  PictureSettings settings;
  settings.x = header.x;
  settings.y = header.y;
  if (!CheckPictureFits(*picture.adapter, image, settings).empty()) {
    notes.push_back("it does not lie within the screen, where picmake puts pictures");
  }
  return notes;
}
