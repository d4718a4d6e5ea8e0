// The host's own terminal as the first screen of a shared room: its modes
// while the game has it (given back as found on every way out: the end,
// Ctrl-C and the other stopping signals, a hang-up, a room that dies, a
// crash, and Ctrl-Z until it resumes), its keys and answers to the room,
// the room's bytes to it, its size and resizes.
#pragma once

#include <sys/types.h>

#include <string>

#include "server/door_messages.h"
#include "server/room_link.h"

namespace dd::server {

struct ShareSetup {
  RoomLinkTarget web;     // the web door, over loopback; path "/ws/new"
  std::string pageBase;   // "http://HOST:PORT", as others reach the web door
  std::string sshLine;    // "ssh -p PORT HOST", empty without an ssh door
  pid_t server = -1;      // the room server's process, ended with the game
  int serverOutput = -1;  // its standard output and error, read and kept
};

// The terminal this program runs on, as a room's hello describes it.
ViewerTerminal ThisTerminal();

// Text from the server on standard error, line by line, made safe.
void TellLines(std::string_view text);

// Plays the room from this terminal until the game ends; the exit status.
int PlayShared(const ShareSetup& setup);

}  // namespace dd::server
