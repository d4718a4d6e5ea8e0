// The rooms: each a game process and the screens that watch it. Connections
// come in through the web door (every door is a WebSocket client of it),
// say hello, are seated in their room and hear its output; a room that all
// screens left ends after a while, and a room whose game died tells its
// screens so.
#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/http/status.hpp>
#include <map>
#include <memory>
#include <string>

#include "server/client_message.h"
#include "server/room_host.h"
#include "server/viewer.h"
#include "server/web_door.h"

namespace dd::server {

class RoomHall final : public Hall {
 public:
  // secret: what the server's own doors show to be trusted with their
  // client's address (X-Dicedare-Secret).
  RoomHall(boost::asio::io_context& io, const ServeOptions& options, std::string secret);
  ~RoomHall() override;

  void Upgrade(boost::beast::tcp_stream stream, HttpRequest request, const std::string& peer) override;
  bool RoomOpen(std::string_view code) const override;

  // From the connections.
  void Hello(const std::shared_ptr<Viewer>& viewer, const ClientMessage& hello);
  void FromViewer(Viewer& viewer, WireKind kind, std::string body);
  void Gone(Viewer& viewer);

  // The server stops: every room's game is asked to end.
  void EndAll();
  size_t RoomCount() const { return rooms_.size(); }

 private:
  struct Room {
    std::string code;
    std::shared_ptr<RoomHost> host;
    std::map<uint32_t, std::weak_ptr<Viewer>> viewers;
    uint32_t next = 1;
    std::unique_ptr<boost::asio::steady_timer> empty;
    bool over = false;  // the game said goodbye
  };

  boost::beast::http::status Admit(const HttpRequest& request, const std::string& peer, std::string& who) const;
  Room* OpenRoom(std::string& why);
  void FromRoom(const std::string& code, const WireMessage& message);
  void RoomEnded(const std::string& code);
  void WatchEmpty(Room& room);

  boost::asio::io_context& io_;
  const ServeOptions& options_;
  std::string secret_;
  std::map<std::string, std::unique_ptr<Room>, std::less<>> rooms_;
  std::shared_ptr<Admission> byAddress_ = std::make_shared<Admission>();
};

}  // namespace dd::server
