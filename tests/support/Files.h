#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace test_support {

// Whole files as bytes. A file that cannot be read or written throws, which
// fails the test with the file's name; a test that expects no file checks
// for it with std::filesystem::exists.
std::string ReadFile(const std::filesystem::path& path);
std::vector<std::uint8_t> ReadFileBytes(const std::filesystem::path& path);
void WriteFile(const std::filesystem::path& path, std::string_view bytes);
void WriteFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes);

// The names in a directory, sorted: to see that a failed run left nothing
// behind and took nothing away.
std::vector<std::string> Listing(const std::filesystem::path& dir);

}  // namespace test_support
