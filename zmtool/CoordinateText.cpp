#include "zmtool/CoordinateText.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <system_error>
#include <vector>

#include "zmtool/DoubleText.h"

// The text formats whose numbers GDAL writes with a fixed count of digits:
// 17 keep the value but write 63.850000000000001 for 63.85, GPX's 15
// decimals lose it (5.000000000000001 becomes 5.0), and GeoJSON's 17 fall
// back to fewer wherever six zeros or nines show, a different double now
// and then. GDAL has no shortest form, so the numbers are put in afterwards.
// In these formats the markers cannot come from an attribute: JSON escapes
// the quotes and XML the angle brackets of a file name.
bool FindCoordinateText(const std::string& driver, bool authority_y_first, CoordinateText& where) {
  if (driver == "GML") {
    // GML gives the axes in the authority's order: latitude first for
    // EPSG:4326.
    where = {"<gml:posList>", "</gml:posList>", authority_y_first, false};
  } else if (driver == "GeoJSON" || driver == "GeoJSONSeq") {
    where = {"\"coordinates\": ", nullptr, false, false};
  } else if (driver == "KML") {
    where = {"<coordinates>", "</coordinates>", false, false};
  } else if (driver == "GPX") {
    where = {"<trkpt ", ">", true, false, "<bounds ", ">", {1, 0, 3, 2}};
  } else if (driver == "OGR_GMT") {
    where = {nullptr, nullptr, false, true, "# @R", "\n", {0, 2, 1, 3}};
  } else {
    return false;
  }
  return true;
}

namespace {

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// Replaces each number in `region` with the shortest text of the next
// expected value (`next` gives it; false after the last). False where a
// number is not (within GDAL's rounding) the value expected: the markers
// were not where the points are, and the file is better refused than
// rewritten. With no `next`, each number is replaced by the shortest text
// of the double it reads as.
template <typename Next>
bool PutCoordinates(std::string_view region, Next* next, std::string& out) {
  std::size_t i = 0;
  while (i < region.size()) {
    const char c = region[i];
    const bool starts = IsDigit(c) || ((c == '-' || c == '.') && i + 1 < region.size() &&
                                       (IsDigit(region[i + 1]) || region[i + 1] == '.'));
    const bool in_word =
        i > 0 && (std::isalnum(static_cast<unsigned char>(region[i - 1])) || region[i - 1] == '_');
    if (!starts || in_word) {
      out += c;
      ++i;
      continue;
    }
    std::size_t end = i + 1;
    while (end < region.size() && (IsDigit(region[end]) || region[end] == '.' ||
                                   region[end] == 'e' || region[end] == 'E' ||
                                   ((region[end] == '-' || region[end] == '+') &&
                                    (region[end - 1] == 'e' || region[end - 1] == 'E'))))
      ++end;
    double written = 0;
    const char* stop = region.data() + end;
    const std::from_chars_result read = std::from_chars(region.data() + i, stop, written);
    if (read.ec != std::errc() || read.ptr != stop) return false;
    double value = written;
    if (next != nullptr && !(*next)(value)) return false;
    if (!(std::fabs(written - value) <= 1e-9 * std::max(1.0, std::fabs(value)))) return false;
    out += ShortestDoubleText(value);
    i = end;
  }
  return true;
}

using NextValue = bool(double&);

// The driver's file, read in growing pieces: `text` holds what is read and
// not yet passed on, from `at`.
struct Reading {
  std::FILE* in;
  std::FILE* out;
  std::string text;
  std::size_t at = 0;
  std::size_t base = 0;  // the file offset of text[0]
  bool end = false;
  bool read_failed = false;
  bool write_failed = false;

  // Drops what is passed on and reads at least as much again as is held,
  // so that a long region is read in few pieces. False at the file's end.
  bool More() {
    if (end) return false;
    text.erase(0, at);
    base += at;
    at = 0;
    const std::size_t want = std::max<std::size_t>(1 << 16, text.size());
    const std::size_t held = text.size();
    text.resize(held + want);
    const std::size_t got = std::fread(text.data() + held, 1, want, in);
    text.resize(held + got);
    if (got < want) {
      end = true;
      read_failed = std::ferror(in) != 0;
    }
    return got > 0 || !end;
  }
  void Pass(std::string_view piece) {
    if (!piece.empty() && std::fwrite(piece.data(), 1, piece.size(), out) != piece.size())
      write_failed = true;
  }
  // Passes on the text up to `to` unchanged.
  void PassTo(std::size_t to) {
    Pass(std::string_view(text.data() + at, to - at));
    at = to;
  }
};

// Where the region that starts at `from` ends: the close marker, or the
// bracket that closes the first one; npos while it is not read yet.
std::size_t RegionEnd(const std::string& text, std::size_t from, const char* close) {
  if (close != nullptr) return text.find(close, from);
  int depth = 0;
  for (std::size_t i = from; i < text.size(); ++i) {
    if (text[i] == '[') ++depth;
    if (text[i] == ']' && --depth == 0) return i + 1;
  }
  return std::string::npos;
}

// The regions a rewrite looks for: the coordinates, the box (once) and
// GML's envelopes, one for the file and one for each feature, which GDAL
// writes with 17 digits.
enum class Region { kCoordinates, kBox, kEnvelope };
struct Marker {
  const char* open;
  const char* close;
  Region region;
  // The file offset of its next occurrence, or npos when there is none
  // before `searched`: each byte is searched once per marker.
  std::size_t next = std::string::npos;
  std::size_t searched = 0;
};

// The next occurrence of `marker` at or after the reading's place, as an
// offset in the text held; npos when none is read yet.
std::size_t FindMarker(const Reading& reading, Marker& marker) {
  const std::size_t at = reading.base + reading.at;
  if (marker.next != std::string::npos && marker.next >= at) return marker.next - reading.base;
  const std::size_t length = std::strlen(marker.open);
  std::size_t from = std::max(at, marker.searched >= length ? marker.searched - length + 1 : 0);
  const std::size_t found = reading.text.find(marker.open, from - reading.base);
  marker.next = found == std::string::npos ? found : reading.base + found;
  marker.searched =
      found == std::string::npos ? reading.base + reading.text.size() : marker.next + length;
  return found;
}

bool PutRegion(Region region, std::string_view numbers, ValueSpill& expected,
               const CoordinateText& where, const double box[4], std::string& out) {
  if (region == Region::kEnvelope) return PutCoordinates<NextValue>(numbers, nullptr, out);
  if (region == Region::kCoordinates) {
    auto next = [&expected](double& value) { return expected.Next(value); };
    return PutCoordinates(numbers, &next, out);
  }
  const double values[4] = {box[where.box_order[0]], box[where.box_order[1]],
                            box[where.box_order[2]], box[where.box_order[3]]};
  std::size_t taken = 0;
  auto next = [&](double& value) {
    if (taken == 4) return false;
    value = values[taken++];
    return true;
  };
  return PutCoordinates(numbers, &next, out) && taken == 4;
}

// Formats of marked regions: each region found in turn, the earliest first
// (no marker stands inside another's region).
bool RewriteRegions(Reading& reading, const CoordinateText& where, ValueSpill& expected,
                    const double box[4]) {
  std::vector<Marker> markers = {{where.open, where.close, Region::kCoordinates},
                                 {"<gml:lowerCorner>", "</gml:lowerCorner>", Region::kEnvelope},
                                 {"<gml:upperCorner>", "</gml:upperCorner>", Region::kEnvelope}};
  if (where.box_open != nullptr && !expected.empty())
    markers.push_back({where.box_open, where.box_close, Region::kBox});
  std::size_t longest = 0;
  for (const Marker& marker : markers) longest = std::max(longest, std::strlen(marker.open));
  std::string numbers;
  for (;;) {
    std::size_t found = std::string::npos, which = 0;
    for (std::size_t k = 0; k < markers.size(); ++k) {
      const std::size_t at = FindMarker(reading, markers[k]);
      if (at < found) found = at, which = k;
    }
    if (found == std::string::npos) {
      // A marker may begin in the last bytes held.
      const std::size_t size = reading.text.size();
      if (reading.end) {
        reading.PassTo(size);
        double more = 0;
        return !expected.Next(more) && !expected.failed();
      }
      if (size - reading.at >= longest) reading.PassTo(size - longest + 1);
      reading.More();
      continue;
    }
    const Marker& marker = markers[which];
    reading.PassTo(found + std::strlen(marker.open));
    std::size_t end;
    while ((end = RegionEnd(reading.text, reading.at, marker.close)) == std::string::npos) {
      if (!reading.More()) return false;
    }
    numbers.clear();
    if (!PutRegion(marker.region,
                   std::string_view(reading.text.data() + reading.at, end - reading.at), expected,
                   where, box, numbers))
      return false;
    reading.Pass(numbers);
    reading.at = end;
    if (markers[which].region == Region::kBox) markers.pop_back();
  }
}

// Formats of lines (GMT): every line that is no "#" comment or ">" header
// is a point; the box is on a comment line.
bool RewriteLines(Reading& reading, const CoordinateText& where, ValueSpill& expected,
                  const double box[4]) {
  bool box_due = where.box_open != nullptr && !expected.empty();
  std::string numbers;
  for (;;) {
    std::size_t end = reading.text.find('\n', reading.at);
    if (end == std::string::npos && reading.More()) continue;
    end = end == std::string::npos ? reading.text.size() : end + 1;
    if (end == reading.at) break;
    const std::string_view line(reading.text.data() + reading.at, end - reading.at);
    numbers.clear();
    if (line[0] == '#' || line[0] == '>') {
      const std::size_t open = box_due ? line.find(where.box_open) : std::string_view::npos;
      if (open == std::string_view::npos) {
        reading.PassTo(end);
        continue;
      }
      const std::size_t begin = open + std::strlen(where.box_open);
      const std::size_t close = line.find(where.box_close, begin);
      if (close == std::string_view::npos) return false;
      numbers.append(line.substr(0, begin));
      if (!PutRegion(Region::kBox, line.substr(begin, close - begin), expected, where, box,
                     numbers))
        return false;
      numbers.append(line.substr(close));
      box_due = false;
    } else {
      auto next = [&expected](double& value) { return expected.Next(value); };
      if (!PutCoordinates(line, &next, numbers)) return false;
    }
    reading.Pass(numbers);
    reading.at = end;
  }
  double more = 0;
  return !expected.Next(more) && !expected.failed();
}

}  // namespace

// The values are written and read in blocks of this many.
constexpr std::size_t kSpillBlock = 1 << 14;

ValueSpill::~ValueSpill() {
  if (file_ != nullptr) std::fclose(file_);
}

bool ValueSpill::Open(const std::string& folder) {
  const std::string path = folder + "/zmtool-values";
  file_ = std::fopen(path.c_str(), "w+b");
  if (file_ == nullptr) return false;
  // Unnamed from here on: nothing of it is left whatever happens.
  std::remove(path.c_str());
  block_.reserve(kSpillBlock);
  return true;
}

void ValueSpill::Put(double value) {
  block_.push_back(value);
  ++count_;
  if (block_.size() < kSpillBlock) return;
  if (error_ == 0 &&
      std::fwrite(block_.data(), sizeof(double), block_.size(), file_) != block_.size())
    error_ = errno != 0 ? errno : EIO;
  block_.clear();
}

bool ValueSpill::Rewind() {
  if (error_ == 0 && !block_.empty() &&
      std::fwrite(block_.data(), sizeof(double), block_.size(), file_) != block_.size())
    error_ = errno != 0 ? errno : EIO;
  block_.clear();
  next_ = 0;
  if (error_ == 0 && (std::fflush(file_) != 0 || std::fseek(file_, 0, SEEK_SET) != 0))
    error_ = errno != 0 ? errno : EIO;
  errno = error_;
  return error_ == 0;
}

bool ValueSpill::Next(double& value) {
  if (next_ == block_.size()) {
    if (error_ != 0) return false;
    block_.resize(kSpillBlock);
    const std::size_t got = std::fread(block_.data(), sizeof(double), kSpillBlock, file_);
    if (got < kSpillBlock && std::ferror(file_)) error_ = EIO;
    block_.resize(got);
    next_ = 0;
    if (got == 0) return false;
  }
  value = block_[next_++];
  return true;
}

bool RewriteCoordinateText(std::FILE* in, std::FILE* out, const CoordinateText& where,
                           ValueSpill& expected, const double box[4], bool& read_failed) {
  Reading reading{in, out, {}, 0, false, false, false};
  const bool ok = where.lines ? RewriteLines(reading, where, expected, box)
                              : RewriteRegions(reading, where, expected, box);
  read_failed = reading.read_failed || reading.write_failed || expected.failed();
  return ok && !read_failed;
}
