#include "picmake/PicReader.h"

namespace {

const AdapterGeometry* AdapterOf(const PicHeader& header) {
  for (const AdapterGeometry* adapter : {&kCgaGeometry, &kHerculesGeometry}) {
    if (header.driver == adapter->driver && header.mode == adapter->mode) return adapter;
  }
  return nullptr;
}

std::string Ordinal(std::size_t index) {
  return "picture " + std::to_string(index + 1);
}

// Why the picture at `at` cannot be read, or empty when it can.
std::string CheckPicture(const std::vector<std::uint8_t>& pic, std::size_t at, std::size_t index,
                         const AdapterGeometry* first_adapter, StoredPicture& picture) {
  std::string which = Ordinal(index) + " (at byte " + std::to_string(at) + ")";
  std::size_t left = pic.size() - at;
  if (left < kPicHeaderSize) {
    return which + ": the file ends inside its header, " + std::to_string(left) + " of " +
           std::to_string(kPicHeaderSize) + " bytes";
  }
  picture.header = DecodePicHeader(pic.data() + at);
  const PicHeader& header = picture.header;
  if (header.version > kHighestPicVersion) {
    return which + ": format version " + std::to_string(header.version) + " (0 to " +
           std::to_string(kHighestPicVersion) + " are known)";
  }
  picture.adapter = AdapterOf(header);
  if (!picture.adapter) {
    return which + ": made for graphics driver " + std::to_string(header.driver) + ", mode " +
           std::to_string(header.mode) + ", neither CGA nor Hercules";
  }
  if (first_adapter && picture.adapter != first_adapter) {
    return which + ": made for " + picture.adapter->name + " in a file for " + first_adapter->name;
  }
  if (header.image_size > picture.adapter->buffer_size) {
    return which + ": its block of " + std::to_string(header.image_size) +
           " bytes is larger than the " + std::to_string(picture.adapter->buffer_size) + "-byte " +
           picture.adapter->name + " screen buffer";
  }
  left -= kPicHeaderSize;
  if (left < header.image_size) {
    return which + ": the file ends inside its block, " + std::to_string(left) + " of " +
           std::to_string(header.image_size) + " bytes";
  }
  const std::uint8_t* block = pic.data() + at + kPicHeaderSize;
  if (header.image_size < kImageBlockPrefixSize) {
    return which + ": its block of " + std::to_string(header.image_size) +
           " bytes has no room for its size";
  }
  ImageShape shape = DecodeImageShape(block);
  std::size_t width = shape.width;
  std::size_t height = shape.height;
  if (!ImageBlockIsWhole(block, header.image_size)) {
    return which + ": its block of " + std::to_string(header.image_size) +
           " bytes is too small for the " + std::to_string(width) + "x" + std::to_string(height) +
           " pixels it describes";
  }
  picture.image.width = width;
  picture.image.height = height;
  picture.image.rows.assign(block + kImageBlockPrefixSize,
                            block + kImageBlockPrefixSize + height * ImageRowBytes(width));
  return "";
}

}  // namespace

PicContents ReadPicContents(const std::vector<std::uint8_t>& pic) {
  PicContents contents;
  std::size_t at = 0;
  while (at < pic.size()) {
    StoredPicture picture;
    const AdapterGeometry* first =
        contents.pictures.empty() ? nullptr : contents.pictures[0].adapter;
    contents.damage = CheckPicture(pic, at, contents.pictures.size(), first, picture);
    if (!contents.damage.empty()) break;
    at += kPicHeaderSize + picture.header.image_size;
    contents.pictures.push_back(std::move(picture));
  }
  return contents;
}

std::string PictureOptions(const StoredPicture& picture, const std::string& image_name) {
  const PicHeader& header = picture.header;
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
  if (header.draw_only > 1) {
    notes.push_back("its draw-only flag " + std::to_string(header.draw_only) +
                    " is made again as 1");
  }
  std::size_t used = ImageBlockSize(image.width, image.height);
  if (header.image_size > used) {
    notes.push_back("the " + std::to_string(header.image_size - used) +
                    " bytes after its rows are not kept");
  }
  std::size_t row_bytes = (image.width + 7) / 8;
  if (image.width % 8 != 0) {
    auto pad = static_cast<std::uint8_t>(0xFF >> (image.width % 8));
    for (std::size_t y = 0; y < image.height; ++y) {
      if (image.rows[y * row_bytes + row_bytes - 1] & pad) {
        notes.push_back("the bits past its right edge are not kept");
        break;
      }
    }
  }
  PictureSettings settings;
  settings.x = header.x;
  settings.y = header.y;
  if (!CheckPictureFits(*picture.adapter, image, settings).empty()) {
    notes.push_back("it does not lie within the screen, where picmake puts pictures");
  }
  return notes;
}
