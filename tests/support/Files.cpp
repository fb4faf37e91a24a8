/*
 * Reads and writes whole files in binary mode and lists the names in a directory. Every failed
 * read or write throws std::runtime_error naming the path. The byte-vector forms convert and call
 * the string forms.
 */
#include "tests/support/Files.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace test_support {

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Reaching end of file sets only the eof and fail bits, so bad() is what reveals an I/O error
  // partway through the read.
  if (in.bad()) throw std::runtime_error("cannot read " + path.string());
  return bytes;
}

std::vector<std::uint8_t> ReadFileBytes(const std::filesystem::path& path) {
  const std::string bytes = ReadFile(path);
  return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

void WriteFile(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  // Closing before the check means a failure while flushing the buffered bytes also throws.
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

void WriteFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  WriteFile(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::vector<std::string> Listing(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    names.push_back(entry.path().filename().string());
  // directory_iterator returns names in no set order, so sorting lets two listings of the same
  // folder compare equal.
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace test_support
