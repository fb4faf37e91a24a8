#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/Files.h"
#include "tests/support/Run.h"
#include "tests/support/TempDir.h"

// Whole runs of the real gridprep binary in a scratch directory, and the
// fields of the files it writes.

using test_support::ReadFile;
using test_support::RunResult;
using test_support::TempDir;
using test_support::WriteFile;

// Runs gridprep with `args`, its working directory `dir`, standard input
// from /dev/null; `output` holds what it wrote to standard output.
RunResult RunGridprep(const std::filesystem::path& dir, const std::vector<std::string>& args);

// The banner line every run starts with.
inline const std::string kBanner = "GRIDPREP 1.2 - preprocess Zemlaro raw data files\r\n";

// Little-endian fields of an output file.
std::uint16_t U16At(const std::string& bytes, std::size_t offset);
float SingleAt(const std::string& bytes, std::size_t offset);
// A six-byte real at `offset`, loaded exactly into extended.
long double Real6At(const std::string& bytes, std::size_t offset);
// Hexadecimal bytes such as "2E BD 3B 33" as a byte string.
std::string Hex(const std::string& text);
