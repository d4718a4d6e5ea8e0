// `dicedare --share`: the game in this terminal, and the same doors as
// `dicedare serve` open to it. A room server runs in a child process of
// its own (its own session, so the terminal's signals stay here) and this
// terminal is the room's first screen, its host, drawn by the room's own
// presenter like any ssh screen; the server ends with the game.
#pragma once

#include <string>
#include <vector>

namespace dd::server {

// The arguments after the program's name, "--share" among them.
int RunShare(const std::vector<std::string>& args);

extern const char* const kShareUsage;

}  // namespace dd::server
