// The text frames a door and the room server exchange over the WebSocket:
// what the ssh door says about its viewer's terminal, and what the server
// says back.
#pragma once

#include <string>
#include <string_view>

namespace dd::server {

// The terminal a door's viewer has, as its hello says.
struct ViewerTerminal {
  std::string term = "xterm-256color";
  int cols = 80;
  int rows = 25;
  std::string colorterm;  // "truecolor", "24bit" or ""
  std::string lang = "C.UTF-8";
  std::string token;  // a seat token from an earlier visit, or ""
};

std::string HelloMessage(const ViewerTerminal& terminal);
std::string ResizeMessage(int cols, int rows);

// A text frame from the server, as far as a door needs it.
struct ServerNote {
  enum class Kind { Other, Welcome, Bye } kind = Kind::Other;
  std::string room, link, token;  // Welcome
  bool host = false;              // Welcome
  std::string message;            // Bye
};

// Reads a text frame; false when it is not a JSON object with a string "t".
bool ReadServerNote(std::string_view text, ServerNote& note);

}  // namespace dd::server
