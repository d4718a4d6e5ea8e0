// One door session's WebSocket to the web door, over loopback, with
// Boost.Beast's client. Everything runs on the caller's io_context thread;
// the handlers are called there and never after Close.
#pragma once

#include <boost/asio/io_context.hpp>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "server/door_messages.h"

namespace dd::server {

// The largest frame a door sends (the server refuses more).
inline constexpr size_t kMaxDoorFrame = 4096;
// Input waiting for the WebSocket beyond this is dropped: the room reads
// its sockets quickly, so only a flood of keys ever fills it.
inline constexpr size_t kMaxQueuedInput = 64 * 1024;

// Where the web door is and how this door names itself to it.
struct RoomLinkTarget {
  std::string host = "127.0.0.1";
  uint16_t port = 8037;
  std::string path;    // "/ws/CODE" or "/ws/new"
  std::string secret;  // X-Dicedare-Secret; empty: not a door, the screen itself
  std::string peer;    // X-Dicedare-Peer: the viewer's address
};

// How a link ended.
struct LinkEnd {
  enum class Kind {
    Unreachable,  // no connection or no answer to the upgrade
    Refused,      // the upgrade was answered with an HTTP status
    Closed,       // the WebSocket was open and is now closed
  } kind = Kind::Closed;
  int status = 0;    // Refused: the HTTP status
  std::string line;  // Refused: the first line of the answer's body, made safe
};

struct RoomLinkHandlers {
  std::function<void(std::string_view)> output;  // a binary frame: bytes for the viewer
  std::function<void(const ServerNote&)> note;   // a text frame the door understands
  std::function<void(const LinkEnd&)> ended;
};

class RoomLink : public std::enable_shared_from_this<RoomLink> {
 public:
  static std::shared_ptr<RoomLink> Make(boost::asio::io_context& io, RoomLinkHandlers handlers);
  virtual ~RoomLink() = default;

  // Connects and upgrades; hello is the first frame sent once it is open.
  virtual void Open(const RoomLinkTarget& target, std::string hello) = 0;
  // Raw input for the room; false when it was dropped for want of room.
  virtual bool SendInput(std::string_view bytes) = 0;
  virtual void SendText(std::string text) = 0;
  // While held, no frame is read: the room's frames wait in its own queue.
  virtual void HoldReading(bool hold) = 0;
  // Closes the WebSocket politely; no handler is called afterwards.
  virtual void Close() = 0;
};

}  // namespace dd::server
