#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "flikka/platform/Settings.h"
#include "pic/AdapterGeometry.h"

// How the emulated screen reaches the user: which display FLIKKA_DISPLAY
// chose (or the terminal said it can do), and the frames sent to it. A
// frame goes out only when the screen memory changed or the terminal or
// window changed size, and at most about 60 times a second, so a show
// without delays never queues more than a terminal can take.

namespace platform {

enum class DisplayKind { kNone, kBraille, kBlocks, kKitty, kSixel, kWindow, kAnimation };

// Settles the display at start. A display the build or the process cannot
// serve (no controlling terminal for a terminal display, no display server
// or no SDL2 for the window) is refused with a one-line message.
bool SelectDisplay(const PlatformSettings& settings, std::string& message);

// True when the display draws on the controlling terminal.
bool DisplayDrawsOnTerminal();
bool DisplayIsWindow();

// Called once the terminal session is set up, when graphics mode begins:
// asks the terminal what it can do where that is needed, opens the window.
// Keys typed meanwhile are returned for the keyboard.
std::string StartDisplay();
// Deletes what the display left on the terminal, closes the window, writes
// the animation. False with a message when the animation cannot be written;
// `notice` tells when a limit ended the recording (else it is cleared).
bool StopDisplay(std::string& message, std::string& notice);

// The show begins a pass over its screens at `now_us` (see
// RecordPassStart); only a recording takes note.
void NoteShowPass(long long now_us, unsigned repetitions, bool keys_may_come);
// True when the display has all it wants of the show: a recording that is
// complete.
bool DisplayHasEnough();

// The window's title: the show's file and the screen on show (from 1; 0
// before the first).
void TitleDisplay(const std::string& file_name, unsigned screen_number);

// Sends a frame of `screen` if one is wanted and due at `now_us`, the
// time in microseconds on the emulated PC's clock (virtual or real). With
// `waiting` (the show waits for a key, so no flood can follow) the frame
// rate is not held to.
void ShowScreen(const pic::AdapterGeometry& g, const std::uint8_t* screen, long long now_us,
                bool waiting = false);
// Milliseconds until a frame held back by the frame rate is due (0 when
// due now); -1 when none waits.
int HeldFrameDueMs(const pic::AdapterGeometry& g, const std::uint8_t* screen, long long now_us);

// Bytes read from the terminal, without the terminal's late answers to the
// start-up questions.
std::string TerminalKeyBytes(std::string_view bytes, bool input_idle);
// True while the start of an answer waits for its end.
bool TerminalAnswerPending();

// Keys typed in the window and whether it was asked to close; waits up to
// `wait_ms` for something to happen.
void PollWindowKeys(std::vector<std::uint16_t>& words, bool& close_requested, int wait_ms);

// For flikka --probe: asks the terminal as a show would, and tells what it
// answered and which display FLIKKA_DISPLAY=terminal would take. False when
// there is no controlling terminal.
bool DescribeTerminal(std::string& report);

}  // namespace platform
