/*
 * Drives a WebSocket connection from the calling thread: nothing is read unless a caller is inside
 * Next or one of the waits built on it. Connect comes first, since the send methods use the stream
 * it creates. Next runs the io_context until a message, a close or its deadline, and Take then
 * files the message under texts_ or output_. The waits loop over Next with the time that remains,
 * so what they pass over is still kept for later checks.
 */
#include "server/ws_client.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

namespace dd::test {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;

bool WsClient::Connect(int port, const std::string& target, const Headers& headers) {
  ws_.emplace(io_);
  auto& tcp = beast::get_lowest_layer(*ws_);
  beast::error_code error;
  tcp.socket().connect(asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), static_cast<uint16_t>(port)),
                       error);
  if (error) return false;
  // Set before the handshake, because Beast calls the decorator while it builds the upgrade
  // request.
  ws_->set_option(websocket::stream_base::decorator([headers](websocket::request_type& request) {
    for (const auto& [k, v] : headers) request.set(k, v);
  }));
  // 64 << 20 is 67,108,864 bytes, above Beast's default limit of 16 MiB; a longer message would
  // fail the read.
  ws_->read_message_max(64 << 20);
  websocket::response_type response;
  bool done = false;
  ws_->async_handshake(response, "127.0.0.1:" + std::to_string(port), target, [&](beast::error_code e) {
    error = e;
    done = true;
  });
  // An io_context that has run out of work stays stopped, and run_one_for would then return at
  // once without this restart.
  io_.restart();
  const auto end = std::chrono::steady_clock::now() + 10s;
  while (!done && std::chrono::steady_clock::now() < end) io_.run_one_for(100ms);
  // Filled in for a refused upgrade too, so a caller can read the HTTP status after false; a
  // failed TCP connect returns earlier and leaves status_ as it was.
  status_ = static_cast<int>(response.result_int());
  return done && !error;
}

void WsClient::SendText(const std::string& text) {
  beast::error_code ignored;
  ws_->text(true);
  ws_->write(asio::buffer(text), ignored);
}

void WsClient::SendBinary(const std::string& bytes) {
  beast::error_code ignored;
  ws_->binary(true);
  ws_->write(asio::buffer(bytes), ignored);
}

void WsClient::Hello(const std::string& token, int cols, int rows, const std::string& term, const std::string& lang) {
  SendText("{\"t\":\"hello\",\"term\":\"" + term + "\",\"cols\":" + std::to_string(cols) +
           ",\"rows\":" + std::to_string(rows) + ",\"colorterm\":\"truecolor\",\"lang\":\"" + lang + "\",\"token\":\"" +
           token + "\"}");
}

std::optional<WsMessage> WsClient::Next(std::chrono::milliseconds within) {
  if (closed_ || !ws_) return std::nullopt;
  // A read that outlasts one call's deadline stays pending and is picked up by the next call.
  // Beast allows a single outstanding read on a stream, so no second one is started.
  if (!reading_) {
    reading_ = true;
    ws_->async_read(buffer_, [this](beast::error_code error, size_t) {
      reading_ = false;
      if (error) {
        closed_ = true;
        return;
      }
      ready_ = WsMessage{ws_->got_text(), beast::buffers_to_string(buffer_.data())};
      buffer_.consume(buffer_.size());
    });
  }
  io_.restart();
  const auto end = std::chrono::steady_clock::now() + within;
  while (!ready_ && !closed_ && std::chrono::steady_clock::now() < end) io_.run_one_for(50ms);
  std::optional<WsMessage> m = std::move(ready_);
  // Moving from an optional leaves it engaged; without the reset the next call would return a
  // stale message at once.
  ready_.reset();
  if (m) Take(*m);
  return m;
}

void WsClient::Take(const WsMessage& m) {
  if (m.text) {
    texts_.push_back(m.data);
  } else {
    output_ += m.data;
  }
}

std::optional<std::string> WsClient::WaitText(const std::string& kind, std::chrono::milliseconds within) {
  const auto end = std::chrono::steady_clock::now() + within;
  const std::string mark = "\"t\":\"" + kind + "\"";
  while (std::chrono::steady_clock::now() < end) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    const auto m = Next(left);
    if (!m) {
      if (closed_) return std::nullopt;
      continue;
    }
    if (m->text && m->data.find(mark) != std::string::npos) return m->data;
  }
  return std::nullopt;
}

// The search starts at byte offset from, so passing an earlier output().size() matches only newer
// output. Text already there succeeds without reading.
bool WsClient::WaitOutput(const std::string& needle, std::chrono::milliseconds within, size_t from) {
  const auto end = std::chrono::steady_clock::now() + within;
  while (output_.find(needle, from) == std::string::npos) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    if (!Next(left) && closed_) return output_.find(needle, from) != std::string::npos;
  }
  return true;
}

bool WsClient::WaitClosed(std::chrono::milliseconds within) {
  const auto end = std::chrono::steady_clock::now() + within;
  while (!closed_ && std::chrono::steady_clock::now() < end) {
    Next(std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()));
  }
  return closed_;
}

// Drops the socket without a WebSocket closing handshake; Next returns nothing from then on.
void WsClient::Close() {
  if (!ws_ || closed_) return;
  beast::error_code ignored;
  beast::get_lowest_layer(*ws_).socket().close(ignored);
  closed_ = true;
}

// Finds the first "key": in the text, without parsing or nesting. In {"room":"abc","n":5}, room
// gives abc without its quotes, and n gives 5, cut at the closing brace. An absent key gives an
// empty string.
std::string JsonField(const std::string& json, const std::string& key) {
  const std::string mark = "\"" + key + "\":";
  const size_t at = json.find(mark);
  if (at == std::string::npos) return {};
  size_t i = at + mark.size();
  if (i < json.size() && json[i] == '"') {
    const size_t end = json.find('"', i + 1);
    return json.substr(i + 1, end - i - 1);
  }
  const size_t end = json.find_first_of(",}", i);
  return json.substr(i, end - i);
}

}  // namespace dd::test
