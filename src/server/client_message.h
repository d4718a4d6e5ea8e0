// The text frames a screen's door sends (JSON objects of the contract),
// read with Boost's JSON reader; anything else is malformed.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace dd::server {

struct ClientMessage {
  enum class Kind { Hello, Resize, Seat } kind = Kind::Hello;
  std::string term, colorTerm, lang, token;  // hello
  int cols = 80, rows = 25;                  // hello, resize
  std::string name;                          // seat
  bool toComputer = false;                   // seat: the host gives it to the computer
};

// Nothing when the text is not one of the messages, or not JSON at all.
std::optional<ClientMessage> ReadClientMessage(std::string_view text);

}  // namespace dd::server
