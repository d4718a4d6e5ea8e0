// `dicedare serve`: the room server's entry point.
#pragma once

#include <string>
#include <vector>

namespace dd::server {

// Runs the server until SIGINT or SIGTERM; args are those after "serve".
// Returns the program's exit code.
int RunServe(const std::vector<std::string>& args);

}  // namespace dd::server
