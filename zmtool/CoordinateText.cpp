#include "zmtool/CoordinateText.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <system_error>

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
// expected value. False where a number is not (within GDAL's rounding) the
// value expected: the markers were not where the points are, and the file
// is better refused than rewritten. With no values expected, each number is
// replaced by the shortest text of the double it reads as.
bool PutCoordinates(std::string_view region, const std::vector<double>* expected, std::size_t& next,
                    std::string& out) {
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
    if (expected != nullptr && next >= expected->size()) return false;
    const double value = expected != nullptr ? (*expected)[next++] : written;
    if (!(std::fabs(written - value) <= 1e-9 * std::max(1.0, std::fabs(value)))) return false;
    out += ShortestDoubleText(value);
    i = end;
  }
  return true;
}

// The end of the region that starts at `at`: the close marker, or the
// bracket that closes the first one.
std::size_t RegionEnd(const std::string& text, std::size_t at, const char* close) {
  if (close != nullptr) return text.find(close, at);
  int depth = 0;
  for (std::size_t i = at; i < text.size(); ++i) {
    if (text[i] == '[') ++depth;
    if (text[i] == ']' && --depth == 0) return i + 1;
  }
  return std::string::npos;
}

// The box line: its numbers replaced in place of the text GDAL wrote.
bool RewriteBox(std::string& text, const CoordinateText& where, const double box[4]) {
  const std::size_t open = text.find(where.box_open);
  if (open == std::string::npos) return true;
  const std::size_t begin = open + std::strlen(where.box_open);
  const std::size_t end = text.find(where.box_close, begin);
  if (end == std::string::npos) return false;
  const std::vector<double> expected = {box[where.box_order[0]], box[where.box_order[1]],
                                        box[where.box_order[2]], box[where.box_order[3]]};
  std::size_t next = 0;
  std::string numbers;
  if (!PutCoordinates(std::string_view(text.data() + begin, end - begin), &expected, next,
                      numbers) ||
      next != expected.size())
    return false;
  text.replace(begin, end - begin, numbers);
  return true;
}

bool RewriteCoordinates(const std::string& text, const CoordinateText& where,
                        const std::vector<double>& expected, std::string& out) {
  std::size_t next = 0, at = 0;
  out.clear();
  out.reserve(text.size());
  if (where.lines) {
    while (at < text.size()) {
      std::size_t end = text.find('\n', at);
      end = end == std::string::npos ? text.size() : end + 1;
      const std::string_view line(text.data() + at, end - at);
      if (line[0] == '#' || line[0] == '>') {
        out += line;
      } else if (!PutCoordinates(line, &expected, next, out)) {
        return false;
      }
      at = end;
    }
    return next == expected.size();
  }
  for (;;) {
    const std::size_t open = text.find(where.open, at);
    if (open == std::string::npos) break;
    const std::size_t begin = open + std::strlen(where.open);
    const std::size_t end = RegionEnd(text, begin, where.close);
    if (end == std::string::npos) return false;
    out.append(text, at, begin - at);
    if (!PutCoordinates(std::string_view(text.data() + begin, end - begin), &expected, next, out))
      return false;
    at = end;
  }
  out.append(text, at, std::string::npos);
  return next == expected.size();
}

// The numbers between `open` and `close` wherever they stand, shortened to
// the double each reads as: GML's envelopes, one for the file and one for
// each feature, which GDAL writes with 17 digits.
bool ShortenWrittenNumbers(std::string& text, const char* open, const char* close) {
  std::string out;
  std::size_t at = 0, next = 0;
  for (;;) {
    const std::size_t found = text.find(open, at);
    if (found == std::string::npos) break;
    const std::size_t begin = found + std::strlen(open);
    const std::size_t end = text.find(close, begin);
    if (end == std::string::npos) return false;
    out.append(text, at, begin - at);
    if (!PutCoordinates(std::string_view(text.data() + begin, end - begin), nullptr, next, out))
      return false;
    at = end;
  }
  out.append(text, at, std::string::npos);
  text.swap(out);
  return true;
}

}  // namespace

bool RewriteCoordinateText(const std::string& text, const CoordinateText& where,
                           const std::vector<double>& expected, const double box[4],
                           std::string& out) {
  return RewriteCoordinates(text, where, expected, out) &&
         (where.box_open == nullptr || expected.empty() || RewriteBox(out, where, box)) &&
         ShortenWrittenNumbers(out, "<gml:lowerCorner>", "</gml:lowerCorner>") &&
         ShortenWrittenNumbers(out, "<gml:upperCorner>", "</gml:upperCorner>");
}

bool ReadWhole(const std::string& path, std::string& text) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return false;
  char buffer[1 << 16];
  for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, file)) > 0;)
    text.append(buffer, got);
  const bool ok = !std::ferror(file);
  return std::fclose(file) == 0 && ok;
}

bool WriteWhole(const std::string& path, const std::string& text) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  const bool ok = std::fwrite(text.data(), 1, text.size(), file) == text.size();
  return std::fclose(file) == 0 && ok;
}
