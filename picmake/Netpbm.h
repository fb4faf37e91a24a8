#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "picmake/LightImage.h"

// The six netpbm forms: P1 and P4 bitmaps (1 = black), P2 and P5 grey maps,
// P3 and P6 colour maps, plain (decimal text) or raw (binary); and P7, the
// arbitrary map (PAM), raw, of 1 to 4 samples a pixel: grey, grey and alpha,
// colour, colour and alpha. Only the first image of a file is read.
struct NetpbmHeader {
  char form = 0;  // '1' to '7'
  std::size_t width = 0;
  std::size_t height = 0;
  unsigned max_value = 1;
  std::size_t depth = 1;      // samples a pixel
  std::size_t pixels_at = 0;  // offset of the first pixel's data
};

bool LooksLikeNetpbm(const std::vector<std::uint8_t>& data);

// Reads the header. False with a message when it is malformed.
bool ReadNetpbmHeader(const std::vector<std::uint8_t>& data, NetpbmHeader& header,
                      std::string& error);

// Decodes the first image. A bitmap's black pixels become fully lit, as its
// bits are screen bits; grey and colour samples are taken as sRGB-encoded.
// The caller has checked the header's size.
bool DecodeNetpbm(const std::vector<std::uint8_t>& data, const NetpbmHeader& header,
                  LightImage& image, std::string& error);
