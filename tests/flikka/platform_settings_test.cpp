// The FLIKKA_* settings.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "flikka/platform/Settings.h"

using pic::AnimationFormat;
using pic::Phosphor;

namespace platform {
namespace {

// The fake environment that FakeLookup answers from; Read replaces it whole, so each reading sees
// only the values that call gives.
std::map<std::string, std::string> environment;

// A name missing from the map yields nullptr, which the reader takes as an unset variable. The
// returned pointer stays valid only until Read next replaces the map.
const char* FakeLookup(const char* name) {
  const auto it = environment.find(name);
  return it == environment.end() ? nullptr : it->second.c_str();
}

// The same PlatformSettings and message are handed straight to ReadPlatformSettings. Tests reuse
// one settings object across calls, so a field the reader fails to reset would show up as a stale
// value.
bool Read(std::map<std::string, std::string> values, PlatformSettings& settings,
          std::string& message) {
  environment = std::move(values);
  return ReadPlatformSettings(&FakeLookup, settings, message);
}

// Settings read once more, as from an environment that has lost them,
// keep nothing of the earlier reading.
TEST(PlatformSettings, UnsetValuesLeaveNothingOfAnEarlierReading) {
  PlatformSettings s;
  std::string message;
  ASSERT_TRUE(Read({{"FLIKKA_ADAPTER", "vga"},
                    {"FLIKKA_DISPLAY", "none"},
                    {"FLIKKA_KEYS", "2:q"},
                    {"FLIKKA_CLOCK", "virtual"},
                    {"FLIKKA_MEMORY", "40000"},
                    {"FLIKKA_DUMP", std::filesystem::temp_directory_path().string()}},
                   s, message))
      << message;
  // An empty environment on the already-filled object: every field checked below must fall back to
  // its default.
  ASSERT_TRUE(Read({}, s, message));
  EXPECT_EQ(s.adapter, AdapterChoice::kFromFile) << "the adapter the file asks for";
  EXPECT_EQ(s.display, DisplayChoice::kAuto);
  EXPECT_EQ(s.colour, Phosphor::kWhite);
  EXPECT_FALSE(s.keys_scripted) << "the real keyboard";
  EXPECT_TRUE(s.script.keys.empty());
  EXPECT_FALSE(s.virtual_clock);
  EXPECT_EQ(s.pool_size, 2500000u) << "room for every held Hercules screen and a spare";
  EXPECT_EQ(s.dump_directory, "");
}

TEST(PlatformSettings, ReadsEachSetting) {
  const std::string dir = std::filesystem::temp_directory_path().string();
  PlatformSettings s;
  std::string message;
  ASSERT_TRUE(Read({{"FLIKKA_ADAPTER", "Hercules"},
                    {"FLIKKA_DISPLAY", "none"},
                    {"FLIKKA_KEYS", "2:q"},
                    {"FLIKKA_CLOCK", "virtual"},
                    {"FLIKKA_MEMORY", "40000"},
                    {"FLIKKA_DUMP", dir}},
                   s, message))
      << message;
  EXPECT_EQ(s.adapter, AdapterChoice::kHercules);
  EXPECT_EQ(s.display, DisplayChoice::kNone);
  EXPECT_TRUE(s.keys_scripted);
  // ASSERT rather than EXPECT, so a missing key stops the test before keys[0] is read out of
  // range.
  ASSERT_EQ(s.script.keys.size(), 1u);
  EXPECT_EQ(s.script.keys[0].test, 2u);
  EXPECT_TRUE(s.virtual_clock);
  EXPECT_EQ(s.pool_size, 40000u);
  EXPECT_EQ(s.dump_directory, dir);

  struct Case {
    const char* value;
    AdapterChoice adapter;
  };
  // Each case sets only FLIKKA_ADAPTER on the reused object; "cga" and "EGA" both pass, so the
  // adapter names match in any letter case.
  for (const Case& c : {Case{"cga", AdapterChoice::kCga}, Case{"EGA", AdapterChoice::kEga},
                        Case{"vga", AdapterChoice::kVga}, Case{"none", AdapterChoice::kNone}}) {
    ASSERT_TRUE(Read({{"FLIKKA_ADAPTER", c.value}}, s, message)) << c.value;
    EXPECT_EQ(s.adapter, c.adapter) << c.value;
  }

  struct DisplayCase {
    const char* value;
    DisplayChoice display;
  };
  // Mixed spellings such as "KITTY" and "Braille" check that display names ignore letter case too.
  const DisplayCase kDisplays[] = {
      {"terminal", DisplayChoice::kTerminal}, {"KITTY", DisplayChoice::kKitty},
      {"sixel", DisplayChoice::kSixel},       {"Braille", DisplayChoice::kBraille},
      {"blocks", DisplayChoice::kBlocks},     {"window", DisplayChoice::kWindow}};
  for (const DisplayCase& c : kDisplays) {
    ASSERT_TRUE(Read({{"FLIKKA_DISPLAY", c.value}}, s, message)) << c.value;
    EXPECT_EQ(s.display, c.display) << c.value;
  }
  // The variable is spelled FLIKKA_COLORS while the field is colour; "AMBER" and "White" again
  // check letter case.
  for (const auto& [value, colour] :
       {std::pair{"green", Phosphor::kGreen}, std::pair{"AMBER", Phosphor::kAmber},
        std::pair{"White", Phosphor::kWhite}}) {
    ASSERT_TRUE(Read({{"FLIKKA_COLORS", value}}, s, message)) << value;
    EXPECT_EQ(s.colour, colour) << value;
  }
}

// An empty FLIKKA_KEYS still means "scripted": a test that wants no key at
// all must not end up reading the keyboard of whoever runs it.
TEST(PlatformSettings, EmptyValues) {
  PlatformSettings s;
  std::string message;
  // All three variables are present but empty, which is not the same as absent.
  ASSERT_TRUE(
      Read({{"FLIKKA_KEYS", ""}, {"FLIKKA_MEMORY", ""}, {"FLIKKA_ADAPTER", ""}}, s, message));
  EXPECT_TRUE(s.keys_scripted);
  EXPECT_TRUE(s.script.keys.empty());
  EXPECT_EQ(s.pool_size, kDefaultPoolSize) << "empty counts as unset";
  EXPECT_EQ(s.adapter, AdapterChoice::kFromFile);
  // An explicit "0" gives a pool of zero, unlike the empty value above, which gives the default.
  ASSERT_TRUE(Read({{"FLIKKA_MEMORY", "0"}}, s, message));
  EXPECT_EQ(s.pool_size, 0u) << "no memory at all is a setting, for the heap overflow stop";
  // Fourteen digits that parse to 16400, so the digit count of a value is not limited, only the
  // number it stands for.
  ASSERT_TRUE(Read({{"FLIKKA_MEMORY", "00000000016400"}}, s, message)) << message;
  EXPECT_EQ(s.pool_size, 16400u) << "leading zeros";
  ASSERT_TRUE(Read({{"FLIKKA_MEMORY", "0000"}}, s, message)) << message;
  EXPECT_EQ(s.pool_size, 0u);
}

// The animation display records on the virtual clock, so a long show is
// recorded in no time, unless FLIKKA_CLOCK asks for the real one.
TEST(PlatformSettings, AnimationRunsOnTheVirtualClockUnlessTold) {
  struct Case {
    const char* clock;  // nullptr: unset
    bool display_animation;
    bool virtual_clock;
  };
  // Only the animation display switches the virtual clock on by default; "real" overrides that,
  // and without the animation display an unset clock stays real.
  const Case kCases[] = {{nullptr, true, true},
                         {"real", true, false},
                         {"virtual", true, true},
                         {nullptr, false, false}};
  for (const Case& c : kCases) {
    std::map<std::string, std::string> values;
    if (c.display_animation) {
      // FLIKKA_OUTPUT goes with the animation display because it is refused alone (see
      // RefusesMalformedValues); the upper-case ".APNG" must still select kApng.
      values = {{"FLIKKA_DISPLAY", "animation"}, {"FLIKKA_OUTPUT", "show.APNG"}};
    }
    // Set only when given, so the unset cases leave FLIKKA_CLOCK absent rather than empty.
    if (c.clock != nullptr) values["FLIKKA_CLOCK"] = c.clock;
    PlatformSettings s;
    std::string message;
    ASSERT_TRUE(Read(values, s, message)) << message;
    EXPECT_EQ(s.virtual_clock, c.virtual_clock) << (c.clock ? c.clock : "unset");
    if (c.display_animation) {
      EXPECT_EQ(s.output_format, AnimationFormat::kApng);
    }
  }
}

TEST(PlatformSettings, RefusesMalformedValues) {
  struct Case {
    const char* name;
    const char* value;
    const char* why;
  };
  // Each case reads an environment holding that one variable alone, so the failure can only come
  // from that value.
  const Case kCases[] = {
      {"FLIKKA_ADAPTER", "mda", "an adapter we do not emulate"},
      {"FLIKKA_DISPLAY", "x11", "not a display name"},
      {"FLIKKA_DISPLAY", "terminal,window", "one display only"},
      {"FLIKKA_COLORS", "red", "white, green or amber only"},
      {"FLIKKA_CLOCK", "fast", "virtual or real only"},
      {"FLIKKA_MEMORY", "-1", "negative"},
      {"FLIKKA_MEMORY", "64K", "no suffixes"},
      {"FLIKKA_MEMORY", "1073741825", "above 1 GiB"},
      {"FLIKKA_MEMORY", "99999999999999999999", "would overflow"},
      {"FLIKKA_DUMP", "/nonexistent/flikka-dump", "the directory must exist"},
      {"FLIKKA_KEYS", "1:NOPE", "the key script is checked at start"},
      {"FLIKKA_DUMP_FORMAT", "jpeg", "pbm or png only"},
      {"FLIKKA_OUTPUT", "show.gif", "only for the animation display"},
  };
  for (const Case& c : kCases) {
    PlatformSettings s;
    std::string message;
    EXPECT_FALSE(Read({{c.name, c.value}}, s, message)) << c.why;
    // rfind from position 0 finds a match only at the start, so this checks that the message
    // begins with the variable's name and ": ".
    EXPECT_EQ(message.rfind(std::string(c.name) + ": ", 0), 0u) << c.why << ": " << message;
    // Every refusal message must stay within 255 characters.
    EXPECT_LE(message.size(), 255u) << c.why;
  }
}

}  // namespace
}  // namespace platform
