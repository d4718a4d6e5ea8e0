// A WebSocket client of the room server for the tests, written with Beast:
// every wait has a deadline, so a test that goes wrong fails instead of
// hanging.
#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/websocket/stream.hpp>
#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace dd::test {

using namespace std::chrono_literals;

struct WsMessage {
  bool text = false;
  std::string data;
};

class WsClient {
 public:
  using Headers = std::vector<std::pair<std::string, std::string>>;

  // Connects and upgrades; false (and status() the HTTP answer) when refused.
  bool Connect(int port, const std::string& target, const Headers& headers = {});
  int status() const { return status_; }
  void SendText(const std::string& text);
  void SendBinary(const std::string& bytes);
  // The page's hello: xterm-256color, truecolor, UTF-8, 80x25, and a token.
  void Hello(const std::string& token = "", int cols = 80, int rows = 25, const std::string& term = "xterm-256color",
             const std::string& lang = "C.UTF-8");

  // The next message within the time; nothing on time-out or close.
  std::optional<WsMessage> Next(std::chrono::milliseconds within);
  // Reads until a text message holding "t":"kind"; binary frames on the way
  // are added to output().
  std::optional<std::string> WaitText(const std::string& kind, std::chrono::milliseconds within = 10s);
  // Reads until output() holds needle (after from).
  bool WaitOutput(const std::string& needle, std::chrono::milliseconds within = 10s, size_t from = 0);
  // Reads until the server closes the connection.
  bool WaitClosed(std::chrono::milliseconds within = 10s);

  const std::string& output() const { return output_; }
  const std::vector<std::string>& texts() const { return texts_; }
  bool closed() const { return closed_; }
  void Close();

 private:
  void Take(const WsMessage& m);

  boost::asio::io_context io_;
  std::optional<boost::beast::websocket::stream<boost::beast::tcp_stream>> ws_;
  boost::beast::flat_buffer buffer_;
  bool reading_ = false;
  std::optional<WsMessage> ready_;
  bool closed_ = false;
  int status_ = 0;
  std::string output_;
  std::vector<std::string> texts_;
};

// The value of a string field in a JSON object as the server writes it.
std::string JsonField(const std::string& json, const std::string& key);

}  // namespace dd::test
