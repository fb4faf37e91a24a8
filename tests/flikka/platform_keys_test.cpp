// The BIOS keyboard buffer, key codes, the terminal's keys as PC key words
// and scripted keys (FLIKKA_KEYS).

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "display/TermInput.h"
#include "flikka/platform/BiosKeyboard.h"
#include "flikka/platform/KeyNames.h"
#include "flikka/platform/KeyScript.h"
#include "flikka/platform/KeyWords.h"

namespace platform {
namespace {

using Words = std::vector<std::uint16_t>;

// Takes codes for as long as the reader reports one waiting, so an extended key yields both of its
// codes: its leading 0 and then its scan code.
std::vector<std::uint8_t> DrainCodes(KeyReader& reader) {
  std::vector<std::uint8_t> codes;
  while (CodeWaiting(reader)) codes.push_back(TakeKeyCode(reader));
  return codes;
}

TEST(BiosKeyboard, HoldsFifteenKeysAndDropsTheNext) {
  // A fresh buffer holds fifteen words. Entering 'z' as the sixteenth returns false, and the
  // fifteen keys already in it come back unchanged, 'a' first.
  BiosKeyboard keyboard;
  for (int i = 0; i < 15; ++i) EXPECT_TRUE(EnterKey(keyboard, CharacterKey('a' + i))) << i;
  EXPECT_FALSE(EnterKey(keyboard, CharacterKey('z')));
  for (int i = 0; i < 15; ++i) EXPECT_EQ(TakeKey(keyboard), CharacterKey('a' + i)) << i;
  EXPECT_FALSE(KeyWaiting(keyboard));
}

// Head and tail run round the sixteen words; after wrapping the buffer must
// still hold 15 keys in order and tell empty from full.
TEST(BiosKeyboard, KeepsOrderAcrossTheWrap) {
  BiosKeyboard keyboard;
  // Five rounds of eleven keys move head and tail through 55 words, so both wrap round the sixteen
  // words more than three times before the fill below.
  for (int round = 0; round < 5; ++round) {
    for (int i = 0; i < 11; ++i) ASSERT_TRUE(EnterKey(keyboard, static_cast<std::uint16_t>(i + 1)));
    for (int i = 0; i < 11; ++i) ASSERT_EQ(TakeKey(keyboard), i + 1) << round;
    // Head equal to tail after each round is the empty state; the fill below must still stop short
    // of reaching it again.
    EXPECT_EQ(keyboard.head, keyboard.tail);
  }
  // Filling until EnterKey refuses counts exactly 15, one fewer than the sixteen words, so a full
  // buffer never shows head equal to tail.
  int entered = 0;
  while (EnterKey(keyboard, 7)) ++entered;
  EXPECT_EQ(entered, 15);
  // Even after all the wrapping, the tail must stay inside the buffer's own range, from
  // kBufferStart up to but not including kBufferEnd.
  EXPECT_GE(keyboard.tail, kBufferStart);
  EXPECT_LT(keyboard.tail, kBufferEnd);
}

TEST(ReadKeyCode, GivesTheConsoleCodes) {
  struct Case {
    std::uint16_t word;
    std::vector<std::uint8_t> codes;
    const char* why;
  };
  const Case kCases[] = {
      {CharacterKey('q'), {'q'}, "a character key gives its character"},
      {kEscWord, {27}, "ESC"},
      {kUpWord, {0, 0x48}, "an extended key gives 0, then its scan code"},
      {FunctionKey(10), {0, 0x44}, "F10"},
      {kCtrlBreakWord, {3}, "Ctrl-Break is the word 0000h and reads as 3"},
      {kCtrlCWord, {3}, "Ctrl-C"},
  };
  for (const Case& c : kCases) {
    // Each case uses a fresh reader, so no scan code held back from an earlier case leaks into
    // this one's codes.
    KeyReader reader;
    EnterKey(reader.bios, c.word);
    EXPECT_EQ(DrainCodes(reader), c.codes) << c.why;
  }
}

// The held scan code waits outside the BIOS buffer: the buffer test no
// longer sees it, the console's "key available" still does.
TEST(ReadKeyCode, HeldScanCodeIsNotInTheBiosBuffer) {
  KeyReader reader;
  EnterKey(reader.bios, kPgDnWord);
  // The first read returns 0 and removes the word from the BIOS buffer; PgDn's scan code 0x51 now
  // waits in the reader alone.
  EXPECT_EQ(TakeKeyCode(reader), 0);
  EXPECT_FALSE(KeyWaiting(reader.bios));
  EXPECT_TRUE(CodeWaiting(reader));
  EXPECT_EQ(TakeKeyCode(reader), 0x51);
  EXPECT_FALSE(CodeWaiting(reader));
}

// The terminal's bytes through display/'s decoder and flikka's key rules.
void DecodeTermBytes(display::TermInputDecoder& decoder, const std::string& bytes, bool idle,
                     Words& words) {
  // The decoder turns bytes into input events and AppendKeyWords maps them to PC key words. `idle`
  // says whether a pause follows the bytes, which decides whether a pending ESC is resolved.
  display::InputEvents events;
  display::DecodeTermInput(decoder, bytes, idle, events);
  AppendKeyWords(events, words);
}

// Each call uses a new decoder and passes idle as true, so an unfinished sequence such as a lone
// ESC is settled within the call instead of waiting for more bytes.
Words Decode(const std::string& bytes) {
  display::TermInputDecoder decoder;
  Words words;
  DecodeTermBytes(decoder, bytes, true, words);
  return words;
}

TEST(TerminalKeys, DecodeToPcKeyWords) {
  struct Case {
    std::string bytes;
    Words words;
    const char* why;
  };
  const Case kCases[] = {
      {"aZ", {'a', 'Z'}, "printable characters"},
      {" ", {kSpaceWord}, "space"},
      {"\r", {kEnterWord}, "Enter sends CR in raw mode"},
      {"\x7f", {kBackspaceWord}, "the Backspace key sends DEL"},
      {"\b", {kBackspaceWord}, "or BS"},
      {"\t", {kTabWord}, "tab"},
      {"\x03", {kCtrlCWord}, "Ctrl-C is a key, not a signal, during the show"},
      {"\x1b", {kEscWord}, "a lone ESC"},
      {"\x1b\x1b", {kEscWord, kEscWord}, "ESC twice"},
      {"\x1bq", {kEscWord, 'q'}, "ESC and a letter typed together"},
      {"\x1b[A\x1b[B\x1b[C\x1b[D", {kUpWord, kDownWord, kRightWord, kLeftWord}, "arrows"},
      {"\x1bOA\x1bOD", {kUpWord, kLeftWord}, "arrows in application mode"},
      {"\x1b[1;5A", {kUpWord}, "Ctrl-Up: modifier ignored"},
      {"\x1b[H\x1b[F\x1bOH\x1bOF", {kHomeWord, kEndWord, kHomeWord, kEndWord}, "xterm Home, End"},
      {"\x1b[1~\x1b[4~\x1b[7~\x1b[8~",
       {kHomeWord, kEndWord, kHomeWord, kEndWord},
       "VT220 and rxvt Home, End"},
      {"\x1b[2~\x1b[3~\x1b[5~\x1b[6~", {kInsWord, kDelWord, kPgUpWord, kPgDnWord}, "editing keys"},
      {"\x1bOP\x1bOS", {FunctionKey(1), FunctionKey(4)}, "F1, F4 as SS3"},
      {"\x1b[11~\x1b[15~\x1b[17~\x1b[21~",
       {FunctionKey(1), FunctionKey(5), FunctionKey(6), FunctionKey(10)},
       "F1, F5, F6, F10 (the number 16 is skipped)"},
      {"\x1b[[A\x1b[[E", {FunctionKey(1), FunctionKey(5)}, "Linux console F1, F5"},
      {"\x1b[24~x", {'x'}, "F12 has no key here: dropped whole"},
      {"\x1b[200~", {}, "an unknown sequence leaves no stray keys"},
      {"\xc3\xa9", {'?'}, "a non-ASCII character is one key"},
      {"\xe2\x82\xac!", {'?', '!'}, "three-byte character, then a key"},
      {"\x80", {'?'}, "a stray continuation byte"},
      {"\x1b[<0;5;3M\x1b[<0;5;3mq", {'q'}, "mouse reports enter no keys"},
      {"\x1b[<64;5;3M", {}, "nor does the wheel"},
  };
  // Each case is decoded from scratch. Any mismatch prints the case's reason alongside both
  // vectors.
  for (const Case& c : kCases) EXPECT_EQ(Decode(c.bytes), c.words) << c.why;
}

// Reads come in whatever pieces the terminal delivers them; a sequence split
// over two reads is still one key, and only a pause makes ESC a key.
TEST(TerminalKeys, SequencesSplitOverReads) {
  display::TermInputDecoder decoder;
  Words words;
  // With idle false the trailing ESC stays pending, since more bytes could still turn it into a
  // sequence; only the 'a' comes out.
  DecodeTermBytes(decoder, "a\x1b", false, words);
  EXPECT_EQ(words, Words{'a'});
  DecodeTermBytes(decoder, "[", false, words);
  EXPECT_EQ(words, Words{'a'});
  // ESC, '[' and "6~" arrive in three reads and complete one sequence, which yields the single
  // PgDn word.
  DecodeTermBytes(decoder, "6~", false, words);
  EXPECT_EQ(words, (Words{'a', kPgDnWord}));

  words.clear();
  DecodeTermBytes(decoder, "\x1b[", false, words);
  // An empty read with idle true flushes the pending "ESC [" as two keys and leaves nothing
  // pending.
  DecodeTermBytes(decoder, "", true, words);
  EXPECT_EQ(words, (Words{kEscWord, '['})) << "ESC and [ typed with a pause after";
  EXPECT_TRUE(decoder.pending.empty());

  words.clear();
  // The lead byte 0xC3 waits for its continuation byte in the next read. Together they form one
  // non-ASCII character, which becomes the single key '?'.
  DecodeTermBytes(decoder, "\xc3", false, words);
  DecodeTermBytes(decoder, "\xa9", false, words);
  EXPECT_EQ(words, Words{'?'});
}

TEST(KeyScript, ReadsItems) {
  struct Case {
    const char* text;
    std::vector<ScriptedKey> keys;
    const char* why;
  };
  const Case kCases[] = {
      {"", {}, "set but empty: no keys, and the keyboard is not read"},
      {"1:ESC", {{1, kEscWord}}, "one key"},
      {"7:q,2:esc", {{2, kEscWord}, {7, 'q'}}, "any order; names in any case"},
      {"3:a,3:b,1:c", {{1, 'c'}, {3, 'a'}, {3, 'b'}}, "keys of one test keep their order"},
      {"1:,,2::", {{1, ','}, {2, ':'}}, "comma and colon as keys"},
      {"4: ", {{4, ' '}}, "a blank"},
      {"1:F10,1:CTRL-BREAK,1:ctrl-c", {{1, FunctionKey(10)}, {1, 0}, {1, kCtrlCWord}}, "names"},
      {"999999999999:PGDN", {{999999999999, kPgDnWord}}, "largest test number"},
  };
  // The parsed keys come out ordered by test number, and keys of the same test keep their written
  // order; test and word are compared separately.
  for (const Case& c : kCases) {
    KeyScript script;
    std::string message;
    ASSERT_TRUE(ParseKeyScript(c.text, script, message)) << c.why << ": " << message;
    ASSERT_EQ(script.keys.size(), c.keys.size()) << c.why;
    for (std::size_t i = 0; i < c.keys.size(); ++i) {
      EXPECT_EQ(script.keys[i].test, c.keys[i].test) << c.why;
      EXPECT_EQ(script.keys[i].word, c.keys[i].word) << c.why;
    }
  }
}

TEST(KeyScript, RefusesMalformedValues) {
  struct Case {
    const char* text;
    const char* in_message;
    const char* why;
  };
  const Case kCases[] = {
      {"ESC", "\"ESC\"", "no test number"},
      {"0:a", "\"0:a\"", "tests are counted from 1"},
      {"x:a", "\"x:a\"", "test number not a number"},
      {"-1:a", "\"-1:a\"", "negative test number"},
      {"1000000000000:a", "\"1000000000000:a\"", "test number too large"},
      {"1:", "unknown key", "no key"},
      {"1:FOO", "unknown key", "unknown name"},
      {"1:F11", "unknown key", "the PC keyboard here has F1 to F10"},
      {"1:\t", "unknown key", "a control character is not a printable key"},
      {"1:a,", "\"\"", "trailing comma"},
      {",1:a", "\"\"", "leading comma"},
      {"1:a,,2:b", "\"\"", "empty item"},
  };
  // Every refusal must fail the parse and return a message that starts with "FLIKKA_KEYS: ". The
  // rfind at position 0 checks only that prefix. The message must also quote the bad item or say
  // "unknown key".
  for (const Case& c : kCases) {
    KeyScript script;
    std::string message;
    EXPECT_FALSE(ParseKeyScript(c.text, script, message)) << c.why;
    EXPECT_EQ(message.rfind("FLIKKA_KEYS: ", 0), 0u) << c.why << ": " << message;
    EXPECT_NE(message.find(c.in_message), std::string::npos) << c.why << ": " << message;
    EXPECT_LE(message.size(), 255u) << "messages are printed as one line of at most 255";
  }
}

// A key scripted for test N must be there at test N and not before, or a
// scripted run would stop one picture early.
TEST(KeyScript, KeysEnterJustBeforeTheirTest) {
  KeyScript script;
  std::string message;
  ASSERT_TRUE(ParseKeyScript("3:a,3:b,5:c", script, message));
  BiosKeyboard keyboard;
  // Keys are entered only on the call whose test number matches theirs. Calls for tests 1 and 2
  // enter nothing, so the buffer stays empty until test 3.
  EnterScriptedKeys(script, 1, keyboard);
  EnterScriptedKeys(script, 2, keyboard);
  EXPECT_FALSE(KeyWaiting(keyboard));
  EnterScriptedKeys(script, 3, keyboard);
  EXPECT_EQ(TakeKey(keyboard), 'a');
  EXPECT_EQ(TakeKey(keyboard), 'b');
  EXPECT_FALSE(KeyWaiting(keyboard));
  // Test 4 has no keys, and the keys of test 3 are not entered again.
  EnterScriptedKeys(script, 4, keyboard);
  EXPECT_FALSE(KeyWaiting(keyboard));
  EnterScriptedKeys(script, 5, keyboard);
  EXPECT_EQ(TakeKey(keyboard), 'c');
}

TEST(KeyScript, FullBufferDropsScriptedKeys) {
  KeyScript script;
  std::string message;
  std::string text;
  // Builds "1:a,1:b,…,1:q", seventeen keys all for test 1, two more than the buffer holds.
  for (int i = 0; i < 17; ++i) {
    if (i > 0) text.push_back(',');
    text.append("1:");
    text.push_back(static_cast<char>('a' + i));
  }
  ASSERT_TRUE(ParseKeyScript(text, script, message)) << message;
  BiosKeyboard keyboard;
  // EnterScriptedKeys enters the keys in order until the buffer is full. 'a' to 'o' fill its
  // fifteen words, and 'p' and 'q' are dropped without any error.
  EnterScriptedKeys(script, 1, keyboard);
  std::string taken;
  while (KeyWaiting(keyboard)) taken += static_cast<char>(TakeKey(keyboard));
  EXPECT_EQ(taken, "abcdefghijklmno");
}

}  // namespace
}  // namespace platform
