#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "common/OutputFile.h"
#include "mapdata/RawConversion.h"

// What import writes: raw map text, or the map file the converter makes of
// that text.
enum class ImportForm { kRawText, kZm3, kZm2, kZm0 };

// The form an output name asks for: *.ZM1 (any case), "-" or an existing
// FIFO or character device raw text; *.ZM3, *.ZM2, *.ZM0 map files. False
// for any other name.
bool FormOfOutputName(const std::string& name, ImportForm& form);
// --form's value: ZM1, ZM3, ZM2 or ZM0 (any case).
bool ParseFormName(const std::string& text, ImportForm& form);
// ".ZM1", ".ZM3", ".ZM2" or ".ZM0".
const char* FormExtension(ImportForm form);

// The one writer of import's output. Raw text goes out as it is made: one
// "latitude longitude" line per point, CR LF line ends, an empty line
// between polylines. For a map file each of those lines is read back as the
// converter reads it and stored by its rules (mapdata/RawConversion), so
// the file holds the bytes the converter writes for the raw text; it is
// made in memory and written when complete.
class ImportWriter {
 public:
  // Opens the output (exit 3 when it cannot be made).
  void Open(const std::string& name, ImportForm form);
  // Writes one polyline. False, with `error` set, when one of its points
  // cannot be stored in the form; the output is then to be abandoned.
  bool AddPolyline(const double* longitudes, const double* latitudes, std::size_t count,
                   std::string& error);
  // Puts the output in place (exit 3 when it cannot be written).
  void Commit();
  // Drops what was written.
  void Abandon();

 private:
  std::string name_;
  ImportForm form_ = ImportForm::kRawText;
  common::OutputFile out_;
  mapdata::MapFileImage image_;
  std::string text_;  // raw text not yet handed to the output
  std::string line_;
  std::uint64_t polylines_ = 0;
  std::uint32_t points_ = 0;  // the converter's point numbers
};
