// The ssh door: `ssh -p 2237 HOST` from any terminal, with nothing
// installed. No shell and no password: the room code is the way in, asked
// for in the session (or given as the user name, `ssh CODE@HOST`). Each
// session then joins its room as a WebSocket client of the web door over
// loopback, and relays the viewer's bytes both ways; the room's presenter
// makes the picture for that terminal from the TERM, size and resizes the
// session reported.
//
// Threading: Run() is the door's own thread. It runs one io_context that
// holds the listening socket, every libssh session (non-blocking, polled
// when Asio says its socket is ready; see ssh_session.h) and their
// WebSockets, so the door's state has one owner and no locks. Stop() and
// Counts() may be called from any thread.
//
// Bounds: each session holds at most SshSessionLimits::queuedOutput bytes
// for its client; past that the door stops reading the room's frames, which
// then wait, and are dropped, in the room's queue for that screen alone. A
// client that takes no byte for the stall time is disconnected. Sessions
// are limited in number, overall and per address; one that chose no room
// within the login time, or sent nothing for the idle time, is closed.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "server/ssh_session.h"

namespace dd::server {

struct SshDoorOptions {
  std::string host = "127.0.0.1";
  uint16_t port = 2237;  // 0: a free port, for tests
  std::string stateDir;  // the host key is kept here
  // The web door, over loopback, and the secret that tells it this door is
  // the server's own.
  std::string webHost = "127.0.0.1";
  uint16_t webPort = 8037;
  std::string secret;
  int maxSessions = 500;
  int maxPerAddress = 16;
  SshSessionLimits session;
};

// What the door is doing, for the server's log, tests and benchmarks.
struct SshDoorCounts {
  int open = 0;           // sessions now
  int accepted = 0;       // sessions ever
  int turnedAway = 0;     // connections refused by the limits
  size_t mostQueued = 0;  // the most output any session has held for its client
};

class SshDoor {
 public:
  explicit SshDoor(SshDoorOptions options);
  ~SshDoor();
  SshDoor(const SshDoor&) = delete;
  SshDoor& operator=(const SshDoor&) = delete;

  // Loads or makes the host key and listens; false with why (a host key
  // that is not ours, an address in use) and the door does not run.
  bool Open(std::string& why);
  // The port listened on, once open.
  uint16_t Port() const;
  // Serves until Stop; sessions still open are told and closed.
  void Run();
  // Prompt: Run returns once the sessions have had their last line, within
  // a few seconds at worst.
  void Stop();
  SshDoorCounts Counts() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace dd::server
