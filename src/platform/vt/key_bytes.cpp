/*
 * Inverts the decoder's tables by searching them for the key's scan code; the first match wins, so
 * the order of the loops decides which sequence is sent.
 */
#include <string_view>

#include "platform/vt/key_decoder.h"
#include "platform/vt/key_tables.h"

namespace dd {

std::string KeyBytes(uint8_t key) {
  if (key >= 0x20 && key < 0x7F) return std::string(1, static_cast<char>(key));
  switch (key) {
    case '\r': return "\r";
    case 0x1B: return "\x1b";
    // StepGround reads DEL back as 8.
    case '\b': return "\x7f";
    default: break;
  }
  if (key <= 128) return {};  // scan code 0 is what the tables answer for "none"
  const auto scan = static_cast<uint8_t>(key - 128);
  for (const char final : std::string_view("PQRS")) {
    if (ScanForLetter(final) == scan) return std::string("\x1bO") + final;
  }
  for (const char final : std::string_view("ABCDHF")) {
    if (ScanForLetter(final) == scan) return std::string("\x1b[") + final;
  }
  for (int n = 1; n <= 24; ++n) {
    if (ScanForNumber(n) == scan) return "\x1b[" + std::to_string(n) + "~";
  }
  for (size_t i = 0; i < kAltLetter.size(); ++i) {
    // Index 2 gives Esc and 'c', which StepEscape looks up in the same entry.
    if (kAltLetter[i] == scan) return std::string("\x1b") + static_cast<char>('a' + i);
  }
  return {};
}

}  // namespace dd
