/*
 * Checks three common helpers: the fixed-capacity ShortString, ASCII-only upper-casing, and
 * command-line splitting. ShortString cuts text to its capacity on construction, on assignment and
 * on append. Split hands a made-up argv to InitArguments and reads back elements 1 to ArgCount
 * through ArgText, so each call replaces the arguments left by the one before.
 */
#include "common/Strings.h"

#include <gtest/gtest.h>

#include <vector>

#include "common/Arguments.h"

using common::ArgCount;
using common::ArgText;
using common::InitArguments;
using common::ShortString;
using common::ToUpperText;

namespace {

TEST(StringOperations, CapacitiesCutValues) {
  // 100 x's into a capacity of 80 keep only the first 80.
  ShortString line(std::string(100, 'x'), 80);
  EXPECT_EQ(line.Length(), 80u);
  line.Append(' ');
  EXPECT_EQ(line.Length(), 80u) << "a full variable loses the appended blank";
  ShortString name(63);
  name.Assign(std::string(60, 'n'));
  // 60 characters leave room for 3 more under capacity 63, so ".PIC" arrives as ".PI".
  name.Append(".PIC");
  EXPECT_EQ(name.View(), std::string(60, 'n') + ".PI");
  // 250 plus 10 appended stops at the capacity of 255.
  ShortString joined(std::string(250, 'a'), 255);
  joined.Append(std::string(10, 'b'));
  EXPECT_EQ(joined.Length(), 255u);
}

TEST(StringOperations, ToUpperTouchesOnlyAsciiLetters) {
  EXPECT_EQ(ToUpperText("europe.zm1 \x84\xe9{}`~"), "EUROPE.ZM1 \x84\xe9{}`~");
}

std::vector<std::string> Split(std::vector<const char*> argv) {
  InitArguments(static_cast<int>(argv.size()), const_cast<char**>(argv.data()));
  std::vector<std::string> args;
  // Element 0 is the program name, so arguments run from 1 up to and including ArgCount.
  for (int i = 1; i <= ArgCount(); ++i) args.push_back(ArgText(i));
  return args;
}

TEST(Arguments, ElementsAreCutAtControlCharactersAndBlanks) {
  EXPECT_EQ(Split({"prog", "  /3   x"}), (std::vector<std::string>{"/3", "x"}));
  EXPECT_EQ(Split({"prog", "\"my file.zm1\""}), (std::vector<std::string>{"\"my", "file.zm1\""}))
      << "quotes have no meaning and stay part of the argument";
  // The literal is split after \x01 so the hex escape does not swallow the c; the tab and \x01
  // both cut, and the empty element adds nothing.
  EXPECT_EQ(Split({"prog",
                   "a\tb\x01"
                   "c",
                   ""}),
            (std::vector<std::string>{"a", "b", "c"}));
  const std::string long_arg(400, 'L');
  // A 400-character argument comes back as its first 255 characters.
  EXPECT_EQ(Split({"prog", long_arg.c_str()}), (std::vector<std::string>{std::string(255, 'L')}));
  Split({"prog", "one"});
  // Reading past ArgCount gives an empty string rather than failing.
  EXPECT_EQ(ArgText(2), "");
  EXPECT_EQ(ArgText(0), "prog");
}

}  // namespace
