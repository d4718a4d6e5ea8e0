// One screen's WebSocket: its hello, its input (bounded in size and rate)
// and its own queue of output, which closes the connection rather than
// grow without end when the screen stops reading.
#pragma once

#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/websocket/stream.hpp>
#include <chrono>
#include <deque>
#include <memory>
#include <string>

#include "server/serve_options.h"
#include "server/web_door.h"

namespace dd::server {

class RoomHall;

// What a connection knows of itself once the hall took it.
struct ViewerPlace {
  std::string code;   // the room; "new" until one was opened for it
  uint32_t id = 0;    // in the room
  std::string link;   // the room's address as this viewer reached the server
  std::string leave;  // bytes that give the terminal back, sent before a bye
};

class Viewer : public std::enable_shared_from_this<Viewer> {
 public:
  // Bounds of the contract: a frame, and how far output may pile up.
  static constexpr size_t kLargestFrame = 4096;
  static constexpr size_t kMostQueued = 4 << 20;

  Viewer(boost::beast::tcp_stream stream, AdmissionTicket ticket, RoomHall& hall, const ServeLimits& limits,
         ViewerPlace place);
  void Start(HttpRequest request);

  void SendBinary(std::string bytes);
  void SendText(std::string json);
  // The line, after the bytes that give the terminal back, then the close.
  void SayBye(const std::string& message);

  ViewerPlace& place() { return place_; }
  bool saidHello() const { return saidHello_; }

 private:
  void Read();
  void OnRead(boost::beast::error_code error);
  void OnText(const std::string& text);
  bool TakeAllowance();  // false: over the rate, the frame is dropped
  void Queue(bool text, std::string payload);
  void Write();
  void CloseNow();
  void Finish();
  void WatchIdle();

  boost::beast::websocket::stream<boost::beast::tcp_stream> ws_;
  AdmissionTicket ticket_;
  RoomHall& hall_;
  const ServeLimits& limits_;
  ViewerPlace place_;
  boost::beast::flat_buffer buffer_;
  std::deque<std::pair<bool, std::string>> queue_;
  size_t queued_ = 0;
  bool writing_ = false;
  bool closing_ = false;  // a bye is on its way; nothing more is queued
  bool finished_ = false;
  bool saidHello_ = false;
  double allowance_ = 0;
  std::chrono::steady_clock::time_point allowanceAt_{};
  std::chrono::steady_clock::time_point lastHeard_{};
  boost::asio::steady_timer idle_;
};

}  // namespace dd::server
