/*
 * Turns this process into one room's game: it checks the arguments and the inherited socket,
 * installs a platform built on that socket, and then runs the session.
 */
#include "server/room_process.h"

#include <sys/socket.h>

#include <charconv>
#include <cstdio>

#include "game/session.h"
#include "platform/platform.h"
#include "platform/room/room_platform.h"

namespace dd::server {

int RunRoom(const std::vector<std::string>& args) {
  int fd = -1;
  std::string scores;
  std::vector<std::string> letters;
  // Reads name and value in pairs; unknown names are passed over with their value, and a last name
  // without one is ignored.
  for (size_t i = 0; i + 1 < args.size(); i += 2) {
    if (args[i] == "--room") std::from_chars(args[i + 1].data(), args[i + 1].data() + args[i + 1].size(), fd);
    if (args[i] == "--scores") scores = args[i + 1];
    if (args[i] == "--letters" && args[i + 1] != "-") letters.push_back(args[i + 1]);
  }
  // Only the server's own socket pair: a room is never played on anything else.
  int type = 0;
  socklen_t length = sizeof type;
  // A number that did not parse leaves fd at -1. getsockopt fails on anything but a socket, and a
  // TCP socket fails the type check.
  if (fd < 0 || scores.empty() || getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &length) != 0 || type != SOCK_SEQPACKET) {
    std::fputs("dicedare serve: --room is how the server starts a room's game, not for use by hand.\n", stderr);
    return 2;
  }
  RoomPlatform::CatchSignals();
  // Static, so the pointer given to SetPlatform stays good until the process exits.
  static RoomPlatform platform(fd, scores, letters);
  SetPlatform(&platform);
  RunSession();
}

}  // namespace dd::server
