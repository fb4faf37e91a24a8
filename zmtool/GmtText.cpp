/*
 * Reads GMT multisegment text that lacks the header GDAL's GMT driver wants. IsGmtText judges the
 * first meaningful line, ReadFileText loads a regular file up to a byte limit, and ReadGmtText
 * turns the lines into line string features of a layer held in memory. StartsAsGmtText applies the
 * first two to a file's first 64 KiB only, so a large file of another kind is not read whole.
 * Every failure in ReadGmtText ends the run through Fail with exit code 1.
 */
#include "zmtool/GmtText.h"

#include <ogrsf_frmts.h>
#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <string_view>
#include <system_error>

#include "zmtool/Tool.h"

using common::kExitFailed;

namespace {

// Succeeds only when the whole field is the number: any text after it, or a value out of range,
// fails.
bool ReadGmtNumber(std::string_view field, double& value) {
  const char* end = field.data() + field.size();
  const std::from_chars_result read = std::from_chars(field.data(), end, value);
  return read.ec == std::errc() && read.ptr == end;
}

}  // namespace

bool IsGmtText(const std::string& text) {
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    const std::size_t first = text.find_first_not_of(" \t\r", at);
    // Blank lines (blanks, tabs, CR) and '#' comments are passed over, since their first other
    // character lies at or past the line's end or is '#'; the first other line alone decides.
    if (first < end && text[first] != '#') return text[first] == '>';
    at = end + 1;
  }
  return false;
}

bool ReadFileText(const std::string& path, std::string& text, std::size_t limit) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return false;
  text.clear();
  char buffer[1 << 16];
  // Whole 64 KiB blocks are appended until the limit is reached, so the text can end up to one
  // block past `limit`; std::string::npos reads to the end.
  for (std::size_t got;
       text.size() < limit && (got = std::fread(buffer, 1, sizeof buffer, file)) > 0;)
    text.append(buffer, got);
  const bool ok = !std::ferror(file);
  std::fclose(file);
  return ok;
}

bool StartsAsGmtText(const std::string& path) {
  std::string text;
  return ReadFileText(path, text, 1 << 16) && IsGmtText(text);
}

GdalDataset ReadGmtText(const std::string& source, const std::string& text) {
  GDALDriver* memory = GetGDALDriverManager()->GetDriverByName("Memory");
  GdalDataset dataset(memory == nullptr ? nullptr
                                        : memory->Create("", 0, 0, 0, GDT_Unknown, nullptr));
  if (!dataset) Fail(kExitFailed, source + ": cannot be read: " + LastGdalError());
  OGRSpatialReference reference = LonLatWgs84();
  OGRLayer* layer = dataset->CreateLayer("segments", &reference, wkbLineString, nullptr);
  OGRFieldDefn header("header", OFTString);
  if (layer == nullptr || layer->CreateField(&header) != OGRERR_NONE)
    Fail(kExitFailed, source + ": cannot be read: " + LastGdalError());
  OGRFeatureUniquePtr feature;
  OGRLineString line;
  // With no feature yet (no '>' seen), it does nothing and the points stay in `line`; otherwise
  // the feature takes the line and `line` is emptied for the next segment.
  const auto store = [&]() {
    if (!feature) return;
    feature->SetGeometry(&line);
    if (layer->CreateFeature(feature.get()) != OGRERR_NONE)
      Fail(kExitFailed, source + ": cannot be read: " + LastGdalError());
    line.empty();
  };
  std::size_t at = 0;
  // Blank and comment lines count too, so a message names the line as an editor numbers it.
  for (std::uint64_t number = 1; at < text.size(); ++number) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string_view content(text.data() + at, end - at);
    at = end + 1;
    while (!content.empty() &&
           (content.back() == '\r' || content.back() == ' ' || content.back() == '\t'))
      content.remove_suffix(1);
    const std::size_t first = content.find_first_not_of(" \t");
    if (first == std::string_view::npos || content[first] == '#') continue;
    content.remove_prefix(first);
    if (content[0] == '>') {
      store();
      feature.reset(OGRFeature::CreateFeature(layer->GetLayerDefn()));
      std::string_view label = content.substr(1);
      // For '>  Coast 1' the header is 'Coast 1'; std::min stops an all-blank rest from passing
      // npos to remove_prefix.
      label.remove_prefix(std::min(label.size(), label.find_first_not_of(" \t")));
      feature->SetField(0, std::string(label).c_str());
      continue;
    }
    // For "10.5\t53.2 7": gap 4, second 5, latitude "53.2"; further columns are never read.
    const std::size_t gap = content.find_first_of(" \t");
    const std::size_t second = gap == std::string_view::npos
                                   ? std::string_view::npos
                                   : content.find_first_not_of(" \t", gap);
    double longitude = 0, latitude = 0;
    if (second == std::string_view::npos || !ReadGmtNumber(content.substr(0, gap), longitude) ||
        !ReadGmtNumber(content.substr(second, content.find_first_of(" \t", second) - second),
                       latitude)) {
      Fail(kExitFailed, source + ": line " + std::to_string(number) + ": '" + std::string(content) +
                            "' is no longitude and latitude (GMT multisegment text)");
    }
    line.addPoint(longitude, latitude);
  }
  // The last segment has no following '>' to store it.
  store();
  return dataset;
}
