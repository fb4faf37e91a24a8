#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace common {

// An input file opened read-only. Only regular files are taken: the files
// the tools inspect are read by size and by offset.
struct InputFile {
  int fd = -1;
  std::string name;
  std::uint64_t size = 0;
};

// Opens `name`; on failure returns false with a message such as "is a
// directory" or "No such file or directory" in `error`.
bool OpenInputFile(InputFile& file, const std::string& name, std::string& error);
// Closes the file: 0, or the errno of a failed close, which a tool that
// read the whole file counts as a failed read.
int CloseInputFile(InputFile& file);
// Reads exactly `count` bytes at `offset`; false on a short read or failure.
bool ReadAt(const InputFile& file, std::uint64_t offset, void* dest, std::size_t count);

}  // namespace common
