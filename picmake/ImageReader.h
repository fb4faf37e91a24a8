#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "picmake/LightImage.h"

// Picture files picmake reads, told apart by their first bytes, never by
// their names.
enum class ImageFormat { kUnknown, kPng, kJpeg, kGif, kBmp, kNetpbm };

ImageFormat SniffImageFormat(const std::vector<std::uint8_t>& data);
// "PNG", "JPEG", "GIF", "BMP", "netpbm" or "unknown".
const char* ImageFormatName(ImageFormat format);

// Enough leading bytes for SniffImageFormat to know every format.
constexpr std::size_t kSniffBytes = 8;

// The most pixels a picture may have to be decoded at all; larger ones are
// refused from their header, before any memory is taken for their pixels.
// 8192x8192: more than any camera's photograph of today's common sizes.
constexpr std::size_t kMaxImagePixels = std::size_t{1} << 26;

struct ImageSize {
  std::size_t width = 0;
  std::size_t height = 0;
};

// Reads the width and height from the picture's header. False with a
// message (without the file name) when the data is no picture picmake reads.
bool ProbeImage(const std::vector<std::uint8_t>& data, ImageSize& size, std::string& error);

// Decodes the picture (the first frame of an animation) into light on the
// screen: colours become their luminance, transparent parts are composed
// over the dark screen. Refuses pictures without pixels and those above
// `max_pixels`.
bool DecodeImage(const std::vector<std::uint8_t>& data, std::size_t max_pixels, LightImage& image,
                 std::string& error);

// Reads a whole file of at most `max_bytes` bytes. A directory is refused at
// once, a longer file or stream once it passes the limit. With
// `pictures_only`, data that is plainly no picture (say /dev/zero) is refused
// from its first bytes, before the rest is read; with `max_pic_bytes` too,
// a PIC file (told by StartsLikePic) is taken as well, and may be up to
// that many bytes.
bool ReadInputFile(const std::string& path, std::size_t max_bytes, bool pictures_only,
                   std::vector<std::uint8_t>& data, std::string& error,
                   std::size_t max_pic_bytes = 0);
