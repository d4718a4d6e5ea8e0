#include "platform/safe_text.h"

#include <cstdint>

namespace dd {

namespace {

constexpr char kStandIn = '?';

bool outputUtf8 = false;

// Length of the valid UTF-8 character at the start of s, 0 when there is
// none (a stray continuation byte, an overlong form, a surrogate, beyond
// U+10FFFF, cut short). Writes its code point.
size_t Utf8Length(std::string_view s, char32_t& code) {
  const auto at = [&](size_t i) { return static_cast<uint8_t>(s[i]); };
  const uint8_t lead = at(0);
  size_t length = 0;
  char32_t min = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    code = lead & 0x1F;
    min = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    code = lead & 0x0F;
    min = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    code = lead & 0x07;
    min = 0x10000;
  } else {
    return 0;
  }
  if (s.size() < length) return 0;
  for (size_t i = 1; i < length; ++i) {
    if ((at(i) & 0xC0) != 0x80) return 0;
    code = (code << 6) | (at(i) & 0x3F);
  }
  if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  return length;
}

}  // namespace

std::string SafeText(std::string_view text, bool utf8) {
  std::string safe;
  safe.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    const auto byte = static_cast<uint8_t>(text[i]);
    if (byte < 0x80) {
      safe += byte < 0x20 || byte == 0x7F ? kStandIn : static_cast<char>(byte);
      ++i;
      continue;
    }
    char32_t code = 0;
    const size_t length = Utf8Length(text.substr(i), code);
    if (length == 0) {  // one stand-in per byte that belongs to no character
      safe += kStandIn;
      ++i;
      continue;
    }
    if (code <= 0x9F || !utf8) {
      safe += kStandIn;  // an eight-bit control, or any character for a reader of bytes
    } else {
      safe.append(text.substr(i, length));
    }
    i += length;
  }
  return safe;
}

std::string SafeText(std::string_view text) { return SafeText(text, outputUtf8); }

void SetOutputIsUtf8(bool utf8) { outputUtf8 = utf8; }

std::string ShortPath(std::string_view path, size_t maxBytes) {
  constexpr std::string_view kEllipsis = "...";
  if (path.size() <= maxBytes || maxBytes <= kEllipsis.size()) return std::string(path);
  const auto continuation = [&](size_t i) { return (static_cast<uint8_t>(path[i]) & 0xC0) == 0x80; };
  const size_t room = maxBytes - kEllipsis.size();
  size_t headEnd = room / 3;
  while (headEnd > 0 && continuation(headEnd)) --headEnd;
  size_t tailStart = path.size() - (room - room / 3);
  while (tailStart < path.size() && continuation(tailStart)) ++tailStart;
  return std::string(path.substr(0, headEnd)) + std::string(kEllipsis) + std::string(path.substr(tailStart));
}

}  // namespace dd
