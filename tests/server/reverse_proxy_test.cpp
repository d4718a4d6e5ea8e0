// The nginx configuration for TLS in front of the server (docs/rooms.md), as a
// player's browser meets it: Debian's nginx run as this user with exactly
// that configuration (only its ports, its certificate's paths and the
// server's port changed; the certificate made here, self-signed) before the
// real server with --behind-proxy. The page over https, a room's WebSocket
// that plays a key through it, links that say https, and the limit per
// address counting each visitor's own address from X-Real-IP (a visitor
// over ::1 is not the proxy's 127.0.0.1), where a server without the option
// counts the proxy's alone.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>

#include "e2e/tmux_driver.h"
#include "server/room_support.h"

namespace dd::test {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace ssl = asio::ssl;
namespace websocket = beast::websocket;

constexpr const char* kSite = "dice.example.org";
constexpr auto kPatience = std::chrono::seconds(10);

std::string ReadText(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The nginx block of docs/rooms.md, with what must change here changed; empty when
// a part that is replaced is not where it was.
std::string ProxyBlock(int port, int serverPort, const std::string& dir) {
  const std::string readme = ReadText(DICEDARE_SOURCE_DIR "/docs/rooms.md");
  const size_t at = readme.find("```nginx\n");
  if (at == std::string::npos) return "";
  const size_t from = at + 9;
  std::string block = readme.substr(from, readme.find("```", from) - from);
  const std::pair<std::string, std::string> changes[] = {
      {"listen 443 ssl;",
       "listen 127.0.0.1:" + std::to_string(port) + " ssl; listen [::1]:" + std::to_string(port) + " ssl;"},
      {"/etc/letsencrypt/live/dice.example.org/fullchain.pem", dir + "/cert.pem"},
      {"/etc/letsencrypt/live/dice.example.org/privkey.pem", dir + "/key.pem"},
      {"http://127.0.0.1:8037", "http://127.0.0.1:" + std::to_string(serverPort)},
  };
  for (const auto& [was, now] : changes) {
    const size_t where = block.find(was);
    if (where == std::string::npos) return "";
    block.replace(where, was.size(), now);
  }
  return block;
}

int FreePort() {
  asio::io_context io;
  asio::ip::tcp::acceptor a(io, asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
  return a.local_endpoint().port();
}

bool Accepts(const std::string& host, int port) {
  asio::io_context io;
  asio::ip::tcp::socket s(io);
  beast::error_code ec;
  s.connect(asio::ip::tcp::endpoint(asio::ip::make_address(host), static_cast<uint16_t>(port)), ec);
  return !ec;
}

// nginx in the foreground, one process, as this user, everything it writes in dir.
class Nginx {
 public:
  Nginx(const std::string& dir, const std::string& blocks, int port) {
    const std::string conf = dir + "/nginx.conf";
    std::ofstream(conf) << "daemon off;\nmaster_process off;\npid " << dir << "/nginx.pid;\nerror_log " << dir
                        << "/error.log;\nevents {}\nhttp {\n  access_log off;\n  client_body_temp_path " << dir
                        << "/body;\n  proxy_temp_path " << dir << "/proxy;\n"
                        << blocks << "}\n";
    pid_ = fork();
    if (pid_ == 0) {
      const int null = open("/dev/null", O_WRONLY);
      dup2(null, STDOUT_FILENO);
      dup2(null, STDERR_FILENO);
      execl("/usr/sbin/nginx", "nginx", "-p", dir.c_str(), "-c", conf.c_str(), "-e", (dir + "/error.log").c_str(),
            static_cast<char*>(nullptr));
      _exit(127);
    }
    for (int i = 0; i < 100 && !Accepts("127.0.0.1", port); ++i) usleep(50000);
  }
  ~Nginx() {
    kill(pid_, SIGTERM);
    int ignored = 0;
    waitpid(pid_, &ignored, 0);
  }

 private:
  pid_t pid_ = -1;
};

// A browser's side over TLS, checking the certificate made for the site.
class TlsClient {
 public:
  explicit TlsClient(const std::string& dir) {
    context_.load_verify_file(dir + "/cert.pem");
    context_.set_verify_mode(ssl::verify_peer);
  }
  // GET target on https://kSite:port, reached at address.
  std::optional<http::response<http::string_body>> Get(const std::string& address, int port,
                                                       const std::string& target) {
    beast::ssl_stream<beast::tcp_stream> stream(io_, context_);
    if (!Open(stream, address, port)) return std::nullopt;
    http::request<http::string_body> request(http::verb::get, target, 11);
    request.set(http::field::host, kSite);
    http::response<http::string_body> response;
    beast::flat_buffer buffer;
    bool done = false, ok = false;
    http::async_write(stream, request, [&](beast::error_code ec, size_t) {
      if (ec) {
        done = true;
        return;
      }
      http::async_read(stream, buffer, response, [&](beast::error_code ec2, size_t) {
        ok = !ec2;
        done = true;
      });
    });
    Run([&] { return done; });
    if (!ok) return std::nullopt;
    return response;
  }
  // A room's WebSocket on wss://kSite:port/target: the HTTP status of the
  // upgrade (101 when it was taken), and the stream.
  struct Socket {
    std::unique_ptr<websocket::stream<beast::ssl_stream<beast::tcp_stream>>> ws;
    int status = 0;
    beast::flat_buffer buffer;
  };
  Socket Upgrade(const std::string& address, int port, const std::string& target) {
    Socket s;
    s.ws = std::make_unique<websocket::stream<beast::ssl_stream<beast::tcp_stream>>>(io_, context_);
    if (!Open(s.ws->next_layer(), address, port)) return s;
    s.ws->set_option(websocket::stream_base::decorator(
        [](websocket::request_type& r) { r.set(http::field::origin, std::string("https://") + kSite); }));
    websocket::response_type answer;
    bool done = false;
    s.ws->async_handshake(answer, kSite, target, [&](beast::error_code) { done = true; });
    Run([&] { return done; });
    s.status = answer.result_int();
    return s;
  }
  void Write(Socket& s, const std::string& data, bool text) {
    s.ws->text(text);
    bool done = false;
    s.ws->async_write(asio::buffer(data), [&](beast::error_code, size_t) { done = true; });
    Run([&] { return done; });
  }
  // Reads until a text message holds needle; nothing on close or time-out.
  std::optional<std::string> WaitText(Socket& s, const std::string& needle) {
    const auto end = std::chrono::steady_clock::now() + kPatience;
    while (std::chrono::steady_clock::now() < end) {
      bool done = false, ok = false;
      s.ws->async_read(s.buffer, [&](beast::error_code ec, size_t) {
        ok = !ec;
        done = true;
      });
      if (!Run([&] { return done; }) || !ok) return std::nullopt;
      std::string data = beast::buffers_to_string(s.buffer.data());
      s.buffer.consume(s.buffer.size());
      if (s.ws->got_text() && data.find(needle) != std::string::npos) return data;
    }
    return std::nullopt;
  }

 private:
  bool Open(beast::ssl_stream<beast::tcp_stream>& stream, const std::string& address, int port) {
    SSL_set_tlsext_host_name(stream.native_handle(), kSite);
    stream.set_verify_callback(ssl::host_name_verification(kSite));
    bool done = false, ok = false;
    beast::get_lowest_layer(stream).async_connect(
        asio::ip::tcp::endpoint(asio::ip::make_address(address), static_cast<uint16_t>(port)),
        [&](beast::error_code ec) {
          if (ec) {
            done = true;
            return;
          }
          stream.async_handshake(ssl::stream_base::client, [&](beast::error_code ec2) {
            ok = !ec2;
            done = true;
          });
        });
    Run([&] { return done; });
    return ok;
  }
  // Runs until done, or false after kPatience.
  bool Run(const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + kPatience;
    while (!done()) {
      if (std::chrono::steady_clock::now() >= end) return false;
      io_.run_for(std::chrono::milliseconds(5));
      io_.restart();
    }
    return true;
  }

  asio::io_context io_;
  ssl::context context_{ssl::context::tls_client};
};

class ReverseProxyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (access("/usr/sbin/nginx", X_OK) != 0) GTEST_SKIP() << "nginx is not installed (scripts/setup.sh installs it)";
    dir_ = e2e::MakeTempDir("proxy");
    const std::string make = "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=" + std::string(kSite) +
                             " -addext subjectAltName=DNS:" + kSite + " -keyout " + dir_ + "/key.pem -out " + dir_ +
                             "/cert.pem >/dev/null 2>&1";
    ASSERT_EQ(std::system(make.c_str()), 0);
    behind_ = std::make_unique<ServerProcess>(MinimalPage(),
                                              std::vector<std::string>{"--behind-proxy", "--per-address", "1"});
    plain_ = std::make_unique<ServerProcess>(MinimalPage(), std::vector<std::string>{"--per-address", "1"});
    ASSERT_TRUE(behind_->Running() && plain_->Running());
    port_ = FreePort();
    plainPort_ = FreePort();
    const std::string blocks = ProxyBlock(port_, behind_->port(), dir_);
    const std::string plainBlock = ProxyBlock(plainPort_, plain_->port(), dir_);
    ASSERT_FALSE(blocks.empty()) << "the nginx block of docs/rooms.md is not as this test knows it";
    // The map the block starts with is said once.
    const size_t server = plainBlock.find("server {");
    nginx_ = std::make_unique<Nginx>(dir_, blocks + plainBlock.substr(server), port_);
    ASSERT_TRUE(Accepts("127.0.0.1", plainPort_)) << ReadText(dir_ + "/error.log");
  }
  void TearDown() override {
    nginx_.reset();
    behind_.reset();
    plain_.reset();
    if (!dir_.empty()) e2e::RemoveTree(dir_);
  }

  std::string dir_;
  int port_ = 0, plainPort_ = 0;
  std::unique_ptr<ServerProcess> behind_, plain_;
  std::unique_ptr<Nginx> nginx_;
};

TEST_F(ReverseProxyTest, ThePageAndARoomCarryThroughHttpsAndEachVisitorCountsAsItself) {
  TlsClient browser(dir_);
  const auto page = browser.Get("127.0.0.1", port_, "/");
  ASSERT_TRUE(page.has_value()) << ReadText(dir_ + "/error.log");
  EXPECT_EQ(page->result_int(), 200);
  EXPECT_NE(page->body().find("<title>Dicedare</title>"), std::string::npos);

  // A room over wss: its link says https and the site's name, and a key
  // ends the first title screen long before it would end by itself.
  TlsClient::Socket host = browser.Upgrade("127.0.0.1", port_, "/ws/new");
  ASSERT_EQ(host.status, 101) << ReadText(dir_ + "/error.log");
  browser.Write(host, R"({"t":"hello","term":"xterm-256color","cols":80,"rows":25,"colorterm":"","lang":"C.UTF-8"})",
                true);
  const auto welcome = browser.WaitText(host, "\"t\":\"welcome\"");
  ASSERT_TRUE(welcome.has_value());
  EXPECT_NE(welcome->find(std::string("\"link\":\"https://") + kSite + "/r/"), std::string::npos) << *welcome;
  ASSERT_TRUE(browser.WaitText(host, "Press any key").has_value());
  browser.Write(host, "\r", false);
  EXPECT_TRUE(browser.WaitText(host, "a dice game").has_value()) << "the key did not reach the room's game";

  // One connection per address: a visitor over ::1 is another visitor; a
  // second connection of the same one is refused.
  TlsClient::Socket other = browser.Upgrade("::1", port_, "/ws/new");
  EXPECT_EQ(other.status, 101);
  TlsClient::Socket again = browser.Upgrade("::1", port_, "/ws/new");
  EXPECT_NE(again.status, 101);
  EXPECT_NE(again.status, 0);
  // Without --behind-proxy every visitor is the proxy.
  TlsClient::Socket first = browser.Upgrade("127.0.0.1", plainPort_, "/ws/new");
  EXPECT_EQ(first.status, 101);
  TlsClient::Socket second = browser.Upgrade("::1", plainPort_, "/ws/new");
  EXPECT_NE(second.status, 101);
}

}  // namespace
}  // namespace dd::test
