// What the room tests share: a server with rooms, screens that open and
// join them, and the rooms' game processes.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "server/server_process.h"
#include "server/ws_client.h"

namespace dd::test {

// A page folder with an index.html, for a server that serves rooms.
const std::vector<std::pair<std::string, std::string>>& MinimalPage();

struct Welcome {
  std::string room, link, token;
  bool host = false;
  bool ok = false;
};

// Connects to target (/ws/new, /ws/CODE), says hello and reads the welcome.
Welcome Enter(WsClient& client, int port, const std::string& target, const std::string& token = "", int cols = 80,
              int rows = 25);

// The game processes the server has started, oldest first.
std::vector<pid_t> RoomProcesses(pid_t server);

}  // namespace dd::test
