#pragma once

#include <cstdint>

// The last key code read during the show; 0 for none, 27 preset by the
// engine's finish.
extern std::uint8_t LastKey;

// Decides what a waiting key does; runs the exit sequence (statistics,
// exit code 0) unless the show goes on.
void HandleKey();
