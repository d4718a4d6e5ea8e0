/*
 * Drives one WebSocket client connection from connect through upgrade to frames in both
 * directions, with at most one read and one write under way. Open queues the hello and connects,
 * OnConnect asks for the upgrade, and OnHandshake starts Write and Read, which then renew
 * themselves. Input and text share one queue, so they leave in the order they were given. closing_
 * silences the handlers, while ended_ stops further reads and writes; the pending operations hold
 * the link alive until they complete.
 */
#include "server/room_link.h"

#include <boost/asio/ip/address.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/websocket.hpp>
#include <chrono>

namespace dd::server {

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using namespace std::chrono_literals;

// The server's frames are pictures for one terminal: a whole picture of a
// large truecolour terminal stays well under this.
constexpr size_t kMaxServerFrame = 4 * 1024 * 1024;
constexpr auto kConnectTimeout = 10s;
constexpr size_t kMaxBodyLine = 200;

// Stops at the first line break or at 200 kept characters and leaves out what is not printable
// ASCII: "Room\tfull\r\n" becomes "Roomfull". A body that begins with a line break gives an empty
// line.
std::string FirstSafeLine(std::string_view body) {
  std::string line;
  for (char c : body) {
    if (c == '\r' || c == '\n' || line.size() >= kMaxBodyLine) break;
    if (c >= 0x20 && c < 0x7F) line += c;
  }
  return line;
}

struct Frame {
  bool text = false;
  std::string bytes;
};

class BeastRoomLink final : public RoomLink {
 public:
  BeastRoomLink(asio::io_context& io, RoomLinkHandlers handlers) : ws_(io), handlers_(std::move(handlers)) {}

  void Open(const RoomLinkTarget& target, std::string hello) override;
  bool SendInput(std::string_view bytes) override;
  void SendText(std::string text) override;
  void HoldReading(bool hold) override;
  void Close() override;

 private:
  void OnConnect(const RoomLinkTarget& target, beast::error_code ec);
  void OnHandshake(beast::error_code ec);
  void Read();
  void OnRead(beast::error_code ec);
  void Write();
  void End(LinkEnd end);
  bool Active() const { return !closing_ && !ended_; }

  websocket::stream<beast::tcp_stream> ws_;
  RoomLinkHandlers handlers_;
  websocket::response_type answer_;
  beast::flat_buffer incoming_;
  // While writing_ is set, the front frame belongs to the running write and must not be changed or
  // removed.
  std::deque<Frame> outgoing_;
  // Bytes of the binary frames in outgoing_, the one being written included; text frames do not
  // count.
  size_t queuedInput_ = 0;
  bool open_ = false, reading_ = false, writing_ = false, held_ = false;
  bool closing_ = false, ended_ = false;
};

void BeastRoomLink::Open(const RoomLinkTarget& target, std::string hello) {
  // Goes to the front because input or text may have been queued before Open, and the hello has to
  // leave first.
  outgoing_.push_front(Frame{true, std::move(hello)});
  beast::error_code ec;
  // Takes numeric addresses only; a name such as "localhost" is not looked up and ends the link as
  // Unreachable, with the ended handler called from inside Open.
  auto address = asio::ip::make_address(target.host, ec);
  if (ec) {
    End(LinkEnd{LinkEnd::Kind::Unreachable, 0, ""});
    return;
  }
  beast::get_lowest_layer(ws_).expires_after(kConnectTimeout);
  beast::get_lowest_layer(ws_).async_connect(
      tcp::endpoint(address, target.port),
      [self = shared_from_this(), this, target](beast::error_code error) { OnConnect(target, error); });
}

void BeastRoomLink::OnConnect(const RoomLinkTarget& target, beast::error_code ec) {
  if (!Active()) return;
  if (ec) {
    End(LinkEnd{LinkEnd::Kind::Unreachable, 0, ""});
    return;
  }
  // The stream's own ten seconds covered the connect. Left on, they would also cut the open link;
  // from here the WebSocket's timeouts take over.
  beast::get_lowest_layer(ws_).expires_never();
  beast::get_lowest_layer(ws_).socket().set_option(tcp::no_delay(true), ec);
  auto timeouts = websocket::stream_base::timeout::suggested(beast::role_type::client);
  timeouts.handshake_timeout = kConnectTimeout;
  ws_.set_option(timeouts);
  ws_.set_option(websocket::stream_base::decorator([target](websocket::request_type& request) {
    // Without the secret this is a screen of its own, like a page.
    if (target.secret.empty()) return;
    request.set("X-Dicedare-Door", "ssh");
    request.set("X-Dicedare-Secret", target.secret);
    request.set("X-Dicedare-Peer", target.peer);
  }));
  ws_.read_message_max(kMaxServerFrame);
  // A message now goes out as a single frame, so the splitting in SendInput really bounds the size
  // of an input frame.
  ws_.auto_fragment(false);
  // An IPv6 address needs brackets before the port: "::1" with 8037 becomes "[::1]:8037".
  std::string host = target.host.find(':') != std::string::npos ? "[" + target.host + "]" : target.host;
  host += ":" + std::to_string(target.port);
  ws_.async_handshake(answer_, host, target.path,
                      [self = shared_from_this(), this](beast::error_code error) { OnHandshake(error); });
}

void BeastRoomLink::OnHandshake(beast::error_code ec) {
  if (!Active()) return;
  if (ec) {
    int status = answer_.result_int();
    // An answer such as 404 is a refusal and carries its first body line along. 101 is the status
    // of an accepted upgrade, so an error beside it counts as Unreachable.
    if (status != 0 && status != 101) {
      End(LinkEnd{LinkEnd::Kind::Refused, status, FirstSafeLine(answer_.body())});
    } else {
      End(LinkEnd{LinkEnd::Kind::Unreachable, 0, ""});
    }
    return;
  }
  // Must be set first, since Write and Read both return at once while the link is not open.
  open_ = true;
  Write();
  Read();
}

void BeastRoomLink::Read() {
  // These checks let HoldReading and OnRead call this freely: a second read is never started
  // beside a running one.
  if (!open_ || reading_ || held_ || ended_) return;
  reading_ = true;
  ws_.async_read(incoming_, [self = shared_from_this(), this](beast::error_code error, size_t) { OnRead(error); });
}

void BeastRoomLink::OnRead(beast::error_code ec) {
  if (ended_) return;
  if (ec) {
    reading_ = false;
    if (!closing_) End(LinkEnd{LinkEnd::Kind::Closed, 0, ""});
    return;
  }
  // reading_ stays set while the handlers run, so that nothing they do
  // starts the next read into the buffer they are looking at.
  std::string_view bytes(static_cast<const char*>(incoming_.data().data()), incoming_.size());
  bool nonsense = false;
  // After Close a frame may still arrive while the last write finishes; it is consumed without
  // being shown to a handler.
  if (!closing_) {
    ServerNote note;
    if (!ws_.got_text()) {
      handlers_.output(bytes);
    } else if (ReadServerNote(bytes, note)) {
      // A readable note of an unknown kind is passed over, while text that cannot be read as a
      // note ends the link.
      if (note.kind != ServerNote::Kind::Other) handlers_.note(note);
    } else {
      nonsense = true;
    }
  }
  // Only now may the buffer be emptied, because the bytes given to the handlers point into it. If
  // a handler asked to hold, the Read below does nothing.
  incoming_.consume(incoming_.size());
  reading_ = false;
  if (nonsense) {
    // The server never sends this: a link that says nonsense is ended.
    End(LinkEnd{LinkEnd::Kind::Closed, 0, ""});
    return;
  }
  Read();
}

bool BeastRoomLink::SendInput(std::string_view bytes) {
  if (!Active()) return false;
  // A piece is taken whole or not at all: with 65,000 bytes queued, 600 more would make 65,600,
  // over 65,536, and all 600 are dropped.
  if (queuedInput_ + bytes.size() > kMaxQueuedInput) return false;
  queuedInput_ += bytes.size();
  while (!bytes.empty()) {
    // Keys typed while a frame is on its way travel together in the next.
    bool joinable = !outgoing_.empty() && !outgoing_.back().text && (outgoing_.size() > 1 || !writing_) &&
                    outgoing_.back().bytes.size() < kMaxDoorFrame;
    // A new frame starts when the last one is text, full or already being written; 5,000 bytes on
    // an empty queue become frames of 4,096 and 904. Not joining across a text frame keeps the
    // order.
    if (!joinable) outgoing_.push_back(Frame{false, ""});
    std::string& frame = outgoing_.back().bytes;
    size_t take = std::min(bytes.size(), kMaxDoorFrame - frame.size());
    frame.append(bytes.substr(0, take));
    bytes.remove_prefix(take);
  }
  Write();
  return true;
}

void BeastRoomLink::SendText(std::string text) {
  if (!Active()) return;
  outgoing_.push_back(Frame{true, std::move(text)});
  Write();
}

void BeastRoomLink::Write() {
  if (!open_ || writing_ || ended_ || outgoing_.empty()) {
    // The close waits here until the running write is over. ended_ is set before it starts, so no
    // further read or write begins beside it.
    if (closing_ && open_ && !writing_ && !ended_) {
      ended_ = true;
      ws_.async_close(websocket::close_code::normal, [self = shared_from_this()](beast::error_code) {});
    }
    return;
  }
  writing_ = true;
  // The kind is a setting of the stream that lasts until changed, so it is set anew for each
  // frame.
  ws_.text(outgoing_.front().text);
  ws_.async_write(asio::buffer(outgoing_.front().bytes),
                  [self = shared_from_this(), this](beast::error_code ec, size_t) {
                    writing_ = false;
                    if (!outgoing_.front().text) queuedInput_ -= outgoing_.front().bytes.size();
                    outgoing_.pop_front();
                    if (ec) {
                      if (!closing_ && !ended_) End(LinkEnd{LinkEnd::Kind::Closed, 0, ""});
                      return;
                    }
                    Write();
                  });
}

void BeastRoomLink::HoldReading(bool hold) {
  if (hold == held_) return;
  // A read already under way is not cancelled, so one more frame can reach the handlers after a
  // hold.
  held_ = hold;
  if (!held_) Read();
}

void BeastRoomLink::Close() {
  if (closing_) return;
  closing_ = true;  // the handlers may be running: they stay, and are not called again
  // Drops what is still waiting but spares the front frame during a write, whose memory the write
  // is using.
  outgoing_.erase(outgoing_.begin() + (writing_ ? 1 : 0), outgoing_.end());
  // Before the upgrade there is no WebSocket to close, so the socket is shut at once; pending
  // connect or handshake callbacks then find the link inactive and return.
  if (!open_ || ended_) {
    ended_ = true;
    beast::error_code ignored;
    beast::get_lowest_layer(ws_).socket().close(ignored);
    return;
  }
  Write();
}

void BeastRoomLink::End(LinkEnd end) {
  if (ended_) return;
  ended_ = true;
  beast::error_code ignored;
  beast::get_lowest_layer(ws_).socket().close(ignored);
  // Moved out before the call, so it runs at most once. ended_ is already set, so a Close from
  // inside the handler cannot start a WebSocket close.
  auto ended = std::move(handlers_.ended);
  if (ended && !closing_) ended(end);
}

}  // namespace

// The link has to be owned by a shared_ptr, because its callbacks take shared_from_this.
std::shared_ptr<RoomLink> RoomLink::Make(asio::io_context& io, RoomLinkHandlers handlers) {
  return std::make_shared<BeastRoomLink>(io, std::move(handlers));
}

}  // namespace dd::server
