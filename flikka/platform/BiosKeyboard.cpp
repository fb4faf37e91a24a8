/*
 * Keeps the BIOS key buffer as a ring of sixteen words. EnterKey advances the tail and TakeKey
 * advances the head, each by two bytes and wrapping at kBufferEnd. TakeKeyCode splits an extended
 * key over two reads.
 */
#include "flikka/platform/BiosKeyboard.h"

#include <cassert>

namespace platform {

namespace {

// For example, 0x3C becomes 0x3E, which equals kBufferEnd, so the result is 0x1E.
std::uint16_t NextSlot(std::uint16_t offset) {
  offset = static_cast<std::uint16_t>(offset + 2);
  return offset == kBufferEnd ? kBufferStart : offset;
}

std::uint16_t& WordAt(BiosKeyboard& keyboard, std::uint16_t offset) {
  // Offset 0x1E maps to word 0, and 0x3C maps to word 15.
  return keyboard.words[(offset - kBufferStart) / 2];
}

}  // namespace

bool EnterKey(BiosKeyboard& keyboard, std::uint16_t word) {
  const std::uint16_t next = NextSlot(keyboard.tail);
  // If advancing the tail would reach the head, the buffer is full.
  if (next == keyboard.head) return false;
  WordAt(keyboard, keyboard.tail) = word;
  keyboard.tail = next;
  return true;
}

std::uint16_t TakeKey(BiosKeyboard& keyboard) {
  assert(KeyWaiting(keyboard));
  const std::uint16_t word = WordAt(keyboard, keyboard.head);
  keyboard.head = NextSlot(keyboard.head);
  return word;
}

std::uint8_t TakeKeyCode(KeyReader& reader) {
  if (reader.scan_held) {
    reader.scan_held = false;
    return reader.held_scan;
  }
  const std::uint16_t word = TakeKey(reader.bios);
  if (word == 0) return 3;
  const auto character = static_cast<std::uint8_t>(word & 0xFF);
  // An extended key returns 0 now, and its scan code is returned by the next call.
  if (character != 0) return character;
  reader.scan_held = true;
  reader.held_scan = static_cast<std::uint8_t>(word >> 8);
  return 0;
}

}  // namespace platform
