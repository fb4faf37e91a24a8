#pragma once

#include <cstdint>
#include <string>

#include "flikka/platform/Settings.h"
#include "pic/AdapterGeometry.h"

// FLIKKA_DISPLAY=animation: every screen the show puts up, recorded with
// the time it stays on the emulated PC's clock, at the monitor's 4:3 shape
// and in the phosphor's colour, into the GIF or APNG file FLIKKA_OUTPUT
// names. Identical screens in a row are one frame. A screen replaced at
// the very moment it came (the blank screen before the first picture, a
// picture drawn only to have the next drawn over it) was never seen and is
// left out; the screen the show ends on is always kept.

namespace platform {

// Whether `settings.output` can be written at all (not a directory, its
// folder there); false with a one-line message. Checked at start, so a
// long recording is not lost at its end.
bool CheckRecordingOutput(const PlatformSettings& settings, std::string& message);

void StartRecording(const PlatformSettings& settings);
// The screen as it is at `now_us`.
void RecordScreen(const AdapterGeometry& g, const std::uint8_t* screen, long long now_us);
// Ends the last frame at the time of the last RecordScreen and writes the
// file through a temporary one, renamed into place when complete. False
// with a message when it cannot be written; true also when nothing was
// recorded (no screen was ever put up).
bool FinishRecording(std::string& message);

}  // namespace platform
