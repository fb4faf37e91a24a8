#pragma once

#include <cstdint>

// The main sequence of flikka: banner, options, PIC file, graphics mode,
// reading passes and replays, until HandleKey ends the program.
[[noreturn]] void RunSlideShow();

// What the engine has counted so far; the exit sequence reports it.
struct ShowCounts {
  std::uint8_t stored_count = 0;      // screens held now, 0 to 74
  std::uint8_t max_stored_count = 0;  // the most held at a clearing
  std::uint16_t clear_count = 0;      // times every buffer was released
  std::int32_t min_free_memory = 0;   // largest free block at the last clearing
  std::uint16_t screens_in_file = 0;  // shown screens met while reading the file first
  bool first_pass = true;             // the end of the file not reached yet
};

extern ShowCounts Counts;
