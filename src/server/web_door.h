// The web door: HTTP for the page and the rooms' addresses, and the upgrade
// to a WebSocket, which it hands to whoever seats viewers (a Hall).
#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/string_body.hpp>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "server/page_files.h"
#include "server/serve_options.h"

namespace dd::server {

using HttpRequest = boost::beast::http::request<boost::beast::http::string_body>;

// Takes the WebSocket upgrades and knows the rooms.
class Hall {
 public:
  virtual ~Hall() = default;
  // The request asks for a WebSocket; peer is the address it came from.
  virtual void Upgrade(boost::beast::tcp_stream stream, HttpRequest request, const std::string& peer) = 0;
  // Whether a room of this code is open, for its page's address.
  virtual bool RoomOpen(std::string_view code) const = 0;
};

// Whether the address is this machine's own (127.0.0.0/8, ::1).
bool Loopback(std::string_view address);

// Connections open now, by address, to hold each address to its share.
struct Admission {
  std::map<std::string, int, std::less<>> byAddress;
  int total = 0;
};

// One connection counted while it lives.
class AdmissionTicket {
 public:
  AdmissionTicket() = default;
  // Counts a connection from peer; an empty ticket when the limits are reached.
  static AdmissionTicket Take(const std::shared_ptr<Admission>& admission, const std::string& peer, int perAddress,
                              int total);
  AdmissionTicket(AdmissionTicket&& other) noexcept { *this = std::move(other); }
  AdmissionTicket& operator=(AdmissionTicket&& other) noexcept;
  AdmissionTicket(const AdmissionTicket&) = delete;
  AdmissionTicket& operator=(const AdmissionTicket&) = delete;
  ~AdmissionTicket() { Release(); }
  explicit operator bool() const { return admission_ != nullptr; }

 private:
  void Release();
  std::shared_ptr<Admission> admission_;
  std::string peer_;
};

class WebDoor {
 public:
  WebDoor(boost::asio::io_context& io, const ServeOptions& options, const PageFiles& page, Hall& hall);
  // Binds and listens; false with the reason when the address cannot be had.
  bool Open(std::string& why);
  Address Bound() const { return bound_; }
  void Close();

 private:
  void Accept();

  boost::asio::io_context& io_;
  const ServeOptions& options_;
  const PageFiles& page_;
  Hall& hall_;
  boost::asio::ip::tcp::acceptor acceptor_;
  std::shared_ptr<Admission> pending_ = std::make_shared<Admission>();  // connections not (yet) upgraded
  Address bound_;
};

}  // namespace dd::server
