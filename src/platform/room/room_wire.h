// platform/room: the back end of a room's game process (one presenter, one
// key decoder and one frame acknowledgement per screen), and the messages
// between the room process and the server.

// The messages between the server and a room's process, one a datagram of a
// sequenced-packet socket pair: a kind, the viewer it is about (0: all of
// them, or none) and a body. Pure, so both sides and the tests share it.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace dd {

enum class WireKind : uint8_t {
  // server -> room
  Join = 1,        // a screen came: its terminal, as "key=value" lines (ViewerHello)
  Input = 2,       // bytes the screen's terminal sent
  Resize = 3,      // "cols=N\nrows=N\n"
  Leave = 4,       // the screen went
  Claim = 5,       // the screen asks for a player's seat: the name
  ToComputer = 6,  // the host gives a seat no screen plays to the computer: the name
  // room -> server
  Output = 64,   // terminal bytes for the viewer
  Text = 65,     // a JSON object for the viewer's page, or for every page (viewer 0)
  Welcome = 66,  // the viewer is in: "host=0|1\ntoken=...\nleave=bytes\n"
  Bye = 67,      // the game has ended: a line for every screen
};

struct WireMessage {
  WireKind kind = WireKind::Input;
  uint32_t viewer = 0;
  std::string body;
};

// The largest datagram either side sends; longer bodies go in pieces.
constexpr size_t kWireMax = 32768;
constexpr size_t kWireHeader = 5;

std::string EncodeWire(const WireMessage& message);
// False for a datagram too short to be a message.
bool DecodeWire(std::string_view datagram, WireMessage& message);

// "key=value" lines, as Join, Resize and Welcome carry them; a line without
// '=' or a key seen twice is ignored.
std::map<std::string, std::string, std::less<>> ReadFields(std::string_view body);
std::string WriteField(std::string_view key, std::string_view value);

// A JSON string literal of UTF-8 text: quotes, backslashes and controls escaped.
std::string JsonString(std::string_view text);

}  // namespace dd
