#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/Files.h"
#include "tests/support/Run.h"
#include "tests/support/TempDir.h"

// Whole runs of the real binaries in a scratch directory.

using test_support::Listing;
using test_support::ReadFile;
using test_support::RunResult;
using test_support::TempDir;
using test_support::WriteFile;

// Runs `program` with `args` in `dir`, standard input from /dev/null.
RunResult RunProgram(const std::filesystem::path& program, const std::filesystem::path& dir,
                     const std::vector<std::string>& args);
RunResult Zmtool(const std::filesystem::path& dir, const std::vector<std::string>& args);
// Converts `raw` (a ZM1 name in `dir`) with gridprep in form 3, 2 or 0.
RunResult Gridprep(const std::filesystem::path& dir, int form, const std::string& raw);
