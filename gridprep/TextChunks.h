#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "common/TextInput.h"

// The raw text cut into chunks of whole lines, so that threads can split
// and read the lines of different chunks at once.
//
// The reading loop's rules chain one line to the next only through one bit:
// whether the line before was a break line that gave no point ("after a
// break", when the next line is a point whatever it holds and starts a
// polyline). The reading thread finds that bit for each chunk's start from
// the last few lines of the chunk before it; the worker of a chunk then
// knows every line's use on its own. The point numbers, the physical line
// numbers and the console output follow on the writing thread, in file
// order.

// One point of a chunk: where its line lies in the chunk's text.
struct ChunkPoint {
  std::uint32_t offset = 0;  // of the line's first character in the text
  std::uint32_t line = 0;    // physical line in the chunk, from 1
  std::uint8_t length = 0;   // at most mapdata::kRawLineCapacity
  bool starts_polyline = false;
};

// The points of `text`, whole lines each ended by a line end (the last may
// lack it at the end of the file), when the line before the text left the
// reading after a break (`after_break`) or not. `lines` receives the number
// of physical lines. `empty_file`: the text is a whole file without a line,
// which still gives one point (an empty line at 0,0) as the single loop
// reads it.
void SplitChunkPoints(std::string_view text, bool after_break, bool empty_file,
                      std::vector<ChunkPoint>& points, std::uint32_t& lines);

// Whether the reading is after a break at the end of `text` (whole lines),
// given the state at its start. Only the last lines are looked at, back to
// the last point line that follows no break; a text of break lines only is
// counted through.
bool AfterBreakAtEnd(std::string_view text, bool after_break);

// The length of the longest start of `text` that is whole lines, each with
// its line end; 0 when there is none. A carriage return as the last byte
// ends no line here yet: a line feed may follow it in the next bytes.
std::size_t WholeLinesLength(std::string_view text);

// Fills chunks from the open raw file through its input buffer, with the
// same reads as the single loop makes: nothing behind a Ctrl-Z, and the
// pending I/O error set by a failed read.
class RawTextCutter {
 public:
  // `target`: the bytes a chunk should hold at least, when the file has
  // them (a line is not cut, so most chunks hold a little more).
  RawTextCutter(common::TextInput& raw_file, std::size_t target)
      : file_(raw_file), target_(target) {}

  // The next chunk into `text`: whole lines, or at the end of the file its
  // rest. True when the file is at its end (or a read failed: then the text
  // holds the whole lines read before the failure and the error is
  // pending).
  bool Next(std::vector<char>& text);

 private:
  void Append(std::vector<char>& text, std::size_t wanted);

  common::TextInput& file_;
  std::size_t target_;
  std::vector<char> carry_;  // the start of a line cut at a chunk's end
};
