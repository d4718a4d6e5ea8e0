/*
 * Turns a typed line of raw terminal bytes into at most maxChars key bytes, feeding text to a
 * KeyDecoder one byte at a time and leaving out escape sequences and control bytes.
 */
#include <algorithm>

#include "platform/vt/key_decoder.h"

namespace dd {

namespace {
using State = KeyDecoder::State;
}  // namespace

std::string DecodeTypedLine(std::string_view typed, size_t maxChars) {
  std::string line;
  KeyDecoder utf8;
  DecodedInput in;
  for (size_t i = 0; i < typed.size(); ++i) {
    const auto b = static_cast<uint8_t>(typed[i]);
    if (b == 0x1B) {
      // A key sequence the line editor let through is not text.
      utf8.state = State::Ground;
      size_t j = i + 1;
      if (j < typed.size() && (typed[j] == '[' || typed[j] == 'O')) {
        const bool csi = typed[j] == '[';
        ++j;
        while (csi && j < typed.size() && (typed[j] < 0x40 || typed[j] > 0x7E)) ++j;
      }
      // Stops on the sequence's last byte, since the loop steps past it: for ESC [ A at index 0, i
      // becomes 2. A sequence cut off by the end of the input ends the loop.
      i = std::min(j, typed.size() - 1);
      continue;
    }
    if (b < 0x20 || b == 0x7F) {
      utf8.state = State::Ground;
      continue;
    }
    in.keys.clear();
    FeedDecoder(utf8, typed.substr(i, 1), in);
    for (uint8_t k : in.keys) {
      if (KeptInLine(k) && line.size() < maxChars) line.push_back(static_cast<char>(k));
    }
  }
  return line;
}

}  // namespace dd
