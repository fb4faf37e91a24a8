// The companions' command line: how arguments split into options and
// operands, and the option numbers.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "common/CommandLine.h"
#include "common/OptionNumbers.h"
#include "common/PathParts.h"

using common::BaseName;
using common::CommandArgument;
using common::LeadingDot;
using common::LowerExtension;
using common::MakeOptionWalk;
using common::NextArgument;
using common::OptionWalk;
using common::ParseOptionCount;
using common::ParseOptionInteger;
using common::ParseOptionReal;
using common::ShortValues;
using common::SplitOptionValue;
using common::TakeOptionValue;

namespace {

// Each argument as the walk saw it: "[name=value]" for an option (with
// "=" only when it has one), the text itself for an operand.
std::string Walk(std::vector<std::string> args, ShortValues short_values) {
  // args is a by-value copy, so data() gives writable buffers; argv points into them and stays
  // valid for the whole walk.
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  OptionWalk walk = MakeOptionWalk(static_cast<int>(argv.size()), argv.data(), short_values);
  std::string seen;
  CommandArgument argument;
  // Operands are recorded as bare text and options in brackets, so each expected string shows how
  // the walk classified every argument.
  while (NextArgument(walk, argument)) {
    if (!argument.is_option) {
      seen += argument.text + " ";
      continue;
    }
    // Only these two names take a value here: TakeOptionValue keeps a value already attached with
    // = or consumes the next argument, so "--size", "6x7" becomes [--size=6x7] and the walk never
    // reports 6x7 as an operand.
    if (argument.name == "-o" || argument.name == "--size") {
      // A false return means nothing was left to consume, as when -o is the last argument.
      if (!TakeOptionValue(walk, argument)) {
        seen += "[" + argument.name + " missing] ";
        continue;
      }
    }
    // An option with no value prints as its name alone, so [-ofile] under kSeparate is one option
    // named -ofile, not -o with the value file.
    seen += "[" + argument.name + (argument.has_value ? "=" + argument.value : "") + "] ";
  }
  return seen;
}

TEST(OptionWalk, SplitsOptionsAndOperands) {
  struct Case {
    std::vector<std::string> args;
    ShortValues short_values;
    const char* seen;
    const char* why;
  };
  // Under kAttached everything after a short option's letter is its value, so -x=3 reads as name
  // -x with value =3 and prints [-x==3]; a second -- is an ordinary operand.
  const Case kCases[] = {
      {{"--size=4x5", "--size", "6x7", "a"},
       ShortValues::kSeparate,
       "[--size=4x5] [--size=6x7] a ",
       "a long option's value comes with it or next"},
      {{"--size=a=b"}, ShortValues::kSeparate, "[--size=a=b] ", "the value starts at the first ="},
      {{"-o", "-", "-"},
       ShortValues::kSeparate,
       "[-o=-] - ",
       "a value may start with a dash; - alone is an operand"},
      {{"-ofile", "-x=3"},
       ShortValues::kSeparate,
       "[-ofile] [-x=3] ",
       "zmtool: no attached short values"},
      {{"-p8,4", "-dx", "-x=3"},
       ShortValues::kAttached,
       "[-p=8,4] [-d=x] [-x==3] ",
       "picmake: attached short values"},
      {{"a", "--", "--size", "--"},
       ShortValues::kSeparate,
       "a --size -- ",
       "-- ends the options, once"},
      {{"a", "--"}, ShortValues::kSeparate, "a ", "a final -- leaves nothing to take"},
      {{"--"}, ShortValues::kAttached, "", "-- alone is no operand"},
      {{"-o"}, ShortValues::kSeparate, "[-o missing] ", "a value missing at the end"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(Walk(c.args, c.short_values), c.seen);
  }
}

TEST(OptionNumbers, WholeNumbersAreTakenWholeAndInRange) {
  struct Case {
    const char* text;
    std::int64_t low, high;
    bool ok;
    std::int64_t value;
    const char* why;
  };
  // Both range ends are inclusive, as -0005 against a low of -5 shows; text beyond 2^64 must be
  // rejected, not wrapped into range.
  const Case kCases[] = {
      {"+12", -5, 20, true, 12, "a plus sign"},
      {"-0005", -5, 20, true, -5, "leading zeros, the low end"},
      {"21", -5, 20, false, 0, "above the range"},
      {"-", -5, 20, false, 0, "a sign alone"},
      {"--1", -5, 20, false, 0, "two signs"},
      {" 1", -5, 20, false, 0, "no blanks"},
      {"1x", -5, 20, false, 0, "trailing text"},
      {"-9223372036854775808", INT64_MIN, 0, true, INT64_MIN, "the lowest int64"},
      {"9223372036854775808", 0, INT64_MAX, false, 0, "one past the highest"},
      {"99999999999999999999", 0, INT64_MAX, false, 0, "beyond 2^64 never wraps into range"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    std::int64_t value = 0;
    EXPECT_EQ(ParseOptionInteger(c.text, c.low, c.high, value), c.ok);
    // Nothing is claimed about value after a failed parse.
    if (c.ok) {
      EXPECT_EQ(value, c.value);
    }
  }
  // Counts span the whole unsigned range: 2^64 - 1 is accepted and 2^64 overflows.
  std::uint64_t count = 0;
  EXPECT_TRUE(ParseOptionCount("18446744073709551615", count));
  EXPECT_EQ(count, UINT64_MAX);
  EXPECT_FALSE(ParseOptionCount("18446744073709551616", count)) << "2^64 overflows";
  EXPECT_FALSE(ParseOptionCount("+5", count)) << "a count has no sign";
}

TEST(OptionNumbers, RealsAreFiniteAndInTheRangeOfADouble) {
  struct Case {
    const char* text;
    bool ok;
    double value;
    const char* why;
  };
  // Leading blanks pass as with strtod but trailing ones fail; results that overflow to infinity
  // or underflow to zero are rejected, not rounded.
  const Case kCases[] = {
      {" 1.5e1", true, 15, "leading blanks and an exponent, as strtod"},
      {"0x10", true, 16, "hexadecimal"},
      {"1.5 ", false, 0, "trailing blanks"},
      {"", false, 0, "nothing"},
      {"inf", false, 0, "infinity"},
      {"nan", false, 0, "not a number"},
      {"1e400", false, 0, "overflow"},
      {"1e-400", false, 0, "underflow is not zero"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    double value = 0;
    EXPECT_EQ(ParseOptionReal(c.text, value), c.ok);
    if (c.ok) {
      EXPECT_EQ(value, c.value);
    }
  }
  // Empty fields survive splitting, and empty text yields one empty field rather than none.
  EXPECT_EQ(SplitOptionValue("1,,2", ','), (std::vector<std::string>{"1", "", "2"}));
  EXPECT_EQ(SplitOptionValue("", ','), (std::vector<std::string>{""}));
}

TEST(PathParts, ExtensionsBelongToTheBaseName) {
  // The base name is everything after the last slash, so a trailing slash leaves it empty.
  EXPECT_EQ(BaseName("maps/world.zm2"), "world.zm2");
  EXPECT_EQ(BaseName("maps/"), "");
  EXPECT_EQ(LowerExtension("a.b/MAP.SVG", LeadingDot::kNoExtension), "svg");
  EXPECT_EQ(LowerExtension("a.b/map", LeadingDot::kNoExtension), "") << "a dot in a folder";
  // With kNoExtension a name whose only dot comes first has no extension; kExtension takes what
  // follows that dot.
  EXPECT_EQ(LowerExtension("out/.png", LeadingDot::kNoExtension), "") << "a hidden file";
  EXPECT_EQ(LowerExtension("out/.png", LeadingDot::kExtension), "png");
}

}  // namespace
