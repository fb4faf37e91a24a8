#include "zmtool/GeoJsonWriter.h"

#include <cerrno>
#include <charconv>

namespace {

// Flushed past this size: large enough that writes cost little, small
// enough to keep the memory flat.
constexpr std::size_t kFlushAt = 1 << 20;

// Strings escaped as GDAL's JSON library escapes them: the two-letter forms
// (a solidus too), other control characters as \u00xx in lower case, every
// other byte as it is (DEL, and UTF-8 unchecked).
void PutJsonString(std::string& out, std::string_view text) {
  static const char kHex[] = "0123456789abcdef";
  out += '"';
  for (const char c : text) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '/':
        out += "\\/";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          out += "\\u00";
          out += kHex[(c >> 4) & 0xF];
          out += kHex[c & 0xF];
        } else {
          out += c;
        }
    }
  }
  out += '"';
}

// The shortest text that reads back to exactly `value` (std::to_chars).
void PutNumber(std::string& out, double value) {
  char text[40];
  const char* end = std::to_chars(text, text + sizeof text, value).ptr;
  out.append(text, static_cast<std::size_t>(end - text));
}

void PutInteger(std::string& out, int value) {
  char text[16];
  const char* end = std::to_chars(text, text + sizeof text, value).ptr;
  out.append(text, static_cast<std::size_t>(end - text));
}

}  // namespace

GeoJsonWriter::~GeoJsonWriter() {
  if (file_ != nullptr) std::fclose(file_);
}

bool GeoJsonWriter::Open(const std::string& path, std::string_view layer_name) {
  file_ = std::fopen(path.c_str(), "wb");
  if (file_ == nullptr) return false;
  buffer_.reserve(kFlushAt + (1 << 16));
  buffer_ = "{\n\"type\": \"FeatureCollection\",\n\"name\": ";
  PutJsonString(buffer_, layer_name);
  buffer_ +=
      ",\n\"crs\": { \"type\": \"name\", \"properties\": { \"name\": "
      "\"urn:ogc:def:crs:OGC:1.3:CRS84\" } },\n\"features\": [\n";
  return true;
}

void GeoJsonWriter::Write(std::string_view source, int polyline, const double* x, const double* y,
                          std::size_t count) {
  // The driver puts the separator before each feature but the first.
  buffer_ += first_ ? "" : ",\n";
  first_ = false;
  buffer_ += "{ \"type\": \"Feature\", \"properties\": { \"source\": ";
  PutJsonString(buffer_, source);
  buffer_ += ", \"polyline\": ";
  PutInteger(buffer_, polyline);
  buffer_ += ", \"points\": ";
  PutInteger(buffer_, static_cast<int>(count));
  buffer_ += " }, \"geometry\": { \"type\": \"LineString\", \"coordinates\": [ ";
  for (std::size_t i = 0; i < count; ++i) {
    buffer_ += i == 0 ? "[ " : ", [ ";
    PutNumber(buffer_, x[i]);
    buffer_ += ", ";
    PutNumber(buffer_, y[i]);
    buffer_ += " ]";
    if (buffer_.size() >= kFlushAt) Flush();
  }
  buffer_ += " ] } }";
  if (buffer_.size() >= kFlushAt) Flush();
}

void GeoJsonWriter::Flush() {
  if (error_ == 0 && !buffer_.empty() &&
      std::fwrite(buffer_.data(), 1, buffer_.size(), file_) != buffer_.size())
    error_ = errno != 0 ? errno : EIO;
  buffer_.clear();
}

bool GeoJsonWriter::Close() {
  // An empty collection still has the blank line the driver leaves.
  buffer_ += "\n]\n}\n";
  Flush();
  const int closed = std::fclose(file_);
  file_ = nullptr;
  if (closed != 0 && error_ == 0) error_ = errno != 0 ? errno : EIO;
  errno = error_;
  return error_ == 0;
}
