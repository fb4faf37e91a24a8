#pragma once

#include <cstdint>

// The BIOS keyboard buffer at 0040:001E: sixteen words, each a key's
// character code in the low byte and its scan code in the high byte, between
// a head word (0040:001A, next key to read) and a tail word (0040:001C, next
// free word). One word always stays unused so that head = tail means empty:
// the buffer holds 15 keys, and a key typed into a full buffer is lost (the
// BIOS beeps).

namespace platform {

// Offsets within segment 0040h.
constexpr std::uint16_t kBufferStart = 0x1E;
constexpr std::uint16_t kBufferEnd = 0x3E;

struct BiosKeyboard {
  std::uint16_t head = kBufferStart;
  std::uint16_t tail = kBufferStart;
  std::uint16_t words[16] = {};
};

// Enters a key word at the tail; false when the buffer is full and the key
// was dropped.
bool EnterKey(BiosKeyboard& keyboard, std::uint16_t word);
inline bool KeyWaiting(const BiosKeyboard& keyboard) {
  return keyboard.head != keyboard.tail;
}
// Takes the word at the head; the buffer must not be empty.
std::uint16_t TakeKey(BiosKeyboard& keyboard);

// The console's key reading on top of the BIOS buffer: an extended key (a
// word whose character byte is 0) gives 0, and its scan code is held for the
// next read; Ctrl-Break, which the BIOS enters as the word 0000h, gives 3.
struct KeyReader {
  BiosKeyboard bios;
  bool scan_held = false;
  std::uint8_t held_scan = 0;
};

inline bool CodeWaiting(const KeyReader& reader) {
  return reader.scan_held || KeyWaiting(reader.bios);
}
// One key code; the reader must have a code waiting.
std::uint8_t TakeKeyCode(KeyReader& reader);

}  // namespace platform
