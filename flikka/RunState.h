#pragma once

#include <cstddef>
#include <cstdint>

#include "common/RecordFile.h"
#include "flikka/Options.h"
#include "pic/AdapterGeometry.h"

// The show's run state, in one block: the engine (SlideShow.cpp) fills it
// and the key handling (Keys.cpp) reads it for the closing statistics.

constexpr std::size_t kSlotCount = 74;

// What the engine has counted so far; the exit sequence reports it.
struct ShowCounts {
  std::uint8_t stored_count = 0;      // screens held now, 0 to 74
  std::uint8_t max_stored_count = 0;  // the most held at a clearing
  std::uint16_t clear_count = 0;      // times every buffer was released
  std::int32_t min_free_memory = 0;   // largest free block at the last clearing
  std::uint16_t screens_in_file = 0;  // shown screens met while reading the file first
  bool first_pass = true;             // the end of the file not reached yet
};

// The run state of the show, shared by the engine and the key handling.
struct RunState {
  ShowOptions options;
  common::RecordFile file;
  const pic::AdapterGeometry* adapter = nullptr;  // set when graphics mode is entered
  // Slots 1 to counts.stored_count hold the shown screens in order; index 0
  // is unused so slot numbers read as they count.
  std::uint8_t* buffers[kSlotCount + 1] = {};
  std::uint16_t pass_count = 0;  // showings done; wraps from 65535 to 0
  bool file_exhausted = false;
  // The last key code read during the show; 0 for none, 27 preset by the
  // engine's finish.
  std::uint8_t last_key = 0;
  ShowCounts counts;
};

extern RunState g;
