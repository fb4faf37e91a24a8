#include "gridprep/TextChunks.h"

#include <cstring>

#include "common/IoError.h"
#include "mapdata/RawPoints.h"

namespace {

constexpr char kCr = '\r';
constexpr char kLf = '\n';
constexpr char kCtrlZ = 26;

// The first line end in [begin, end), or end. Two memchr calls beat a loop
// over the bytes even on lines of twenty characters.
const char* FirstLineEnd(const char* begin, const char* end) {
  const auto* line_feed = static_cast<const char*>(std::memchr(begin, kLf, end - begin));
  if (line_feed != nullptr) end = line_feed;
  const auto* carriage_return = static_cast<const char*>(std::memchr(begin, kCr, end - begin));
  return carriage_return != nullptr ? carriage_return : end;
}

bool IsBreakText(const char* begin, std::size_t length) {
  return length == 0 || *begin == ' ';
}

// A line longer than the buffer, which no line end has cut yet, keeps only
// the characters that count; a carriage return at its end may still begin
// its line end.
void ShortenLongLine(std::vector<char>& text) {
  if (text.size() <= mapdata::kRawLineCapacity + 1) return;
  const bool ends_in_cr = text.back() == kCr;
  text.resize(mapdata::kRawLineCapacity);
  if (ends_in_cr) text.push_back(kCr);
}

}  // namespace

void SplitChunkPoints(std::string_view text, bool after_break, bool empty_file,
                      std::vector<ChunkPoint>& points, std::uint32_t& lines) {
  points.clear();
  lines = 0;
  if (empty_file) {
    points.push_back({.offset = 0, .line = 1, .length = 0, .starts_polyline = true});
    lines = 1;
    return;
  }
  const char* const data = text.data();
  const char* const end = data + text.size();
  const char* begin = data;
  while (begin < end) {
    const char* stop = FirstLineEnd(begin, end);
    const std::size_t length = static_cast<std::size_t>(stop - begin);
    ++lines;
    // A line after a break is a point whatever it holds; otherwise a break
    // line gives none and puts the reading after a break.
    if (after_break || !IsBreakText(begin, length)) {
      points.push_back({.offset = static_cast<std::uint32_t>(begin - data),
                        .line = lines,
                        .length = static_cast<std::uint8_t>(length < mapdata::kRawLineCapacity
                                                                ? length
                                                                : mapdata::kRawLineCapacity),
                        .starts_polyline = after_break});
      after_break = false;
    } else {
      after_break = true;
    }
    if (stop == end) break;
    begin = stop + ((*stop == kCr && stop + 1 < end && stop[1] == kLf) ? 2 : 1);
  }
}

bool AfterBreakAtEnd(std::string_view text, bool after_break) {
  // Break lines at the end alternate the state; the last point line before
  // them that is no break line leaves the reading not after a break.
  std::size_t position = text.size();
  bool odd = false;
  while (position > 0) {
    std::size_t line_end = position;
    if (text[line_end - 1] == kLf) {
      --line_end;
      if (line_end > 0 && text[line_end - 1] == kCr) --line_end;
    } else if (text[line_end - 1] == kCr) {
      --line_end;
    }
    std::size_t line_start = line_end;
    while (line_start > 0 && text[line_start - 1] != kLf && text[line_start - 1] != kCr)
      --line_start;
    if (!IsBreakText(text.data() + line_start, line_end - line_start)) return odd;
    odd = !odd;
    position = line_start;
  }
  return after_break != odd;
}

std::size_t WholeLinesLength(std::string_view text) {
  const std::size_t size = text.size();
  if (size == 0) return 0;
  const auto* line_feed = static_cast<const char*>(memrchr(text.data(), kLf, size));
  const std::size_t cut = line_feed != nullptr ? (line_feed - text.data()) + 1 : 0;
  // Past the last line feed only carriage returns end lines; the last byte
  // waits for what follows it.
  if (size - cut < 2) return cut;
  const auto* carriage_return =
      static_cast<const char*>(memrchr(text.data() + cut, kCr, size - 1 - cut));
  return carriage_return != nullptr ? (carriage_return - text.data()) + 1 : cut;
}

bool RawTextCutter::Next(std::vector<char>& text) {
  // A chunk ends a line past its size: room for that line up front, so the
  // buffer does not double as it fills. (Not for the testing knob's largest
  // sizes, which a small file must not pay for.)
  constexpr std::size_t kMaxReserved = 1 << 20;
  if (target_ <= kMaxReserved) text.reserve(target_ + 2 * mapdata::kRawLineCapacity);
  text.assign(carry_.begin(), carry_.end());
  carry_.clear();
  for (;;) {
    if (text.size() >= target_) {
      const std::size_t cut = WholeLinesLength(std::string_view(text.data(), text.size()));
      if (cut != 0) {
        carry_.assign(text.begin() + static_cast<std::ptrdiff_t>(cut), text.end());
        text.resize(cut);
        return false;
      }
      ShortenLongLine(text);
    }
    if (AtEnd(file_)) {
      if (common::PendingIoError() != 0) text.resize(WholeLinesLength({text.data(), text.size()}));
      return true;
    }
    Append(text, text.size() < target_ ? target_ - text.size() : target_);
  }
}

// Takes up to `wanted` bytes from the input buffer, which holds one at
// least; none behind a Ctrl-Z, which ends the file.
void RawTextCutter::Append(std::vector<char>& text, std::size_t wanted) {
  const char* begin = file_.buffer.data() + file_.position;
  const std::size_t available = file_.fill - file_.position;
  std::size_t take = available < wanted ? available : wanted;
  if (const auto* ctrl_z = static_cast<const char*>(std::memchr(begin, kCtrlZ, take)))
    take = static_cast<std::size_t>(ctrl_z - begin);
  text.insert(text.end(), begin, begin + take);
  file_.position += take;
}
