/*
 * Packs and unpacks the messages of the socket pair, and the two text forms used with them:
 * key=value lines and JSON strings. EncodeWire and DecodeWire must agree on the five header bytes,
 * and WriteField must write what ReadFields can split again. No state is kept between calls.
 */
#include "platform/room/room_wire.h"

#include <cstdio>

namespace dd {

std::string EncodeWire(const WireMessage& message) {
  std::string out;
  out.reserve(kWireHeader + message.body.size());
  out += static_cast<char>(message.kind);
  // The viewer goes lowest byte first: 258 becomes 02 01 00 00.
  for (int shift = 0; shift < 32; shift += 8) out += static_cast<char>((message.viewer >> shift) & 0xFF);
  out += message.body;
  return out;
}

bool DecodeWire(std::string_view datagram, WireMessage& message) {
  if (datagram.size() < kWireHeader) return false;
  // The kind is not checked here, so a value outside WireKind reaches the caller.
  message.kind = static_cast<WireKind>(static_cast<uint8_t>(datagram[0]));
  message.viewer = 0;
  // Without the uint8_t cast, a byte from 0x80 up could be sign-extended and set the higher bits
  // too.
  for (int i = 0; i < 4; ++i) message.viewer |= static_cast<uint32_t>(static_cast<uint8_t>(datagram[1 + i])) << (8 * i);
  message.body.assign(datagram.substr(kWireHeader));
  return true;
}

std::map<std::string, std::string, std::less<>> ReadFields(std::string_view body) {
  std::map<std::string, std::string, std::less<>> fields;
  while (!body.empty()) {
    const size_t end = body.find('\n');
    const std::string_view line = body.substr(0, end);
    body = end == std::string_view::npos ? std::string_view() : body.substr(end + 1);
    const size_t eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    // The first '=' splits, so a value may hold more of them; emplace keeps a key's first value.
    fields.emplace(std::string(line.substr(0, eq)), std::string(line.substr(eq + 1)));
  }
  return fields;
}

std::string WriteField(std::string_view key, std::string_view value) {
  std::string line(key);
  line += '=';
  // A line break inside the value would start a new field.
  for (const char c : value) line += c == '\n' ? ' ' : c;
  line += '\n';
  return line;
}

std::string JsonString(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    // Unsigned, so that UTF-8 bytes from 0x80 up do not pass for controls where char is signed.
    const auto byte = static_cast<uint8_t>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte < 0x20 || byte == 0x7F) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
      out += escaped;
    } else {
      out += c;
    }
  }
  out += '"';
  return out;
}

}  // namespace dd
