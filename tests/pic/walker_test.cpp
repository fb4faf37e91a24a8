// The one walk along a PIC file: each damage is named, and named where the
// show would meet it; a reader that loosens a rule walks past that damage.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "pic/AdapterGeometry.h"
#include "pic/PicFormat.h"
#include "pic/PicWalker.h"

using pic::AdapterGeometry;
using pic::EncodeImageShape;
using pic::EncodePicHeader;
using pic::ImageBlockSize;
using pic::kCgaGeometry;
using pic::kHerculesGeometry;
using pic::kPicHeaderSize;
using pic::MemorySource;
using pic::PicDamage;
using pic::PicFault;
using pic::PicHeader;
using pic::PicPlace;
using pic::PicRules;
using pic::StartsLikePic;
using pic::WalkPics;

namespace {

using Bytes = std::vector<std::uint8_t>;

// One picture: a header for `adapter` and a block of width x height pixels,
// as long as its image size word, which is the block's length unless
// `size_word` says otherwise (a block cut short of what it describes).
struct Picture {
  const AdapterGeometry* adapter = &kCgaGeometry;
  std::size_t width = 8;
  std::size_t height = 2;
  std::uint8_t version = 0;
  int size_word = -1;
};

void AppendPicture(const Picture& p, Bytes& file) {
  const std::size_t block_size = ImageBlockSize(p.width, p.height);
  PicHeader header;
  header.version = p.version;
  header.driver = static_cast<std::int16_t>(p.adapter->driver);
  header.mode = static_cast<std::int16_t>(p.adapter->mode);
  header.image_size = static_cast<std::uint16_t>(p.size_word >= 0 ? p.size_word : block_size);
  const std::size_t at = file.size();
  file.resize(at + kPicHeaderSize + block_size, 0x5A);
  EncodePicHeader(header, file.data() + at);
  EncodeImageShape({p.width, p.height}, file.data() + at + kPicHeaderSize);
  file.resize(at + kPicHeaderSize + header.image_size);
}

Bytes FileOf(const std::vector<Picture>& pictures) {
  Bytes file;
  for (const Picture& p : pictures) AppendPicture(p, file);
  return file;
}

struct Walked {
  PicDamage damage;
  std::size_t visited = 0;
};

Walked Walk(const Bytes& file, const PicRules& rules) {
  Walked walked;
  walked.damage = WalkPics(MemorySource(file.data(), file.size()), rules,
                           [&walked](const PicPlace&) { ++walked.visited; });
  return walked;
}

constexpr PicRules kShow{};
constexpr PicRules kHeadersOnly{.one_adapter = false, .within_buffer = false, .whole_rows = false};

TEST(PicWalker, SoundFilesAreWalkedToTheirEnd) {
  const Bytes file = FileOf({{}, {.width = 640, .height = 200}, {.version = 2}});
  for (const PicRules& rules : {kShow, kHeadersOnly}) {
    const Walked walked = Walk(file, rules);
    EXPECT_EQ(walked.damage.fault, PicFault::kNone);
    EXPECT_EQ(walked.visited, 3u);
    EXPECT_EQ(walked.damage.first_adapter, &kCgaGeometry);
  }
}

TEST(PicWalker, EachDamageIsNamedAtItsPicture) {
  struct Case {
    const char* what;
    Bytes file;
    PicFault under_show;          // with the show's rules
    PicFault under_headers_only;  // with every rule loosened
    std::size_t damaged_index;
  };
  const Bytes two = FileOf({{}, {}});
  Bytes cut_header(two.begin(), two.end() - 14);  // 2 header bytes of the second
  Bytes cut_block(two.begin(), two.end() - 1);
  Bytes unknown_adapter = two;
  unknown_adapter[two.size() / 2 + 2] = 3;  // second picture's driver
  const Case kCases[] = {
      {"cut header", cut_header, PicFault::kCutHeader, PicFault::kCutHeader, 1},
      {"cut block", cut_block, PicFault::kCutBlock, PicFault::kCutBlock, 1},
      {"unknown version", FileOf({{}, {.version = 3}}), PicFault::kUnknownVersion,
       PicFault::kUnknownVersion, 1},
      {"unknown adapter", unknown_adapter, PicFault::kUnknownAdapter, PicFault::kUnknownAdapter, 1},
      {"mixed adapters", FileOf({{}, {.adapter = &kHerculesGeometry}}), PicFault::kOtherAdapter,
       PicFault::kNone, 1},
      {"block over the screen buffer", FileOf({{}, {.width = 640, .height = 210}}),
       PicFault::kOverBuffer, PicFault::kNone, 1},
      {"block too small for its size words", FileOf({{.size_word = 3}}), PicFault::kNoShape,
       PicFault::kNoShape, 0},
      {"block too small for its rows", FileOf({{.size_word = 5}}), PicFault::kMissingRows,
       PicFault::kNone, 0},
  };
  for (const Case& c : kCases) {
    const Walked show = Walk(c.file, kShow);
    EXPECT_EQ(show.damage.fault, c.under_show) << c.what;
    EXPECT_EQ(show.damage.at.index, c.damaged_index) << c.what;
    EXPECT_EQ(show.visited, c.damaged_index) << c.what << ": pictures before the damage";
    const Walked loose = Walk(c.file, kHeadersOnly);
    EXPECT_EQ(loose.damage.fault, c.under_headers_only) << c.what;
  }
}

}  // namespace

// A PIC file has no signature: its first header's driver and mode tell it,
// whatever else that header holds, so that a damaged file is still told as
// one and its damage named.
TEST(PicWalker, FilesAreToldByTheirFirstAdapter) {
  const Bytes cga = FileOf({{}});
  const Bytes hercules = FileOf({{.adapter = &kHerculesGeometry, .version = 9}});
  Bytes other = cga;
  other[4] = 6;  // CGA's driver in another mode
  const Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  struct Case {
    const char* why;
    const Bytes& bytes;
    std::size_t size;
    bool pic;
  } cases[] = {
      {"CGA", cga, cga.size(), true},
      {"Hercules, an unknown version", hercules, hercules.size(), true},
      {"through the mode is enough", cga, 6, true},
      {"the mode cut off", cga, 5, false},
      {"another mode", other, other.size(), false},
      {"a PNG", png, png.size(), false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(StartsLikePic(c.bytes.data(), c.size), c.pic) << c.why;
  }
}
