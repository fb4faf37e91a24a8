/*
 * Test helpers that run the gridprep binary in a given directory, decode little-endian fields from
 * its output files, and turn hex text into byte strings.
 */
#include "RunTool.h"

#include <bit>
#include <sstream>

#include "common/Real6.h"

using common::Real6;
using common::Real6ToExtended;

RunResult RunGridprep(const std::filesystem::path& dir, const std::vector<std::string>& args) {
  return test_support::Run({.program = GRIDPREP_BIN, .args = args, .directory = dir});
}

std::uint16_t U16At(const std::string& bytes, std::size_t offset) {
  // The low byte comes first, and going through unsigned char stops a byte above 0x7F from
  // sign-extending: the bytes 34 12 give 0x1234.
  return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes.at(offset)) |
                                    static_cast<unsigned char>(bytes.at(offset + 1)) << 8);
}

float SingleAt(const std::string& bytes, std::size_t offset) {
  std::uint32_t bits = 0;
  // The bits are built from the highest byte down, so the byte at offset+3 lands in the top eight
  // bits: the bytes 00 00 80 3F give 0x3F800000, which is 1.0f.
  for (int i = 3; i >= 0; --i) bits = bits << 8 | static_cast<unsigned char>(bytes.at(offset + i));
  return std::bit_cast<float>(bits);
}

long double Real6At(const std::string& bytes, std::size_t offset) {
  Real6 value{};
  for (std::size_t i = 0; i < value.size(); ++i) value[i] = bytes.at(offset + i);
  return Real6ToExtended(value);
}

std::string Hex(const std::string& text) {
  std::istringstream in(text);
  std::string bytes;
  // Reading stops at the first token that is not hex, and each value keeps only its low eight
  // bits: "2E BD" gives the two bytes 0x2E and 0xBD.
  for (unsigned value; in >> std::hex >> value;) bytes.push_back(static_cast<char>(value));
  return bytes;
}
