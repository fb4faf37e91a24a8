#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "pic/Phosphor.h"
#include "pic/PixelScale.h"

namespace pic {

// A slide show recorded as an animation: two-colour frames (unlit black,
// lit in the phosphor's colour), each with the time it stays on screen,
// played once, a given number of times, or forever. GIF through giflib; APNG through libpng, whose
// Debian build knows nothing of animation: its acTL, fcTL and fdAT chunks are written as chunks
// libpng passes through unknown, the frames after the first compressed with zlib as IDAT would be.
// After the first frame only the rectangle that changed is stored, drawn over what was there.

enum class AnimationFormat { kGif, kApng };

// The format a file name asks for by its extension (.gif; .apng or .png),
// in any case; false for any other name.
bool AnimationFormatOf(std::string_view name, AnimationFormat& format);

struct AnimationState;
struct AnimationDeleter {
  void operator()(AnimationState* state) const;
};
using Animation = std::unique_ptr<AnimationState, AnimationDeleter>;

// Frames of `width` x `height`, the whole played `plays` times (0: without
// end); nullptr with a message when the library cannot start. An APNG
// file counts the plays; a GIF file, in its loop extension, the repeats
// after the first play, as browsers read it, and a file played once has
// no loop extension at all.
Animation StartAnimation(AnimationFormat format, int width, int height, Rgb lit, std::string& error,
                         unsigned plays = 1);

// The next frame (of the animation's size) and the milliseconds it stays.
// GIF counts in hundredths of a second: each frame ends at the hundredth
// nearest to the time it ends, so rounding never adds up over a long show.
// A frame longer than a format's delay field holds goes on in further
// frames that change nothing.
bool AddAnimationFrame(AnimationState& animation, const PixelBitmap& frame, long long duration_ms,
                       std::string& error);

// The bytes the file holds so far, about.
std::size_t AnimationSize(const AnimationState& animation);

// The whole file; at least one frame must have been added.
bool FinishAnimation(AnimationState& animation, std::vector<std::uint8_t>& file,
                     std::string& error);

}  // namespace pic
