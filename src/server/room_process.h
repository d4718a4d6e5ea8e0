// The game process of one room, started by the server as
// `dicedare serve --room FD --scores FILE`.
#pragma once

#include <string>
#include <vector>

namespace dd::server {

// Runs the room's game on the socket FD until it ends; returns only when
// the arguments are wrong.
int RunRoom(const std::vector<std::string>& args);

}  // namespace dd::server
