#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "common/Strings.h"

namespace common {

// A text file read line by line through a buffer.
//
// Carriage return, carriage return + line feed, and a lone line feed each end
// a line. Ctrl-Z (26) or the end of the data ends the file; nothing behind a
// Ctrl-Z is read. Failures are recorded as the pending I/O error; while one
// is pending reads do nothing.
struct TextInput {
  int fd = -1;
  bool open = false;
  bool owns_fd = false;
  std::string name;
  std::vector<char> buffer = std::vector<char>(128);
  std::size_t position = 0;  // next byte to hand out
  std::size_t fill = 0;      // bytes in the buffer
  bool at_eof = false;       // the file has no more bytes to read
  int read_errno = 0;        // errno of the read that failed, for a message
};

// Opens for reading only; an empty name means standard input. Names are
// resolved as the tools' file names are (see FileNames.h). A name holding a
// NUL byte is not found (2); a directory cannot be opened (5).
void OpenTextInput(TextInput& file, std::string_view name);
// Gives the open file a buffer of `size` bytes (at least 1).
void SetTextBuffer(TextInput& file, std::size_t size);
// Stores the line's characters into `line` up to its line end, at most its
// capacity; neither the line end nor the end of the file is consumed.
void ReadTextInto(TextInput& file, ShortString& line);
// Consumes the rest of the line and its line end.
void SkipLine(TextInput& file);
// True when the next character is Ctrl-Z or no character is left.
bool AtEnd(TextInput& file);
void CloseText(TextInput& file);

}  // namespace common
