#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Puts `bytes` in place of the file at `path`, which is either left as it was
// or holds all of them:
// - a regular file (or none) gets a temporary file beside it, renamed into
//   place when complete; a file that was there keeps its permission bits
//   (and, where allowed, its owner and group);
// - a symbolic link is followed, and its final target replaced that way,
//   the link itself staying a link;
// - anything else that is not a directory (a device, a FIFO) is written
//   straight into, never replaced by a regular file.
// False with a message (without the file name) on failure.
bool WriteOutputFile(const std::string& path, const std::vector<std::uint8_t>& bytes,
                     std::string& error);

// Creates or truncates the regular file and writes the bytes, for files of
// a fresh output folder.
bool WritePlainFile(const std::string& path, const std::vector<std::uint8_t>& bytes,
                    std::string& error);
