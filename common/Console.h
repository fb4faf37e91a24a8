#pragma once

#include <cstdint>
#include <string_view>

#include "common/ExtendedNumber.h"

namespace common {

// Console output to standard output, through one 128-byte buffer.
//
// An output statement is one or more writes closed by `WriteLineEnd` or
// `EndOutput`. When standard output is a character device the statement's
// text is handed over at its end, so a progress counter shows at once; when
// it is redirected the buffer is written whenever it fills and at the end of
// the process. Lines end with CR LF. A write failure is recorded as the
// pending I/O error; while one is pending console writes do nothing.

void WriteText(std::string_view text, int width = 0);
void WriteChar(char c, int width = 0);
void WriteInt(std::int64_t value, int width = 0);
void WriteReal(Extended value, int width, int decimals);
void WriteLineEnd();
void EndOutput();

// Writes out whatever the console buffer holds (the end of the process does
// this). Returns false when the write failed; the error is then pending.
bool FlushConsole();

}  // namespace common
