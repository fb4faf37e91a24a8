/*
 * Reads the FLIKKA_* settings, through a lookup function the caller passes in, into a
 * PlatformSettings that starts from its defaults. ReadPlatformSettings reads them in a fixed
 * order, each with a small parser that leaves the default in place when the value is unset. It
 * stops at the first bad value with a message quoting at most 60 of that value's characters. Order
 * matters at the end: FLIKKA_OUTPUT and FLIKKA_FRAME_LIMIT are checked against the display already
 * read, and whether FLIKKA_CLOCK was given decides the recording's clock.
 */
#include "flikka/platform/Settings.h"

#include <sys/stat.h>

#include <string_view>

#include "common/Strings.h"

using common::ToUpperText;
using pic::AnimationFormatOf;
using pic::kColourSetting;
using pic::ReadColourSetting;

namespace platform {

namespace {

// An empty value counts as unset, except for FLIKKA_KEYS, where it scripts
// "no keys".
const char* Lookup(SettingLookup lookup, const char* name) {
  const char* value = lookup(name);
  return value != nullptr && *value != '\0' ? value : nullptr;
}

// Names are matched after upper-casing, so "cga", "Cga" and "CGA" choose the same adapter. A null
// value keeps the default and counts as success. kFromFile has no name, so leaving the setting
// unset is the only way to get it.
bool ReadAdapter(const char* value, AdapterChoice& adapter) {
  if (value == nullptr) return true;
  struct Name {
    const char* text;
    AdapterChoice choice;
  };
  static constexpr Name kNames[] = {{"CGA", AdapterChoice::kCga},
                                    {"HERCULES", AdapterChoice::kHercules},
                                    {"EGA", AdapterChoice::kEga},
                                    {"VGA", AdapterChoice::kVga},
                                    {"NONE", AdapterChoice::kNone}};
  const std::string upper = ToUpperText(value);
  for (const Name& name : kNames) {
    if (upper == name.text) {
      adapter = name.choice;
      return true;
    }
  }
  return false;
}

// Matching works as in ReadAdapter; kAuto has no name, so it is chosen only when FLIKKA_DISPLAY is
// unset.
bool ReadDisplay(const char* value, DisplayChoice& display) {
  if (value == nullptr) return true;
  struct Name {
    const char* text;
    DisplayChoice choice;
  };
  static constexpr Name kNames[] = {
      {"TERMINAL", DisplayChoice::kTerminal},   {"KITTY", DisplayChoice::kKitty},
      {"SIXEL", DisplayChoice::kSixel},         {"BRAILLE", DisplayChoice::kBraille},
      {"BLOCKS", DisplayChoice::kBlocks},       {"WINDOW", DisplayChoice::kWindow},
      {"ANIMATION", DisplayChoice::kAnimation}, {"NONE", DisplayChoice::kNone}};
  const std::string upper = ToUpperText(value);
  for (const Name& name : kNames) {
    if (upper == name.text) {
      display = name.choice;
      return true;
    }
  }
  return false;
}

bool ReadClock(const char* value, bool& virtual_clock) {
  if (value == nullptr) return true;
  const std::string upper = ToUpperText(value);
  if (upper != "VIRTUAL" && upper != "REAL") return false;
  virtual_clock = upper == "VIRTUAL";
  return true;
}

// A decimal count from 0 to `largest`; leading zeros allowed.
bool ReadCount(const char* value, std::size_t largest, std::size_t& count) {
  if (value == nullptr) return true;
  std::string_view text = value;
  // Leading zeros do not make the count any larger.
  while (text.size() > 1 && text[0] == '0') text.remove_prefix(1);
  // More than ten significant digits are rejected before any are read.
  if (text.size() > 10) return false;
  std::size_t n = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    n = n * 10 + static_cast<std::size_t>(c - '0');
  }
  // For example, FLIKKA_MEMORY=2000000000 reads as 2,000,000,000, which is above kMaxPoolSize
  // (1,073,741,824), so it is rejected and count is left untouched.
  if (n > largest) return false;
  count = n;
  return true;
}

bool ReadDumpFormat(const char* value, bool& png) {
  if (value == nullptr) return true;
  const std::string upper = ToUpperText(value);
  if (upper != "PBM" && upper != "PNG") return false;
  png = upper == "PNG";
  return true;
}

bool IsDirectory(const char* path) {
  // stat follows symbolic links, so a link to a directory is accepted.
  struct stat info = {};
  return stat(path, &info) == 0 && S_ISDIR(info.st_mode);
}

std::string Quoted(const char* value) {
  std::string text(1, '"');
  // At most 60 characters of the value are quoted, which keeps messages about long values short.
  text.append(std::string_view(value).substr(0, 60));
  text.push_back('"');
  return text;
}

// The animation display records into FLIKKA_OUTPUT, whose name gives the
// format, and runs on the virtual clock unless FLIKKA_CLOCK says otherwise:
// the recording then takes no real time. FLIKKA_OUTPUT alone would be
// forgotten silently, so it is a fault.
bool ReadOutput(const char* output, bool clock_named, PlatformSettings& settings,
                std::string& message) {
  if (settings.display != DisplayChoice::kAnimation) {
    if (output == nullptr) return true;
    message = "FLIKKA_OUTPUT: " + Quoted(output) + " is only for FLIKKA_DISPLAY=animation";
    return false;
  }
  if (output == nullptr) {
    message = "FLIKKA_DISPLAY: \"animation\" asked for, but FLIKKA_OUTPUT names no file";
    return false;
  }
  if (!AnimationFormatOf(output, settings.output_format)) {
    message = "FLIKKA_OUTPUT: " + Quoted(output) + " does not end in .gif, .apng or .png";
    return false;
  }
  settings.output = output;
  // A FLIKKA_CLOCK that was given, already read into virtual_clock, wins over this default.
  if (!clock_named) settings.virtual_clock = true;
  return true;
}

// FLIKKA_FRAME_LIMIT: only for a recording, at least one frame.
bool ReadFrameLimit(const char* value, PlatformSettings& settings, std::string& message) {
  if (value == nullptr) return true;
  if (settings.display != DisplayChoice::kAnimation) {
    message = "FLIKKA_FRAME_LIMIT: " + Quoted(value) + " is only for FLIKKA_DISPLAY=animation";
    return false;
  }
  // Zero passes ReadCount and is stored, so it must be rejected afterwards.
  if (!ReadCount(value, kMaxFrameLimit, settings.frame_limit) || settings.frame_limit == 0) {
    message = "FLIKKA_FRAME_LIMIT: " + Quoted(value) + " is not a frame count from 1 to " +
              std::to_string(kMaxFrameLimit);
    return false;
  }
  return true;
}

}  // namespace

bool ReadPlatformSettings(SettingLookup lookup, PlatformSettings& settings, std::string& message) {
  // Resetting first ensures no value from an earlier read survives, even when this read fails
  // partway.
  settings = PlatformSettings{};
  const char* adapter = Lookup(lookup, "FLIKKA_ADAPTER");
  if (!ReadAdapter(adapter, settings.adapter)) {
    message = "FLIKKA_ADAPTER: " + Quoted(adapter) + " is not cga, hercules, ega, vga or none";
    return false;
  }
  const char* display = Lookup(lookup, "FLIKKA_DISPLAY");
  if (!ReadDisplay(display, settings.display)) {
    message = "FLIKKA_DISPLAY: " + Quoted(display) +
              " is not terminal, kitty, sixel, braille, blocks, window, animation or none";
    return false;
  }
  if (!ReadColourSetting(Lookup(lookup, kColourSetting), settings.colour, message)) return false;
  // This is read without Lookup, so an empty value still sets keys_scripted and the real keyboard
  // is not read.
  const char* keys = lookup("FLIKKA_KEYS");
  settings.keys_scripted = keys != nullptr;
  if (keys != nullptr && !ParseKeyScript(keys, settings.script, message)) return false;
  const char* clock = Lookup(lookup, "FLIKKA_CLOCK");
  if (!ReadClock(clock, settings.virtual_clock)) {
    message = "FLIKKA_CLOCK: " + Quoted(clock) + " is not virtual or real";
    return false;
  }
  const char* memory = Lookup(lookup, "FLIKKA_MEMORY");
  if (!ReadCount(memory, kMaxPoolSize, settings.pool_size)) {
    message = "FLIKKA_MEMORY: " + Quoted(memory) + " is not a byte count from 0 to " +
              std::to_string(kMaxPoolSize);
    return false;
  }
  const char* dump = Lookup(lookup, "FLIKKA_DUMP");
  // Only an existing directory is accepted; whether it can be written shows only when a dump is
  // written.
  if (dump != nullptr && !IsDirectory(dump)) {
    message = "FLIKKA_DUMP: " + Quoted(dump) + " is not a directory";
    return false;
  }
  if (dump != nullptr) settings.dump_directory = dump;
  const char* dump_format = Lookup(lookup, "FLIKKA_DUMP_FORMAT");
  if (!ReadDumpFormat(dump_format, settings.dump_png)) {
    message = "FLIKKA_DUMP_FORMAT: " + Quoted(dump_format) + " is not pbm or png";
    return false;
  }
  // Only whether FLIKKA_CLOCK was set is passed, not its value, so ReadOutput keeps a clock that
  // was named, real or virtual.
  if (!ReadOutput(Lookup(lookup, "FLIKKA_OUTPUT"), clock != nullptr, settings, message)) {
    return false;
  }
  // This is read last because it depends on settings.display; its result is the result of the
  // whole call.
  return ReadFrameLimit(Lookup(lookup, "FLIKKA_FRAME_LIMIT"), settings, message);
}

}  // namespace platform
