// The room server's benchmarks' side: the real server started on loopback,
// screens that are WebSocket clients written with Beast on one io_context
// (each answers the room's frame questions as a page's terminal does), and
// what the figures need of /proc.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "cpu_ticks.h"

namespace bench {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// What a screen that keeps a timeline saw, in order.
struct Seen {
  enum class Kind { Frame, ToneOn, ToneOff, Prompt } kind;
  Clock::time_point at;
  int hz = 0;
};

struct Screen {
  explicit Screen(asio::io_context& io) : ws(io) {}
  websocket::stream<beast::tcp_stream> ws;
  beast::flat_buffer buffer;
  std::string texts;  // every text message, unless forgetTexts
  std::string lastText;
  std::string said;                    // the last thing the room said aloud
  std::string turn, mine;              // whose turn it is, and this screen's seat, as the room tells
  std::string seats;                   // the room's last word on its seats
  std::string welcome;                 // the room's welcome, once it came
  std::atomic<bool> welcomed = false;  // for a screen read on another thread
  bool typing = false;                 // the prompt on view takes a line of text
  Clock::time_point heard{};           // when the room last said or offered something
  bool forgetTexts = false;
  bool keepTimeline = false;
  std::vector<Seen> timeline;
  Clock::time_point lastBytes{};
  uint64_t frames = 0, bytes = 0;
  size_t largestFrame = 0;  // a whole picture, once one was sent
  bool open = false;
};

inline std::string Field(const std::string& json, const std::string& key) {
  const size_t at = json.find("\"" + key + "\":\"");
  if (at == std::string::npos) return {};
  const size_t from = at + key.size() + 4;
  return json.substr(from, json.find('"', from) - from);
}

inline int Number(const std::string& json, const std::string& key) {
  const size_t at = json.find("\"" + key + "\":");
  return at == std::string::npos ? -1 : std::atoi(json.c_str() + at + key.size() + 3);
}

inline void Send(Screen& s, const std::string& bytes, bool text = false) {
  beast::error_code ignored;
  s.ws.text(text);
  s.ws.write(asio::buffer(bytes), ignored);
  s.ws.binary(true);
}

// A page's terminal answers the room's frame question (Primary Device
// Attributes) as soon as the frame before it is drawn.
inline void AnswerQuestions(Screen& s, const std::string& bytes) {
  for (size_t at = bytes.find("\x1b[c"); at != std::string::npos; at = bytes.find("\x1b[c", at + 3)) {
    Send(s, "\x1b[?1;2c");
  }
}

inline void NoteText(Screen& s, const std::string& text, Clock::time_point now) {
  if (s.keepTimeline && text.find("\"t\":\"tone\"") != std::string::npos) {
    const int hz = Number(text, "hz");
    s.timeline.push_back(Seen{hz > 0 ? Seen::Kind::ToneOn : Seen::Kind::ToneOff, now, hz});
  }
  if (s.keepTimeline && text.find("\"t\":\"keys\"") != std::string::npos) {
    s.timeline.push_back(Seen{Seen::Kind::Prompt, now, 0});
  }
  const std::string kind = Field(text, "t");
  if (kind == "welcome") {
    s.welcome = text;
    s.welcomed = true;
  } else if (kind == "say") {
    s.said = Field(text, "text");
    s.heard = now;
  } else if (kind == "keys") {
    s.typing = text.find("\"typing\":true") != std::string::npos;
    s.heard = now;
  } else if (kind == "seats") {
    s.turn = Field(text, "turn");
    s.mine = Field(text, "mine");
    s.seats = text;
  }
  if (!s.forgetTexts) s.texts += text;
  s.lastText = text;
}

inline void ReadOn(const std::shared_ptr<Screen>& s) {
  s->ws.async_read(s->buffer, [s](beast::error_code error, size_t) {
    if (error) {
      s->open = false;
      return;
    }
    const Clock::time_point now = Clock::now();
    std::string data = beast::buffers_to_string(s->buffer.data());
    s->buffer.consume(s->buffer.size());
    if (s->ws.got_text()) {
      NoteText(*s, data, now);
    } else {
      s->lastBytes = now;
      ++s->frames;
      s->bytes += data.size();
      s->largestFrame = std::max(s->largestFrame, data.size());
      if (s->keepTimeline) s->timeline.push_back(Seen{Seen::Kind::Frame, now, 0});
      AnswerQuestions(*s, data);
    }
    ReadOn(s);
  });
}

// A screen of 80x25 with a UTF-8 terminal, through host:port (the server,
// or a link in front of it) to target ("/ws/new" or "/ws/CODE").
inline std::shared_ptr<Screen> Connect(asio::io_context& io, int port, const std::string& target,
                                       const std::string& token = "") {
  auto s = std::make_shared<Screen>(io);
  beast::get_lowest_layer(s->ws).connect(
      asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), static_cast<uint16_t>(port)));
  beast::get_lowest_layer(s->ws).socket().set_option(asio::ip::tcp::no_delay(true));
  s->ws.handshake("127.0.0.1:" + std::to_string(port), target);
  std::string hello =
      "{\"t\":\"hello\",\"term\":\"xterm-256color\",\"cols\":80,\"rows\":25,\"colorterm\":\"truecolor\","
      "\"lang\":\"C.UTF-8\"";
  if (!token.empty()) hello += ",\"token\":\"" + token + "\"";
  Send(*s, hello + "}", true);
  s->open = true;
  ReadOn(s);
  return s;
}

inline void Close(Screen& s) {
  beast::error_code ignored;
  beast::get_lowest_layer(s.ws).socket().close(ignored);
  s.open = false;
}

// Runs the clients until the condition holds or the time is up.
inline bool RunUntil(asio::io_context& io, const std::function<bool()>& done, std::chrono::milliseconds within) {
  const auto end = Clock::now() + within;
  while (!done()) {
    if (Clock::now() >= end) return false;
    io.run_for(1ms);
    io.restart();
  }
  return true;
}

inline void RunFor(asio::io_context& io, std::chrono::milliseconds span) {
  RunUntil(
      io, [] { return false; }, span);
}

struct Server {
  pid_t pid = -1;
  int port = 0;
  std::string folder;
};

// The real server on loopback with limits far above what a bench asks of
// it, and the given options (--letters, --empty ...) as well.
inline Server StartServer(const std::string& binary, const std::vector<std::string>& extra = {}) {
  Server server;
  char folder[] = "/tmp/dicedare-room-bench-XXXXXX";
  if (mkdtemp(folder) == nullptr) return server;
  server.folder = folder;
  const std::string state = server.folder + "/state";
  std::vector<std::string> args = {binary,          "serve",  "--web",   "127.0.0.1:0", "--ssh",         "off",
                                   "--state",       state,    "--page",  server.folder, "--per-address", "100000",
                                   "--connections", "100000", "--rooms", "100000",      "--keys",        "100000"};
  args.insert(args.end(), extra.begin(), extra.end());
  int out[2];
  if (pipe(out) != 0) return server;
  server.pid = fork();
  if (server.pid == 0) {
    dup2(out[1], STDOUT_FILENO);
    close(out[0]);
    // The page's folder has no page in it: the server says so, once.
    const int null = open("/dev/null", O_WRONLY);
    if (null >= 0) dup2(null, STDERR_FILENO);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(binary.c_str(), argv.data());
    _exit(127);
  }
  close(out[1]);
  std::string line;
  char c = 0;
  while (read(out[0], &c, 1) == 1 && c != '\n') line += c;
  close(out[0]);
  const size_t colon = line.rfind(':');
  if (colon != std::string::npos) server.port = std::atoi(line.c_str() + colon + 1);
  return server;
}

inline void StopServer(const Server& server) {
  if (server.pid > 0) {
    kill(server.pid, SIGTERM);
    int ignored = 0;
    waitpid(server.pid, &ignored, 0);
  }
  if (server.folder.empty()) return;
  const std::string rm = "rm -rf '" + server.folder + "'";
  if (std::system(rm.c_str()) != 0) std::puts("(the bench's folder was left behind)");
}

// Resident memory of a process, in KiB.
inline long RssKb(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string key;
  while (in >> key) {
    long value = 0;
    if (key == "VmRSS:" && in >> value) return value;
  }
  return 0;
}

inline std::vector<pid_t> Children(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
  std::vector<pid_t> pids;
  for (pid_t p = 0; in >> p;) pids.push_back(p);
  return pids;
}

// CPU seconds of the server and of its rooms' games.
inline double CpuSecondsOf(pid_t pid) { return static_cast<double>(CpuTicks(pid)) / sysconf(_SC_CLK_TCK); }
inline double CpuSecondsOfRooms(pid_t pid) {
  long long ticks = 0;
  for (const pid_t p : Children(pid)) ticks += std::max(0LL, CpuTicks(p));
  return static_cast<double>(ticks) / static_cast<double>(sysconf(_SC_CLK_TCK));
}
inline double CpuSecondsOfTree(pid_t pid) { return CpuSecondsOf(pid) + CpuSecondsOfRooms(pid); }

inline double Percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size())))];
}

// The machine is shared: every figure is printed with the load it was taken under.
inline std::string LoadAverage() {
  std::ifstream in("/proc/loadavg");
  double one = 0, five = 0;
  in >> one >> five;
  char text[64];
  std::snprintf(text, sizeof text, "load average %.2f, %.2f on %ld cores", one, five, sysconf(_SC_NPROCESSORS_ONLN));
  return text;
}

}  // namespace bench
