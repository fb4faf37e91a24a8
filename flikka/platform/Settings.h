#pragma once

#include <cstddef>
#include <string>

#include "flikka/platform/KeyScript.h"
#include "pic/Animation.h"
#include "pic/Phosphor.h"

// The FLIKKA_* environment settings that choose the emulated PC's adapter,
// where its screen is shown, where its keys come from, its clock, its memory
// and an export of the shown screens. The command line is left as flikka
// always had it.

namespace platform {

enum class AdapterChoice { kFromFile, kCga, kHercules, kEga, kVga, kNone };
// kTerminal: the best the terminal can show (graphics protocol, sixel,
// braille), decided by asking it at start. kAnimation: nothing is shown;
// the screens are recorded into the file FLIKKA_OUTPUT names.
enum class DisplayChoice {
  kAuto,
  kTerminal,
  kKitty,
  kSixel,
  kBraille,
  kBlocks,
  kWindow,
  kAnimation,
  kNone
};

// 74 Hercules buffers of 32500 bytes take 2,405,888 bytes in paragraphs;
// the rest is the spare a normal show never runs out of.
constexpr std::size_t kDefaultPoolSize = 2500000;
constexpr std::size_t kMaxPoolSize = 1u << 30;
// The frames a recording may hold: a show of 74 screens repeated 1,000
// times without repeating exactly, far more than anyone watches.
constexpr std::size_t kDefaultFrameLimit = 100000;
constexpr std::size_t kMaxFrameLimit = 100000000;

struct PlatformSettings {
  AdapterChoice adapter = AdapterChoice::kFromFile;
  DisplayChoice display = DisplayChoice::kAuto;
  pic::Phosphor colour = pic::Phosphor::kWhite;
  bool keys_scripted = false;  // FLIKKA_KEYS set: the real keyboard is not read
  KeyScript script;
  bool virtual_clock = false;
  std::size_t pool_size = kDefaultPoolSize;
  std::string dump_directory;  // empty: no dump
  bool dump_png = false;       // FLIKKA_DUMP_FORMAT=png: at the monitor's shape, in colour
  std::string output;          // FLIKKA_OUTPUT: the animation's file
  pic::AnimationFormat output_format = pic::AnimationFormat::kGif;
  std::size_t frame_limit = kDefaultFrameLimit;  // FLIKKA_FRAME_LIMIT
};

// Looks a setting up; nullptr when it is not set.
using SettingLookup = const char* (*)(const char* name);

// Reads every setting; on the first malformed one returns false with a
// one-line message that names it.
bool ReadPlatformSettings(SettingLookup lookup, PlatformSettings& settings, std::string& message);

}  // namespace platform
