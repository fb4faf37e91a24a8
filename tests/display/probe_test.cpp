// The terminal's answers to the start-up probe are taken out of the
// keyboard input, however they arrive, and what they say is kept.

#include <gtest/gtest.h>

#include <string>

#include "display/TermProbe.h"

namespace display {
namespace {

const std::string kKittyOk = "\x1b_Gi=31;OK\x1b\\";
const std::string kTextSize = "\x1b[4;600;800t";
const std::string kCellSize = "\x1b[6;15;8t";
const std::string kSixelTerminal = "\x1b[?63;1;2;4;6;9;15;22c";

struct Outcome {
  std::string keys;
  ProbeAnswers answers;
  std::string pending;
};

// The reads while the probe's answers are expected.
Outcome Filter(const std::vector<std::string>& reads, bool idle_at_end) {
  AnswerFilter filter;
  filter.expecting = true;
  Outcome out;
  for (std::size_t i = 0; i < reads.size(); ++i) {
    out.keys += FilterAnswers(filter, reads[i], idle_at_end && i + 1 == reads.size());
  }
  out.answers = filter.answers;
  out.pending = filter.pending;
  return out;
}

TEST(ProbeAnswers, WhatTheTerminalSaid) {
  struct Case {
    std::string input;
    std::string keys;
    bool kitty, sixel, attributes;
    int cell_width, cell_height, text_width;
    const char* why;
  };
  const Case kCases[] = {
      {kKittyOk + kTextSize + kCellSize + "\x1b[?62;22c", "", true, false, true, 8, 15, 800,
       "graphics protocol, sizes, no sixel"},
      {kSixelTerminal, "", false, true, true, 0, 0, 0, "attributes list 4: sixel"},
      {"\x1b[?1;2c", "", false, false, true, 0, 0, 0, "a plain VT100 answer"},
      {"\x1b[?64;14c", "", false, false, true, 0, 0, 0, "14 is not 4"},
      {"\x1b_Gi=31;ENOTSUPPORTED:no\x1b\\\x1b[?62c", "", false, false, true, 0, 0, 0,
       "an error answer is no support"},
      {"\x1b_Gi=7;OK\x1b\\\x1b[?62c", "", false, false, true, 0, 0, 0,
       "another program's image id"},
      {"\x1b[4;0;0t\x1b[?62c", "", false, false, true, 0, 0, 0, "zero sizes are no sizes"},
      {"q" + kKittyOk + "x" + kSixelTerminal + "\r", "qx\r", true, true, true, 0, 0, 0,
       "keys typed around the answers stay keys, in order"},
      {"\x1b[A\x1b[1;5A\x1bOP\x1b[15~\x1b[2t", "\x1b[A\x1b[1;5A\x1bOP\x1b[15~\x1b[2t", false, false,
       false, 0, 0, 0, "key sequences and other reports pass whole"},
      {"\x1b"
       "a",
       "\x1b"
       "a",
       false, false, false, 0, 0, 0, "Alt+a: ESC and a"},
      {"\x1b", "\x1b", false, false, false, 0, 0, 0, "a lone ESC when the input goes quiet"},
  };
  for (const Case& c : kCases) {
    const Outcome out = Filter({c.input}, true);
    EXPECT_EQ(out.keys, c.keys) << c.why;
    EXPECT_EQ(out.answers.kitty, c.kitty) << c.why;
    EXPECT_EQ(out.answers.sixel, c.sixel) << c.why;
    EXPECT_EQ(out.answers.attributes_seen, c.attributes) << c.why;
    EXPECT_EQ(out.answers.cell_width, c.cell_width) << c.why;
    EXPECT_EQ(out.answers.cell_height, c.cell_height) << c.why;
    EXPECT_EQ(out.answers.text_width, c.text_width) << c.why;
    EXPECT_EQ(out.pending, "") << c.why;
  }
}

// A terminal far away sends its answers in pieces: split anywhere, the
// same answers come out and no byte of them becomes a key.
TEST(ProbeAnswers, SplitOverReads) {
  const std::string all = "k" + kKittyOk + kTextSize + "\x1b[A" + kCellSize + kSixelTerminal + "z";
  for (std::size_t a = 0; a <= all.size(); ++a) {
    for (std::size_t b = a; b <= all.size(); b += 3) {
      const Outcome out = Filter({all.substr(0, a), all.substr(a, b - a), all.substr(b)}, false);
      ASSERT_EQ(out.keys, "k\x1b[Az") << a << "," << b;
      ASSERT_TRUE(out.answers.kitty && out.answers.sixel && out.answers.attributes_seen);
      ASSERT_EQ(out.answers.cell_width, 8);
      ASSERT_EQ(out.answers.text_height, 600);
    }
  }
}

// An answer that arrives after the wait is still taken out, even when a
// pause falls inside it.
TEST(ProbeAnswers, LateAnswers) {
  Outcome out = Filter({"\x1b[?6", "2;4c"}, true);
  EXPECT_EQ(out.keys, "");
  EXPECT_TRUE(out.answers.sixel);

  AnswerFilter filter;
  filter.expecting = true;
  EXPECT_EQ(FilterAnswers(filter, "\x1b_Gi=31;O", true), "");
  EXPECT_EQ(FilterAnswers(filter, "K\x1b\\q", true), "q");
  EXPECT_TRUE(filter.answers.kitty);
  EXPECT_EQ(filter.answers.said, "\x1b_Gi=31;OK\x1b\\");
}

// A terminal that never ends an answer swallowed the keys typed after it:
// ESC _ G i=31;OK without its ESC \ took some 500 keys before q got
// through, and an unfinished ESC [ ? 62 ; 4 made the next key its final
// byte. The start of an answer is held only while answers are expected and
// only up to the longest answer's length; then its bytes are keys, and so
// is everything typed after it.
TEST(ProbeAnswers, UnfinishedAnswersGiveTheKeysBack) {
  const std::string unfinished = "\x1b_Gi=31;OK";
  AnswerFilter filter;
  filter.expecting = true;
  EXPECT_EQ(FilterAnswers(filter, unfinished, true), "");
  EXPECT_EQ(FilterAnswers(filter, "ab", true), "");
  EXPECT_EQ(StopExpectingAnswers(filter), unfinished + "ab") << "the wait for answers is over";
  EXPECT_EQ(FilterAnswers(filter, "q", true), "q");
  EXPECT_FALSE(filter.answers.kitty);

  AnswerFilter too_long;
  too_long.expecting = true;
  const std::string typed(kLongestAnswer, 'x');
  EXPECT_EQ(FilterAnswers(too_long, unfinished, false), "");
  EXPECT_EQ(FilterAnswers(too_long, typed, false), unfinished + typed) << "longer than any answer";
  EXPECT_EQ(too_long.pending, "");

  // Once no answer is expected, an unfinished sequence goes to the key
  // decoder at once, which waits for its rest as for any key; whole answers
  // are still taken out.
  AnswerFilter late;
  EXPECT_EQ(FilterAnswers(late, "\x1b[?62;4", false), "\x1b[?62;4");
  EXPECT_EQ(FilterAnswers(late, "q\x1b[?62;4c", false), "q");
  EXPECT_TRUE(late.answers.sixel);
}

// What flikka --probe prints of the answers.
TEST(ProbeAnswers, Description) {
  AnswerFilter filter;
  filter.expecting = true;
  FilterAnswers(filter, "\x1b_Gi=31;EBADF:no\x1b\\" + kCellSize + kSixelTerminal, false);
  filter.answers.attributes_after_ms = 191;
  const std::string text = DescribeAnswers(filter.answers, 1000);
  for (const std::string line : {
           "Graphics protocol:      refused (\"EBADF:no\")\n",
           "Text area:              not told\n",
           "Cell size:              8 x 15 pixels\n",
           "Device attributes:      ?63;1;2;4;6;9;15;22 (sixel graphics), after 191 ms\n",
           "Answers as received:    \\e_Gi=31;EBADF:no\\e\\\\e[6;15;8t\\e[?63;1;2;4;6;9;15;22c\n",
       }) {
    EXPECT_NE(text.find(line), std::string::npos) << line << text;
  }
  EXPECT_NE(DescribeAnswers(ProbeAnswers{}, 1000).find("no answer within 1000 ms"),
            std::string::npos);
}

}  // namespace
}  // namespace display
