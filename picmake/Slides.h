#pragma once

#include <cstddef>

#include "pic/Bitmap.h"

// Pictures made around the images: a blank screen drawn before a slide, and
// the letterbox that fills the rest of a fitted image's box.

// A bitmap of width x height pixels, every one lit or every one dark; the
// pad bits past each row's end are clear.
pic::Bitmap FilledBitmap(std::size_t width, std::size_t height, bool lit);

// Copies `image` into `into` with its top-left corner at column x, row y.
// The image must lie wholly inside.
void PasteBitmap(pic::Bitmap& into, const pic::Bitmap& image, std::size_t x, std::size_t y);

// Where a side of `side` pixels starts when centred on a span of `span`
// pixels from `origin`: the odd pixel left over goes after it. A side
// longer than the span starts before the origin.
int CentredStart(int origin, std::size_t span, std::size_t side);
