/*
 * Walks a PIC file's chain of picture headers with WalkPics, reading by offset from an InputFile,
 * and folds each header into a PicSummary. IsPicFile is just that summary's validity.
 */
#include "zmtool/PicFiles.h"

#include <algorithm>

#include "pic/PicWalker.h"

using common::InputFile;
using common::ReadAt;
using pic::PicDamage;
using pic::PicFault;
using pic::PicHeader;
using pic::PicPlace;
using pic::PicRules;
using pic::PicSource;
using pic::WalkPics;

namespace {

// Headers only: the rows inside the blocks are the show's business.
constexpr PicRules kSummaryRules{.one_adapter = false, .within_buffer = false, .whole_rows = false};

// The reader captures `file` by reference, so the source must not outlive the file.
PicSource SourceOf(const InputFile& file) {
  return {file.size, [&file](std::uint64_t offset, std::uint8_t* dest, std::size_t count) {
            return ReadAt(file, offset, dest, count);
          }};
}

// The first picture sets driver and mode. Any later picture that differs in either one marks the
// summary as mixed.
void CountPicture(const PicPlace& place, PicSummary& summary) {
  const PicHeader& header = place.header;
  if (summary.pictures == 0) {
    summary.driver = header.driver;
    summary.mode = header.mode;
  } else if (header.driver != summary.driver || header.mode != summary.mode) {
    summary.mixed_adapters = true;
  }
  summary.max_version = std::max<int>(summary.max_version, header.version);
  if (header.draw_only != 0) ++summary.draw_only;
  ++summary.pictures;
  summary.image_bytes += header.image_size;
}

}  // namespace

PicSummary ReadPicSummary(const InputFile& file) {
  PicSummary summary;
  const PicDamage damage =
      WalkPics(SourceOf(file), kSummaryRules,
               [&summary](const PicPlace& place) { CountPicture(place, summary); });
  // Valid only when the walk reports no fault and found at least one picture, so an empty file is
  // not a PIC file.
  summary.valid = damage.fault == PicFault::kNone && summary.pictures > 0;
  return summary;
}

bool IsPicFile(const InputFile& file) {
  return ReadPicSummary(file).valid;
}
