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
//
// A show that no key can reach repeats exactly once its second pass has
// shown what its first did: the file then holds the first pass alone and
// is played as often as the show (without end for /R0), and an endless show
// may end there. Until that is known the two passes are held as their
// distinct screens and the times between them, nothing more. A recording
// that does not repeat ends at FLIKKA_FRAME_LIMIT frames or at
// kMaxRecordingBytes, with a message: the file holds what came until then,
// and the show ends.

namespace platform {

constexpr std::size_t kMaxRecordingBytes = std::size_t{256} << 20;

// Whether `settings.output` can be written at all (not a directory, its
// folder there); false with a one-line message. Checked at start, so a
// long recording is not lost at its end.
bool CheckRecordingOutput(const PlatformSettings& settings, std::string& message);

void StartRecording(const PlatformSettings& settings);
// The screen as it is at `now_us`.
void RecordScreen(const pic::AdapterGeometry& g, const std::uint8_t* screen, long long now_us);
// The show begins a pass over its screens at `now_us`, one of `repetitions`
// (0: until a key ends it); `keys_may_come` when a key could still reach
// the show (a keyboard is read, or scripted keys wait).
void RecordPassStart(long long now_us, unsigned repetitions, bool keys_may_come);
// True once the recording holds all it will: an endless show has shown its
// repeating pass, or a limit was reached. The show may end.
bool RecordingComplete();
// Ends the last frame at the time of the last RecordScreen and writes the
// file through a temporary one, renamed into place when complete. False
// with a message when it cannot be written; true also when nothing was
// recorded (no screen was ever put up). `notice` is set (else cleared)
// when a limit ended the recording.
bool FinishRecording(std::string& message, std::string& notice);

}  // namespace platform
