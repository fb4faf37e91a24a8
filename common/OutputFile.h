#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace common {

// The one writer of files a user names. What OUTPUT is decides how it is
// written:
// - a regular file, or a name not yet taken: a temporary file in the same
//   directory (".TOOL-XXXXXX", short whatever OUTPUT's length, so a long
//   name that fits its directory still works), flushed to disk and renamed
//   into place when complete; a file that was there keeps its permission
//   bits (and, where allowed, its owner and group). On any failure, and on
//   SIGINT, SIGTERM, SIGHUP or SIGPIPE, the temporary file goes and the old
//   file stays as it was;
// - a symbolic link is followed and its final target written that way; the
//   link stays a link;
// - a character device or FIFO is written into as it is (a pipe's reader
//   gets the data), never replaced by a regular file;
// - "-" is standard output.
//
// Streaming form: OpenOutput, then WriteOutput as often as needed (buffered;
// the first failure is kept and reported by CommitOutput), then CommitOutput
// or AbandonOutput. For a library that wants a path of its own (GDAL), the
// staging form gives one: OpenStagedOutput makes a temporary file or folder
// beside OUTPUT, or, when OUTPUT is a device, FIFO or standard output, in
// OUTPUT's directory if it is writable, else in $TMPDIR; CommitOutput then
// renames it into place or copies it into the stream.

// How a name that is a symbolic link is written: through the link to its
// final target, or as the link replaced by a regular file (for names in a
// folder the tool fills, where a link planted there must not send a write
// anywhere else). Replacing, only a regular file or link is taken.
enum class LinkHandling { kFollow, kReplace };

enum class OutputKind {
  kFile,            // a regular file or a new name: renamed into place
  kStream,          // a character device or FIFO: written into
  kStandardOutput,  // "-"
};

struct OutputFile {
  std::string name;    // as the user gave it
  std::string target;  // the file written: links followed ("-": none)
  OutputKind kind = OutputKind::kFile;
  int fd = -1;          // where WriteOutput's bytes go; -1 for a staging folder
  int stream_fd = -1;   // a staged output's device, FIFO or standard output
  std::string staging;  // the temporary file or folder, when there is one
  bool staging_is_folder = false;
  // A staging folder's whole output set: names beside the target that the
  // format may have made before (a shapefile's index, say). With the staged
  // names they are replaced as one set; see CommitOutput.
  std::vector<std::string> set_names;
  const char* tool = "";
  int temp_slot = -1;
  bool replaces = false;  // a regular file was there: its mode and owner are kept
  mode_t mode = 0;
  uid_t owner = 0;
  gid_t group = 0;
  std::vector<char> buffer;
  std::size_t buffered = 0;
  int write_error = 0;  // the first failed write: errno or kWriteNoProgress
};

// What `name` would be written as; false with a message when it cannot be
// an output at all (a directory, a broken chain of links).
bool FindOutputKind(std::string_view name, OutputKind& kind, std::string& error);

// True when the output `output_name` and the input `input_name` are one
// file (same device and inode; "-" compares standard output). A character
// device may be both, a terminal say, and is never counted.
bool IsInputFile(std::string_view output_name, std::string_view input_name);

// Opens for streaming. `tool` names the temporary file. False with a
// message (without the file name) when nothing could be opened; nothing is
// then left behind.
bool OpenOutput(OutputFile& out, std::string_view name, const char* tool, std::string& error,
                LinkHandling links = LinkHandling::kFollow);
void WriteOutput(OutputFile& out, const void* data, std::size_t size);
inline void WriteOutput(OutputFile& out, std::string_view text) {
  WriteOutput(out, text.data(), text.size());
}

// Opens with a staging path for a library to write into: `out.staging` is a
// fresh file (`folder` false) or an empty folder. A device, FIFO or standard
// output is opened first, so a staged copy never waits for nothing.
bool OpenStagedOutput(OutputFile& out, std::string_view name, const char* tool, bool folder,
                      std::string& error);

// Puts the output in place: every byte written and synced, or false with a
// message and the old file left as it was. A staging folder must then hold
// what the library made; for a device, FIFO or standard output it must be
// exactly one file. A folder's files replace the old set as a whole: every
// name of the set that is there is moved aside, the new files moved in, and
// the old ones deleted; when a move fails, the new ones go and the old ones
// come back.
bool CommitOutput(OutputFile& out, std::string& error);
// Drops what was written: the temporary file or folder goes.
void AbandonOutput(OutputFile& out);

// The all-at-once form: the bytes in place of OUTPUT, or nothing changed.
bool WriteOutputFile(std::string_view name, const std::vector<std::uint8_t>& bytes,
                     const char* tool, std::string& error,
                     LinkHandling links = LinkHandling::kFollow);

}  // namespace common
