#pragma once

#include <string_view>

#include "common/TextInput.h"

// The three output forms. Each creates `raw_name` plus its extension beside
// the raw file, reads the open raw file to its end, fills and closes the
// output file. A point that cannot be stored stops the run (exit code 5,
// kGridprepExitRangeError);
// the raw file is left open for the driver.
void WriteZm3File(std::string_view raw_name, common::TextInput& raw_file);
void WriteZm2File(std::string_view raw_name, common::TextInput& raw_file);
void WriteZm0File(std::string_view raw_name, common::TextInput& raw_file);
