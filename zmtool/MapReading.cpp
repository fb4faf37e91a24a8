/*
 * Opens each input a subcommand names and reads its points, and words every complaint about it in
 * one place. OpenAndDetect opens a path, or standard input through one temporary copy made at the
 * first "-", and tells the kind from the content. StartMapReading and ReadInputPoints then read a
 * map file by records through MapInput, while ReadRawText closes the descriptor and reads the same
 * input again as text. The standard-input copy is the shared state: it also replaces descriptor 0,
 * where the text reading finds it, and each later "-" takes a duplicate of it instead of reading
 * standard input again.
 */
#include "zmtool/MapReading.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "common/IoError.h"
#include "common/TextInput.h"
#include "zmtool/Tool.h"

using common::CloseInputFile;
using common::CloseText;
using common::InputFile;
using common::IoResult;
using common::OpenInputFile;
using common::OpenTextInput;
using common::SetTextBuffer;
using common::TextInput;
using mapdata::FinishMapInput;
using mapdata::ForEachMapPoint;
using mapdata::MapFault;
using mapdata::MapFaultKind;
using mapdata::MapForm;
using mapdata::MapInput;
using mapdata::PointLineSink;
using mapdata::RawLineWatcher;
using mapdata::RawPoint;
using mapdata::RawWarnings;
using mapdata::ReadPointLinesChecked;
using mapdata::RecordSize;
using mapdata::SplitRawLine;
using mapdata::StartMapInput;
using mapdata::WholeRecordsFault;

namespace {

// The copy of standard input, made at the first "-" and kept for the run;
// it is also put in place of standard input, where the text reading finds
// it. -1 until made.
int standard_input_copy = -1;

// Reads standard input to its end into an unnamed temporary file and puts that copy in place of
// descriptor 0. On any failure it sets `error`, closes what it opened and leaves
// standard_input_copy at -1, so a later "-" tries again.
bool CopyStandardInput(std::string& error) {
  std::FILE* copy = std::tmpfile();
  if (copy == nullptr) {
    error = std::string("cannot make a temporary copy: ") + std::strerror(errno);
    return false;
  }
  // The descriptor is duplicated before the stream is closed, so the temporary file stays
  // reachable through `fd` alone after fclose.
  const int fd = dup(fileno(copy));
  std::fclose(copy);
  if (fd < 0) {
    error = std::string("cannot make a temporary copy: ") + std::strerror(errno);
    return false;
  }
  char buffer[1 << 16];
  // Reads in 64 KiB chunks. An interrupted read is retried, and a read of 0 bytes is the end of
  // the input.
  for (;;) {
    const ssize_t got = read(STDIN_FILENO, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      error = std::strerror(errno);
      close(fd);
      return false;
    }
    if (got == 0) break;
    // A write may take fewer bytes than asked, so this goes on from `put` until the whole chunk is
    // in. A write of 0 bytes counts as failure, so the loop cannot spin.
    for (ssize_t put = 0; put < got;) {
      const ssize_t n = write(fd, buffer + put, static_cast<std::size_t>(got - put));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        error = std::string("cannot make a temporary copy: ") + std::strerror(errno);
        close(fd);
        return false;
      }
      put += n;
    }
  }
  // After dup2, descriptor 0 and `fd` share one file offset, which stands at the end of the copy.
  // ReadRawText rewinds descriptor 0 before it reads.
  if (dup2(fd, STDIN_FILENO) < 0) {
    error = std::strerror(errno);
    close(fd);
    return false;
  }
  standard_input_copy = fd;
  return true;
}

// Sets the name first, so even a failed open is reported as "standard input". Each call returns
// its own duplicate of the copy, so closing `file.fd` leaves the copy open for a later "-". The
// size comes from fstat of the temporary file, not of the original stream.
bool OpenStandardInput(InputFile& file, std::string& error) {
  file.name = InputLabel(std::string(kStandardInputName));
  if (standard_input_copy < 0 && !CopyStandardInput(error)) return false;
  struct stat info;
  const int fd = dup(standard_input_copy);
  if (fd < 0 || fstat(fd, &info) != 0) {
    error = std::strerror(errno);
    if (fd >= 0) close(fd);
    return false;
  }
  file.fd = fd;
  file.size = static_cast<std::uint64_t>(info.st_size);
  return true;
}

std::string RecordsText(MapForm form) {
  return std::to_string(RecordSize(form)) + "-byte records";
}

}  // namespace

std::string InputLabel(const std::string& name) {
  return name == kStandardInputName ? "standard input" : name;
}

// Sets standard_input before the open, so ReadRawText knows to rewind descriptor 0. An unknown
// kind, or raw text the subcommand refuses, is complained about with DetectFileKind's reason, and
// the file is closed. On success the file stays open for the reader.
bool OpenAndDetect(const std::string& name, OpenedFile& opened, RawTextInput raw_text) {
  std::string error;
  opened.standard_input = name == kStandardInputName;
  const bool open = opened.standard_input ? OpenStandardInput(opened.file, error)
                                          : OpenInputFile(opened.file, name, error);
  if (!open) {
    Complain(InputLabel(name) + ": " + error);
    return false;
  }
  std::string why;
  opened.kind = DetectFileKind(opened.file, why);
  if (opened.kind == FileKind::kUnknown ||
      (opened.kind == FileKind::kRawText && raw_text == RawTextInput::kRefused)) {
    Complain(opened.file.name + ": " + why);
    CloseInputFile(opened.file);
    return false;
  }
  return true;
}

std::string WrongKindMessage(const OpenedFile& opened, std::string_view subcommand,
                             RawTextInput raw_text) {
  return opened.file.name + ": is a " + FileKindName(opened.kind) + " file; " +
         std::string(subcommand) + " reads map files (ZM3, ZM2, ZM0)" +
         (raw_text == RawTextInput::kTaken ? " and raw map text" : "");
}

// kTooShort and kPartialRecord share the truncation wording, and the two I/O faults share the
// strerror wording. kNone reaches the plain "NAME: read" at the end.
std::string MapFaultMessage(const OpenedFile& opened, const MapFault& fault) {
  const std::string& name = opened.file.name;
  const MapForm form = MapFormOf(opened.kind);
  switch (fault.kind) {
    case MapFaultKind::kHeaderUnreadable:
      return name + ": cannot be read";
    case MapFaultKind::kTooShort:
    case MapFaultKind::kPartialRecord:
      return name + ": is not a whole number of " + RecordsText(form) + " (truncated?)";
    case MapFaultKind::kReadFailed:
    case MapFaultKind::kCloseFailed:
      return name + ": cannot be read: " + std::strerror(fault.error);
    case MapFaultKind::kNone:
      break;
  }
  return name + ": read";
}

// The whole-records check runs only after StartMapInput succeeds, so a header fault is reported
// first. On failure the file is left open, and the caller closes it.
bool StartMapReading(OpenedFile& opened, MapInput& in, Wholeness whole, std::string& message) {
  MapFault fault = StartMapInput(in, opened.file, MapFormOf(opened.kind));
  if (fault.kind == MapFaultKind::kNone && whole == Wholeness::kRequired)
    fault = WholeRecordsFault(in);
  if (fault.kind == MapFaultKind::kNone) return true;
  message = MapFaultMessage(opened, fault);
  return false;
}

namespace {

// The point lines with their points, as the converter's reading takes them.
class LineStepSink final : public PointLineSink {
 public:
  explicit LineStepSink(const RawLineStep& step) : step_(step) {}
  void StartPoint(std::uint32_t) override {}
  // Splits each point line into a RawPoint and hands it to `step` together with the unsplit line.
  // The start and finish of a point are ignored.
  void TakePoint(std::uint32_t number, bool starts_polyline, std::string_view line) override {
    RawPoint point;
    point.point_number = number;
    point.starts_polyline = starts_polyline;
    SplitRawLine(line, point);
    step_(point, line);
  }
  void Finish(std::uint32_t) override {}

 private:
  // Held by reference, so the sink must not outlive the RawLineStep it was built with. ReadRawText
  // keeps both alive for the whole reading.
  const RawLineStep& step_;
};

}  // namespace

// Closes the descriptor OpenAndDetect opened, because the text is read through TextInput's own
// opening. A failed close already counts as a failed read. For standard input, OpenTextInput gets
// an empty name and reads descriptor 0, which holds the copy. That copy is rewound to offset 0 so
// that every reading sees all of it.
bool ReadRawText(OpenedFile& opened, const RawLineStep& step, std::string& error,
                 RawLineWatcher* watcher, RawWarnings warnings) {
  const std::string name = opened.file.name;
  if (const int closed = CloseInputFile(opened.file)) {
    error = std::string("cannot be read: ") + std::strerror(closed);
    return false;
  }
  TextInput raw;
  if (opened.standard_input) {
    // The copy stands in for standard input; each reading starts at its
    // beginning.
    if (lseek(STDIN_FILENO, 0, SEEK_SET) != 0) {
      error = std::string("cannot be read: ") + std::strerror(errno);
      return false;
    }
    OpenTextInput(raw, "");
  } else {
    OpenTextInput(raw, name);
  }
  if (IoResult() != 0) {
    error = "cannot be opened";
    return false;
  }
  SetTextBuffer(raw, 1 << 16);
  LineStepSink sink(step);
  // read_errno is taken before CloseText so the message can still use it after the close. Without
  // it, the message falls back to the numeric result.
  std::uint16_t failure = ReadPointLinesChecked(raw, sink, watcher, warnings);
  const int read_errno = raw.read_errno;
  CloseText(raw);
  // A failed close, like a failed read, leaves what was read in doubt.
  if (const std::uint16_t closed = IoResult(); failure == 0) failure = closed;
  if (failure != 0) {
    error = "cannot be read: " + (read_errno != 0 ? std::string(std::strerror(read_errno))
                                                  : "error " + std::to_string(failure));
    return false;
  }
  return true;
}

// Raw text goes to ReadRawText with sink.raw_point and the default warnings, and map_point is
// never called. A map file must be whole records. When the start fails, the file is closed here.
// Otherwise FinishMapInput ends the reading, closes the file and returns any fault.
bool ReadInputPoints(OpenedFile& opened, const InputPointSink& sink, std::string& message) {
  if (opened.kind == FileKind::kRawText) {
    std::string error;
    if (ReadRawText(opened, sink.raw_point, error)) return true;
    message = opened.file.name + ": " + error;
    return false;
  }
  MapInput in;
  if (!StartMapReading(opened, in, Wholeness::kRequired, message)) {
    CloseInputFile(opened.file);
    return false;
  }
  ForEachMapPoint(in, sink.map_point);
  const MapFault fault = FinishMapInput(in, opened.file);
  if (fault.kind == MapFaultKind::kNone) return true;
  message = MapFaultMessage(opened, fault);
  return false;
}
