#pragma once

// The main sequence of flikka: banner, options, PIC file, graphics mode,
// reading passes and replays, until HandleKey ends the program.
[[noreturn]] void RunSlideShow();
