// Keys and the mouse as the terminal sends them and the window types them,
// decoded into input events.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "display/TermInput.h"
#include "display/Window.h"

namespace display {
namespace {

// The final flag is true, as if the input went quiet after these bytes, so a lone ESC is decoded
// as Escape instead of being held for more bytes.
InputEvents Decode(const std::string& bytes) {
  TermInputDecoder decoder;
  InputEvents events;
  DecodeTermInput(decoder, bytes, true, events);
  return events;
}

// A mouse report as the viewer will read it: action, button, cell, and
// ctrl held.
struct Mouse {
  MouseAction action;
  int button, x, y;
  bool ctrl;
  // Defaulted equality lets whole vectors of reports be compared in one EXPECT_EQ.
  bool operator==(const Mouse&) const = default;
};

std::vector<Mouse> MouseOf(const InputEvents& events) {
  std::vector<Mouse> out;
  for (const InputEvent& e : events) {
    // Every event here is expected to be a cell-based mouse report; a failing event is still
    // copied, so the vector comparison shows what came out.
    EXPECT_EQ(e.kind, InputKind::kMouse);
    EXPECT_TRUE(e.mouse.in_cells);
    out.push_back({e.mouse.action, e.mouse.button, e.mouse.x, e.mouse.y, e.mouse.ctrl});
  }
  return out;
}

TEST(TerminalMouse, SgrReportsDecode) {
  using A = MouseAction;
  struct Case {
    std::string bytes;
    std::vector<Mouse> mouse;
    const char* why;
  };
  const Case kCases[] = {
      {"\x1b[<0;1;1M", {{A::kPress, 0, 0, 0, false}}, "columns and rows count from 1"},
      {"\x1b[<2;80;24m", {{A::kRelease, 2, 79, 23, false}}, "lower-case m is a release"},
      {"\x1b[<32;10;5M\x1b[<32;11;5M",
       {{A::kMove, 0, 9, 4, false}, {A::kMove, 0, 10, 4, false}},
       "a drag with the left button held"},
      {"\x1b[<35;3;4M", {{A::kMove, -1, 2, 3, false}}, "a move without a button"},
      {"\x1b[<64;7;8M\x1b[<65;7;8M",
       {{A::kWheelUp, -1, 6, 7, false}, {A::kWheelDown, -1, 6, 7, false}},
       "the wheel at the pointer"},
      {"\x1b[<16;300;2M", {{A::kPress, 0, 299, 1, true}}, "ctrl, and columns past 223"},
      {"\x1b[<66;1;1M\x1b[<0;0;1M\x1b[<0;1M", {}, "sideways wheel, column 0, a missing field"},
  };
  for (const Case& c : kCases) EXPECT_EQ(MouseOf(Decode(c.bytes)), c.mouse) << c.why;
}

// Reports come in pieces like keys; a half report must neither become keys
// nor be lost.
TEST(TerminalMouse, ReportSplitOverReads) {
  TermInputDecoder decoder;
  InputEvents events;
  // With the final flag false, the half report is held inside the decoder, not turned into keys.
  DecodeTermInput(decoder, "\x1b[<0;12", false, events);
  EXPECT_TRUE(events.empty());
  // The rest finishes the held report: column 12, row 7 give x 11, y 6.
  DecodeTermInput(decoder, ";7M", false, events);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].mouse.x, 11);
  EXPECT_EQ(events[0].mouse.y, 6);
}

TEST(TerminalKeys, DecodeToKeyEvents) {
  struct Case {
    std::string bytes;
    Key key;
    char32_t character;
    int function;
    bool ctrl, shift;
    const char* why;
  };
  // Modifiers follow the second parameter: 1;5 is ctrl and 1;2 is shift; 24~ is F12, and a UTF-8
  // lead byte cut off by "(" becomes one U+FFFD.
  const Case kCases[] = {
      {"q", Key::kCharacter, 'q', 0, false, false, "a character"},
      {"\x03", Key::kCharacter, 3, 0, false, false, "control characters come as typed"},
      {"\xc3\xa9", Key::kCharacter, 0xE9, 0, false, false, "UTF-8 gives the code point"},
      {"\xe2\x82\xac", Key::kCharacter, 0x20AC, 0, false, false, "three bytes"},
      {"\xc3(", Key::kCharacter, 0xFFFD, 0, false, false, "a cut sequence is one FFFDh"},
      {"\x1b[1;5A", Key::kUp, 0, 0, true, false, "ctrl-up keeps its modifier"},
      {"\x1b[1;2D", Key::kLeft, 0, 0, false, true, "shift-left"},
      {"\x1b[24~", Key::kFunction, 0, 12, false, false, "F12"},
      {"\x1b[5;5~", Key::kPageUp, 0, 0, true, false, "ctrl-PgUp"},
      {"\x1b", Key::kEscape, 0, 0, false, false, "a lone ESC after a pause"},
  };
  for (const Case& c : kCases) {
    const InputEvents events = Decode(c.bytes);
    ASSERT_FALSE(events.empty()) << c.why;
    const KeyEvent& k = events[0].key;
    EXPECT_EQ(events[0].kind, InputKind::kKey) << c.why;
    EXPECT_EQ(k.key, c.key) << c.why;
    EXPECT_EQ(k.character, c.character) << c.why;
    EXPECT_EQ(k.function, c.function) << c.why;
    EXPECT_EQ(k.ctrl, c.ctrl) << c.why;
    EXPECT_EQ(k.shift, c.shift) << c.why;
  }
}

TEST(WindowText, EachCharacterIsOneEvent) {
  InputEvents events;
  // 1 + 1 + 2 + 3 bytes of UTF-8 make four events, one per character.
  WindowTextInput("a \xc3\xa9\xe2\x82\xac", events);
  std::vector<char32_t> got;
  // Only the character is compared; the key kind of each event is not checked here.
  for (const InputEvent& e : events) got.push_back(e.key.character);
  EXPECT_EQ(got, (std::vector<char32_t>{'a', ' ', 0xE9, 0x20AC}));
}

}  // namespace
}  // namespace display
