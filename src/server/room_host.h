// A room's game process, seen from the server: started with a socket pair,
// spoken to in room_wire's messages, and ended with the room.
#pragma once

#include <sys/types.h>

#include <boost/asio/generic/seq_packet_protocol.hpp>
#include <boost/asio/io_context.hpp>
#include <deque>
#include <functional>
#include <memory>
#include <string>

#include "platform/room/room_wire.h"

namespace dd::server {

class RoomHost : public std::enable_shared_from_this<RoomHost> {
 public:
  using OnMessage = std::function<void(const WireMessage&)>;
  using OnEnd = std::function<void()>;

  // Starts a room's game: this program again, as
  // `serve --room FD --scores FILE --letters LETTERS`.
  static std::shared_ptr<RoomHost> Start(boost::asio::io_context& io, const std::string& scores,
                                         const std::string& letters, std::string& why);
  ~RoomHost();

  // Reads the room's messages until its end; onEnd once, last.
  void Listen(OnMessage onMessage, OnEnd onEnd);
  // Queued; input beyond a bound is dropped (a room that stopped reading
  // must not fill the server).
  void Send(const WireMessage& message);
  // Asks the game to end (SIGTERM: it saves what is due), and kills it if
  // it has not ended within the grace.
  void End();
  void Kill();
  pid_t pid() const { return pid_; }

 private:
  RoomHost(boost::asio::io_context& io, int fd, pid_t pid);
  void Read();
  void Write();

  boost::asio::io_context& io_;
  boost::asio::generic::seq_packet_protocol::socket socket_;
  pid_t pid_;
  std::string buffer_;
  std::deque<std::string> queue_;
  size_t queued_ = 0;
  bool writing_ = false;
  OnMessage onMessage_;
  OnEnd onEnd_;
  bool ended_ = false;
};

// Reaps room processes that ended; the server calls it on SIGCHLD.
void ReapRooms();
// Whether a room's process has not ended yet (its socket may close before).
bool RoomProcessesLeft();

}  // namespace dd::server
