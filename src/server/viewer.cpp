/*
 * Runs one WebSocket connection from its handshake to its end, passing frames between the peer and
 * the hall. After Start, a chain of reads feeds OnRead, a chain of writes drains queue_, and a
 * timer watches for silence. Text frames carry messages, hello first; binary frames are input. A
 * bye sets closing_, which stops new output and lets the queue drain before the close; Finish then
 * tells the hall once. Pending handlers hold a shared pointer to the viewer, so it must be owned
 * by one before Start is called.
 */
#include "server/viewer.h"

#include <boost/asio/buffer.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/websocket/rfc6455.hpp>

#include "platform/room/room_wire.h"
#include "server/hall.h"

namespace dd::server {

namespace beast = boost::beast;
namespace websocket = beast::websocket;
using Clock = std::chrono::steady_clock;

namespace {

// A door says hello at once; a connection that does not is dropped.
constexpr auto kHelloWithin = std::chrono::seconds(10);

}  // namespace

// hall and limits are kept by reference and must outlive the viewer. idle_ can take its executor
// from ws_ because ws_ is declared, and so built, first.
Viewer::Viewer(beast::tcp_stream stream, AdmissionTicket ticket, RoomHall& hall, const ServeLimits& limits,
               ViewerPlace place)
    : ws_(std::move(stream)),
      ticket_(std::move(ticket)),
      hall_(hall),
      limits_(limits),
      place_(std::move(place)),
      idle_(ws_.get_executor()) {}

void Viewer::Start(HttpRequest request) {
  ws_.read_message_max(kLargestFrame);
  ws_.auto_fragment(false);
  websocket::stream_base::timeout timeouts = websocket::stream_base::timeout::suggested(beast::role_type::server);
  // A peer that vanished without a word (half-open TCP) misses the pings.
  timeouts.idle_timeout = std::chrono::seconds(30);
  // A live peer that sends nothing answers the pings and stays connected here. Pings do not touch
  // lastHeard_, so WatchIdle still counts its silence.
  timeouts.keep_alive_pings = true;
  ws_.set_option(timeouts);
  ws_.set_option(websocket::stream_base::decorator(
      [](websocket::response_type& response) { response.set(beast::http::field::server, "dicedare"); }));
  // Starts full, so a first burst of keysPerSecond frames passes.
  allowance_ = limits_.keysPerSecond;
  allowanceAt_ = lastHeard_ = Clock::now();
  ws_.async_accept(request, [self = shared_from_this()](beast::error_code error) {
    if (error) return self->Finish();
    self->WatchIdle();
    self->Read();
  });
}

// The timer is not moved for each frame; when it fires it compares the clock with lastHeard_ and
// sets itself again if need be. With a limit of 60 s and a frame at 50 s, it fires at 60, sees 10
// s of silence and waits until 110.
void Viewer::WatchIdle() {
  const auto limit = saidHello_ ? std::chrono::seconds(limits_.idleSeconds) : kHelloWithin;
  idle_.expires_at(lastHeard_ + limit);
  idle_.async_wait([self = shared_from_this()](beast::error_code error) {
    if (error || self->finished_) return;
    const auto limit = self->saidHello_ ? std::chrono::seconds(self->limits_.idleSeconds) : kHelloWithin;
    if (Clock::now() - self->lastHeard_ >= limit) {
      self->SayBye(self->saidHello_ ? "Closed: nothing came from this screen for too long."
                                    : "Closed: this connection did not say hello.");
      return;
    }
    self->WatchIdle();
  });
}

void Viewer::Read() {
  ws_.async_read(buffer_, [self = shared_from_this()](beast::error_code error, size_t) { self->OnRead(error); });
}

void Viewer::OnRead(beast::error_code error) {
  // A frame too large, a protocol fault or the end: this connection only.
  if (error) return Finish();
  lastHeard_ = Clock::now();
  const bool text = ws_.got_text();
  std::string payload = beast::buffers_to_string(buffer_.data());
  // The next read appends to the buffer, so this frame must be taken out first.
  buffer_.consume(buffer_.size());
  // Once a bye is queued, frames are read and thrown away, so none reaches the hall.
  if (closing_) return Read();
  if (text) {
    OnText(payload);
  } else if (!saidHello_) {
    return SayBye("Closed: the first message must be hello.");
  } else if (TakeAllowance()) {
    hall_.FromViewer(*this, WireKind::Input, std::move(payload));
  }
  if (!finished_) Read();
}

// Hello must come first, comes once and costs no allowance. Later messages draw on the same
// allowance as binary input; one over the rate is dropped without a reply and the connection
// stays.
void Viewer::OnText(const std::string& text) {
  const std::optional<ClientMessage> message = ReadClientMessage(text);
  if (!message) return SayBye("Closed: a message this server does not understand.");
  if (message->kind == ClientMessage::Kind::Hello) {
    if (saidHello_) return SayBye("Closed: hello said twice.");
    saidHello_ = true;
    hall_.Hello(shared_from_this(), *message);
    return;
  }
  if (!saidHello_) return SayBye("Closed: the first message must be hello.");
  if (!TakeAllowance()) return;
  if (message->kind == ClientMessage::Kind::Resize) {
    hall_.FromViewer(*this, WireKind::Resize,
                     "cols=" + std::to_string(message->cols) + "\nrows=" + std::to_string(message->rows) + "\n");
  } else {
    hall_.FromViewer(*this, message->toComputer ? WireKind::ToComputer : WireKind::Claim, message->name);
  }
}

// On average keysPerSecond frames a second, in bursts of as many.
bool Viewer::TakeAllowance() {
  const Clock::time_point now = Clock::now();
  const double seconds = std::chrono::duration<double>(now - allowanceAt_).count();
  allowanceAt_ = now;
  // Time refills the allowance, up to one second's worth. At 20 keys a second, an emptied
  // allowance lets 2 frames through after 100 ms.
  allowance_ = std::min<double>(limits_.keysPerSecond, allowance_ + seconds * limits_.keysPerSecond);
  if (allowance_ < 1) return false;
  allowance_ -= 1;
  return true;
}

void Viewer::SendBinary(std::string bytes) {
  if (!bytes.empty()) Queue(false, std::move(bytes));
}

void Viewer::SendText(std::string json) { Queue(true, std::move(json)); }

void Viewer::SayBye(const std::string& message) {
  if (closing_ || finished_) return;
  if (!place_.leave.empty()) Queue(false, place_.leave);
  Queue(true, "{\"t\":\"bye\",\"message\":" + JsonString(message) + "}");
  // Comes after both Queue calls, which take nothing once it is set.
  closing_ = true;
  if (!writing_) Write();
}

void Viewer::Queue(bool text, std::string payload) {
  if (closing_ || finished_) return;
  // Counts the frame being written too, until its write completes. Past the limit no bye is tried,
  // as it would wait behind output the peer is not reading.
  queued_ += payload.size();
  if (queued_ > kMostQueued) {
    // A screen that does not read: it alone is dropped.
    CloseNow();
    return;
  }
  // Adding at the end of a deque leaves its other elements where they are, so the front one can be
  // in the middle of a write.
  queue_.emplace_back(text, std::move(payload));
  if (!writing_) Write();
}

// Beast allows one write at a time. writing_ stays true until the queue is empty, and each
// completed write starts the next.
void Viewer::Write() {
  if (queue_.empty()) {
    writing_ = false;
    if (closing_ && !finished_) {
      ws_.async_close(websocket::close_code::normal,
                      [self = shared_from_this()](beast::error_code) { self->Finish(); });
    }
    return;
  }
  writing_ = true;
  ws_.text(queue_.front().first);
  ws_.async_write(boost::asio::buffer(queue_.front().second),
                  [self = shared_from_this()](beast::error_code error, size_t) {
                    self->queued_ -= self->queue_.front().second.size();
                    self->queue_.pop_front();
                    if (error) return self->Finish();
                    self->Write();
                  });
}

// Skips the closing handshake, which would wait on a peer that has stopped reading. Pending reads
// and writes fail and call Finish again, to no effect.
void Viewer::CloseNow() {
  beast::error_code ignored;
  beast::get_lowest_layer(ws_).socket().shutdown(boost::asio::ip::tcp::socket::shutdown_both, ignored);
  beast::get_lowest_layer(ws_).close();
  Finish();
}

// Reached from failed reads and writes and from the close; finished_ lets the hall hear of it
// once. Cancelling the timer also frees the pointer its handler holds to the viewer.
void Viewer::Finish() {
  if (finished_) return;
  finished_ = true;
  closing_ = true;
  idle_.cancel();
  hall_.Gone(*this);
}

}  // namespace dd::server
