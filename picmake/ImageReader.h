#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "picmake/LightImage.h"

// Picture files picmake reads, told apart by their first bytes, never by
// their names.
enum class ImageFormat { kUnknown, kPng, kJpeg, kGif, kBmp, kNetpbm, kTiff, kWebp, kSvg };

ImageFormat SniffImageFormat(const std::vector<std::uint8_t>& data);
// "PNG", "JPEG", "GIF", "BMP", "netpbm", "TIFF", "WebP", "SVG" or "unknown".
const char* ImageFormatName(ImageFormat format);

// Enough leading bytes for SniffImageFormat to know every format: an SVG
// file may begin with an XML declaration, comments and a doctype before its
// <svg> element.
constexpr std::size_t kSniffBytes = 1024;

// The most pixels a picture may have to be decoded at all; larger ones are
// refused from their header, before any memory is taken for their pixels.
// 8192x8192: more than any camera's photograph of today's common sizes.
constexpr std::size_t kMaxImagePixels = std::size_t{1} << 26;

// The most work the frames of one file may cost: each distinct frame is a
// whole screen to scale and dither, so the frames times the screen's pixels
// are bounded (a hundred frames of 1600x1600, a thousand of 512x512).
constexpr std::size_t kMaxFrameWork = std::size_t{1} << 28;

struct ImageSize {
  std::size_t width = 0;
  std::size_t height = 0;
};

// Reads the width and height from the picture's header. False with a
// message (without the file name) when the data is no picture picmake reads.
bool ProbeImage(const std::vector<std::uint8_t>& data, ImageSize& size, std::string& error);

// Decodes the picture (the first frame of an animation, composed as a
// browser shows it; the first page of a TIFF) into light on the screen:
// colours become their luminance, transparent parts are composed over the
// dark screen. Refuses pictures without pixels and those above `max_pixels`.
// A warning of the decoder that left the picture whole (a JPEG's stray
// bytes) is handed back in `warning`. `target_size` is the size the
// picture will be scaled to, when known: an SVG is drawn at it (at its own
// size when left 0), and a large JPEG may be decoded smaller, down to no
// less than four times it.
bool DecodeImage(const std::vector<std::uint8_t>& data, std::size_t max_pixels, LightImage& image,
                 std::string& error, std::string* warning = nullptr, ImageSize target_size = {});

// Every frame of an animated GIF or WebP, every page of a TIFF, in order;
// any other picture as its one frame.
bool DecodeFrames(const std::vector<std::uint8_t>& data, std::size_t max_pixels,
                  const TakeFrame& take_frame, std::string& error);

// How many frames or pages DecodeFrames would give, counted without
// decoding them.
std::size_t CountFrames(const std::vector<std::uint8_t>& data);

// Refuses, before any frame is decoded, frames whose work would pass
// kMaxFrameWork, naming the limit.
bool CheckFrameWork(std::size_t frames, const ImageSize& size, std::string& error);

// Reads a whole file of at most `max_bytes` bytes. A directory is refused at
// once, a longer file or stream once it passes the limit. With
// `pictures_only`, data that is plainly no picture (say /dev/zero) is refused
// from its first bytes, before the rest is read; with `max_pic_bytes` too,
// a PIC file (told by StartsLikePic) is taken as well, and may be up to
// that many bytes.
bool ReadInputFile(const std::string& path, std::size_t max_bytes, bool pictures_only,
                   std::vector<std::uint8_t>& data, std::string& error,
                   std::size_t max_pic_bytes = 0);
