#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

// A GeoJSON feature collection of line strings written as it goes, in the
// layout GDAL's GeoJSON driver gives the same layer (WGS 84 longitude and
// latitude, no layer options): member order, spacing, line breaks and string
// escapes alike, every coordinate the shortest text of its value. Memory
// stays that of one buffer whatever the count of features.
class GeoJsonWriter {
 public:
  GeoJsonWriter() = default;
  GeoJsonWriter(const GeoJsonWriter&) = delete;
  GeoJsonWriter& operator=(const GeoJsonWriter&) = delete;
  ~GeoJsonWriter();

  // Creates `path` and writes the collection's head. False with errno set.
  bool Open(const std::string& path, std::string_view layer_name);
  // One line string feature with its attributes; `source` is UTF-8.
  void Write(std::string_view source, int polyline, const double* x, const double* y,
             std::size_t count);
  // Writes the tail and closes the file. False with errno set when any
  // write failed.
  bool Close();

 private:
  void Flush();

  std::FILE* file_ = nullptr;
  std::string buffer_;
  bool first_ = true;
  int error_ = 0;
};
