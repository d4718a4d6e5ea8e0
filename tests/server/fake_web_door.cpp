#include "server/fake_web_door.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <deque>
#include <mutex>
#include <regex>
#include <thread>

namespace dd::test {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

namespace {

// The number a JSON member of a flat object holds, or -1.
int JsonNumber(const std::string& text, const std::string& name) {
  std::smatch match;
  if (!std::regex_search(text, match, std::regex("\"" + name + "\":([0-9]+)"))) return -1;
  return std::stoi(match[1]);
}

std::string JsonText(const std::string& text, const std::string& name) {
  std::smatch match;
  if (!std::regex_search(text, match, std::regex("\"" + name + "\":\"([^\"]*)\""))) return "";
  return match[1];
}

}  // namespace

struct Connection {
  explicit Connection(tcp::socket socket) : ws(std::move(socket)) {}
  websocket::stream<beast::tcp_stream> ws;
  beast::flat_buffer buffer;
  std::deque<std::pair<bool, std::string>> queue;  // text?, bytes
  bool writing = false, closeAfter = false;
  std::string kind;  // "", or how the room misbehaves: "silent", "mute", "gone"
  std::string room;
  size_t index = 0;
  size_t floodLeft = 0, floodFrame = 0;
};

struct FakeWebDoor::Impl {
  asio::io_context io{1};
  tcp::acceptor acceptor{io};
  std::vector<std::string> rooms;
  mutable std::mutex mutex;
  std::vector<FakeVisit> visits;
  std::vector<std::shared_ptr<Connection>> connections;
  std::thread thread;

  void Accept();
  void Serve(tcp::socket socket);
  void Upgrade(std::shared_ptr<Connection> c, http::request<http::string_body> request);
  void Read(std::shared_ptr<Connection> c);
  void Take(const std::shared_ptr<Connection>& c, bool text, std::string bytes);
  void Queue(const std::shared_ptr<Connection>& c, bool text, std::string bytes);
  void Write(std::shared_ptr<Connection> c);
  void Closed(const std::shared_ptr<Connection>& c);
  template <class F>
  void ForVisits(int visit, F f);
};

void FakeWebDoor::Impl::Accept() {
  acceptor.async_accept([this](beast::error_code ec, tcp::socket socket) {
    if (ec) return;
    Serve(std::move(socket));
    Accept();
  });
}

void FakeWebDoor::Impl::Serve(tcp::socket socket) {
  auto stream = std::make_shared<beast::tcp_stream>(std::move(socket));
  auto buffer = std::make_shared<beast::flat_buffer>();
  auto request = std::make_shared<http::request<http::string_body>>();
  http::async_read(*stream, *buffer, *request, [this, stream, buffer, request](beast::error_code ec, size_t) {
    if (ec) return;
    std::string target(request->target());
    std::string code = target.rfind("/ws/", 0) == 0 ? target.substr(4) : "";
    std::string kind;
    for (const char* k : {"silent", "mute", "gone"})
      if (std::find(rooms.begin(), rooms.end(), k + (":" + code)) != rooms.end()) kind = k;
    bool known = code == "new" || !kind.empty() || std::find(rooms.begin(), rooms.end(), code) != rooms.end();
    if (!known) {
      auto answer = std::make_shared<http::response<http::string_body>>(http::status::not_found, 11);
      answer->set(http::field::content_type, "text/plain");
      if (code.rfind("told", 0) == 0) answer->body() = "Nobody plays in room " + code + ".\n";
      answer->prepare_payload();
      http::async_write(*stream, *answer, [stream, answer](beast::error_code, size_t) {
        beast::error_code ignored;
        stream->socket().shutdown(tcp::socket::shutdown_both, ignored);
      });
      return;
    }
    auto c = std::make_shared<Connection>(stream->release_socket());
    c->room = code == "new" ? "made1" : code;
    c->kind = kind;
    Upgrade(c, std::move(*request));
  });
}

void FakeWebDoor::Impl::Upgrade(std::shared_ptr<Connection> c, http::request<http::string_body> request) {
  FakeVisit visit;
  visit.target = std::string(request.target());
  visit.door = std::string(request["X-Dicedare-Door"]);
  visit.secret = std::string(request["X-Dicedare-Secret"]);
  visit.peer = std::string(request["X-Dicedare-Peer"]);
  {
    std::lock_guard lock(mutex);
    c->index = visits.size();
    visits.push_back(visit);
    connections.push_back(c);
  }
  c->ws.async_accept(request, [this, c](beast::error_code ec) {
    if (ec) return Closed(c);
    if (c->kind.empty() || c->kind == "silent") {
      Queue(c, true,
            "{\"t\":\"welcome\",\"room\":\"" + c->room + "\",\"link\":\"http://127.0.0.1/r/" + c->room +
                "\",\"token\":\"seat-" + c->room + "\",\"host\":true}");
    }
    Read(c);
  });
}

void FakeWebDoor::Impl::Read(std::shared_ptr<Connection> c) {
  c->ws.async_read(c->buffer, [this, c](beast::error_code ec, size_t) {
    if (ec) return Closed(c);
    std::string bytes = beast::buffers_to_string(c->buffer.data());
    c->buffer.consume(c->buffer.size());
    Take(c, c->ws.got_text(), bytes);
    Read(c);
  });
}

// The picture answers what the viewer said: its terminal, its size, its keys.
void FakeWebDoor::Impl::Take(const std::shared_ptr<Connection>& c, bool text, std::string bytes) {
  {
    std::lock_guard lock(mutex);
    FakeVisit& visit = visits[c->index];
    if (text) {
      visit.texts.push_back(bytes);
    } else {
      visit.input += bytes;
      ++visit.inputFrames;
      visit.largestInputFrame = std::max(visit.largestInputFrame, bytes.size());
    }
  }
  if (c->kind == "gone" && text && JsonText(bytes, "t") == "hello") {
    // As the room server does for a code it does not know: no welcome.
    c->closeAfter = true;
    Queue(c, true, "{\"t\":\"bye\",\"message\":\"There is no room with that code here.\"}");
  }
  if (!c->kind.empty()) return;
  if (text && JsonText(bytes, "t") == "hello") {
    Queue(c, false,
          "\x1b[H\x1b[2JROOM " + c->room + " term=" + JsonText(bytes, "term") + " size=" +
              std::to_string(JsonNumber(bytes, "cols")) + "x" + std::to_string(JsonNumber(bytes, "rows")) + "\r\n");
  } else if (text && JsonText(bytes, "t") == "resize") {
    Queue(c, false,
          "\x1b[H\x1b[2JROOM " + c->room + " resized=" + std::to_string(JsonNumber(bytes, "cols")) + "x" +
              std::to_string(JsonNumber(bytes, "rows")) + "\r\n");
  } else if (!text && bytes.size() > 16) {
    Queue(c, false, "got " + std::to_string(bytes.size()) + "\r\n");
  } else if (!text) {
    std::string shown;
    for (char ch : bytes)
      shown += (ch >= 0x20 && ch < 0x7F) ? std::string(1, ch) : "<" + std::to_string(ch & 0xFF) + ">";
    Queue(c, false, "typed:" + shown + "\r\n");
  }
}

void FakeWebDoor::Impl::Queue(const std::shared_ptr<Connection>& c, bool text, std::string bytes) {
  c->queue.emplace_back(text, std::move(bytes));
  Write(c);
}

void FakeWebDoor::Impl::Write(std::shared_ptr<Connection> c) {
  if (c->writing) return;
  if (c->queue.empty() && c->floodLeft > 0) {
    size_t n = std::min(c->floodLeft, c->floodFrame);
    c->floodLeft -= n;
    c->queue.emplace_back(false, std::string(n, 'F'));
  }
  if (c->queue.empty()) {
    if (c->closeAfter) {
      c->closeAfter = false;
      c->ws.async_close(websocket::close_code::normal, [this, c](beast::error_code) { Closed(c); });
    }
    return;
  }
  c->writing = true;
  c->ws.text(c->queue.front().first);
  c->ws.async_write(asio::buffer(c->queue.front().second), [this, c](beast::error_code ec, size_t n) {
    c->writing = false;
    c->queue.pop_front();
    if (ec) return Closed(c);
    {
      std::lock_guard lock(mutex);
      visits[c->index].sent += n;
    }
    Write(c);
  });
}

void FakeWebDoor::Impl::Closed(const std::shared_ptr<Connection>& c) {
  std::lock_guard lock(mutex);
  visits[c->index].open = false;
}

template <class F>
void FakeWebDoor::Impl::ForVisits(int visit, F f) {
  asio::post(io, [this, visit, f] {
    std::vector<std::shared_ptr<Connection>> chosen;
    {
      std::lock_guard lock(mutex);
      for (auto& c : connections)
        if ((visit < 0 || c->index == static_cast<size_t>(visit)) && visits[c->index].open) chosen.push_back(c);
    }
    for (auto& c : chosen) f(c);
  });
}

FakeWebDoor::FakeWebDoor(std::vector<std::string> rooms) : impl_(std::make_unique<Impl>()) {
  impl_->rooms = std::move(rooms);
  tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), 0);
  impl_->acceptor.open(endpoint.protocol());
  impl_->acceptor.bind(endpoint);
  impl_->acceptor.listen();
  impl_->Accept();
  impl_->thread = std::thread([this] { impl_->io.run(); });
}

FakeWebDoor::~FakeWebDoor() {
  impl_->io.stop();
  impl_->thread.join();
}

uint16_t FakeWebDoor::Port() const { return impl_->acceptor.local_endpoint().port(); }

std::vector<FakeVisit> FakeWebDoor::Visits() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->visits;
}

bool FakeWebDoor::WaitFor(const std::function<bool(const std::vector<FakeVisit>&)>& pred,
                          std::chrono::milliseconds timeout) const {
  auto until = std::chrono::steady_clock::now() + timeout;
  while (!pred(Visits())) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

void FakeWebDoor::Send(int visit, const std::string& bytes) {
  impl_->ForVisits(visit, [this, bytes](const std::shared_ptr<Connection>& c) { impl_->Queue(c, false, bytes); });
}

void FakeWebDoor::Flood(int visit, size_t total, size_t frameSize) {
  impl_->ForVisits(visit, [this, total, frameSize](const std::shared_ptr<Connection>& c) {
    c->floodLeft = total;
    c->floodFrame = frameSize;
    impl_->Write(c);
  });
}

void FakeWebDoor::Bye(int visit, const std::string& message) {
  impl_->ForVisits(visit, [this, message](const std::shared_ptr<Connection>& c) {
    c->closeAfter = true;
    impl_->Queue(c, true, "{\"t\":\"bye\",\"message\":\"" + message + "\"}");
  });
}

}  // namespace dd::test
