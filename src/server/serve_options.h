// src/server: the room server, above the game (rooms, seats, the web and ssh doors); one game
// process per room.

// What `dicedare serve` is told on its command line.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace dd::server {

struct Address {
  std::string host;
  uint16_t port = 0;
};

struct ServeLimits {
  int rooms = 200;             // rooms open at once
  int perAddress = 16;         // connections from one address at once
  int connections = 2000;      // connections at once, all addresses
  int idleSeconds = 30 * 60;   // a connection that sends nothing this long is closed
  int emptyRoomSeconds = 120;  // a room that every screen left ends after this
  int keysPerSecond = 200;     // input frames a connection may send a second, on average
};

struct ServeOptions {
  Address web{"127.0.0.1", 8037};
  Address ssh{"127.0.0.1", 2237};
  bool sshOn = true;
  std::string stateDir = "dicedare-rooms";
  std::string pageDir;  // the built page; empty: the one this program was built with
  std::string letters;  // start-up letters of every room's game
  std::string scores;   // the rooms' Top Ten file; empty: DCDARE.SCR in the state folder
  // Behind a reverse proxy on loopback: a connection from there is counted
  // as the visitor's address it names in X-Real-IP.
  bool behindProxy = false;
  ServeLimits limits;
  bool help = false;
};

// Reads the arguments after "serve"; false with the reason when they are wrong.
bool ParseServeOptions(const std::vector<std::string>& args, ServeOptions& options, std::string& why);
// HOST:PORT, [V6]:PORT; false when it is not one.
bool ParseAddress(const std::string& text, Address& address);
// The address as a URL's authority: a v6 address in brackets.
std::string Authority(const Address& address);

extern const char* const kServeUsage;

}  // namespace dd::server
