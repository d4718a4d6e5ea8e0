// Figures of the room server on loopback: the time from a seat's key to
// every screen of its room having the picture it made, with 7 seats and 30
// spectators (goal: 2 ms at the 99th percentile on an idle server, 20 ms
// with other rooms busy), the server's CPU at idle, and its memory per room
// and per viewer. The real server, clients written with Beast, one thread.
//
//   room_figures [--busy ROOMS] [--keys N]
//
// Exit 0 when the figures were measured and meet their goals, 1 when one
// misses, 2 when something could not be measured.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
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
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "cpu_ticks.h"

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

struct Screen {
  explicit Screen(asio::io_context& io) : ws(io) {}
  websocket::stream<beast::tcp_stream> ws;
  beast::flat_buffer buffer;
  std::string texts;  // every text message, for the welcome and the prompts
  Clock::time_point lastBytes{};
  uint64_t frames = 0;
  bool open = false;
};

void ReadOn(const std::shared_ptr<Screen>& s) {
  s->ws.async_read(s->buffer, [s](beast::error_code error, size_t) {
    if (error) {
      s->open = false;
      return;
    }
    if (s->ws.got_text()) {
      s->texts += beast::buffers_to_string(s->buffer.data());
    } else {
      s->lastBytes = Clock::now();
      ++s->frames;
    }
    s->buffer.consume(s->buffer.size());
    ReadOn(s);
  });
}

std::string Field(const std::string& json, const std::string& key) {
  const size_t at = json.find("\"" + key + "\":\"");
  if (at == std::string::npos) return {};
  const size_t from = at + key.size() + 4;
  return json.substr(from, json.find('"', from) - from);
}

std::shared_ptr<Screen> Connect(asio::io_context& io, int port, const std::string& target) {
  auto s = std::make_shared<Screen>(io);
  beast::get_lowest_layer(s->ws).connect(
      asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), static_cast<uint16_t>(port)));
  beast::get_lowest_layer(s->ws).socket().set_option(asio::ip::tcp::no_delay(true));
  s->ws.handshake("127.0.0.1:" + std::to_string(port), target);
  s->ws.text(true);
  s->ws.write(asio::buffer(
      std::string("{\"t\":\"hello\",\"term\":\"xterm-256color\",\"cols\":80,\"rows\":25,\"colorterm\":\"truecolor\","
                  "\"lang\":\"C.UTF-8\"}")));
  s->ws.binary(true);
  s->open = true;
  ReadOn(s);
  return s;
}

void Send(Screen& s, const std::string& bytes) {
  beast::error_code ignored;
  s.ws.write(asio::buffer(bytes), ignored);
}

// Runs the clients until the condition holds or the time is up.
bool RunUntil(asio::io_context& io, const std::function<bool()>& done, std::chrono::milliseconds within) {
  const auto end = Clock::now() + within;
  while (!done()) {
    if (Clock::now() >= end) return false;
    io.run_for(1ms);
    io.restart();
  }
  return true;
}

struct Server {
  pid_t pid = -1;
  int port = 0;
  std::string folder;
};

Server StartServer(const std::string& binary) {
  Server server;
  char folder[] = "/tmp/dicedare-room-bench-XXXXXX";
  if (mkdtemp(folder) == nullptr) return server;
  server.folder = folder;
  int out[2];
  if (pipe(out) != 0) return server;
  server.pid = fork();
  if (server.pid == 0) {
    dup2(out[1], STDOUT_FILENO);
    close(out[0]);
    const std::string state = server.folder + "/state";
    execl(binary.c_str(), binary.c_str(), "serve", "--web", "127.0.0.1:0", "--ssh", "off", "--state", state.c_str(),
          "--page", server.folder.c_str(), "--per-address", "100000", "--connections", "100000", "--rooms", "100000",
          "--keys", "100000", static_cast<char*>(nullptr));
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

// Resident memory of a process and of its children, in KiB.
long RssKb(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string key;
  while (in >> key) {
    long value = 0;
    if (key == "VmRSS:" && in >> value) return value;
  }
  return 0;
}

std::vector<pid_t> Children(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
  std::vector<pid_t> pids;
  for (pid_t p = 0; in >> p;) pids.push_back(p);
  return pids;
}

// CPU seconds of the server and its rooms' games.
double CpuSecondsOfTree(pid_t pid) {
  long long ticks = CpuTicks(pid);
  for (const pid_t p : Children(pid)) ticks += std::max(0LL, CpuTicks(p));
  return static_cast<double>(ticks) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

double Percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size())))];
}

}  // namespace

int main(int argc, char** argv) {
  int busy = 0;
  int keys = 300;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::string(argv[i]) == "--busy") busy = std::atoi(argv[i + 1]);
    if (std::string(argv[i]) == "--keys") keys = std::atoi(argv[i + 1]);
  }
  const Server server = StartServer(DICEDARE_BINARY);
  if (server.port == 0) {
    std::puts("the server did not start");
    return 2;
  }
  asio::io_context io;
  int status = 0;
  try {
    // Busy rooms: each a demo game with one screen reading it.
    std::vector<std::shared_ptr<Screen>> others;
    for (int r = 0; r < busy; ++r) {
      others.push_back(Connect(io, server.port, "/ws/new"));
      RunUntil(
          io, [&] { return others.back()->texts.find("welcome") != std::string::npos; }, 10s);
      Send(*others.back(), "\r");
      Send(*others.back(), "D");
    }
    const long idleServer = RssKb(server.pid);
    // The measured room: its host, six more screens that take seats, thirty that watch.
    std::vector<std::shared_ptr<Screen>> room;
    room.push_back(Connect(io, server.port, "/ws/new"));
    if (!RunUntil(
            io, [&] { return room[0]->texts.find("welcome") != std::string::npos; }, 10s))
      throw 2;
    const std::string code = Field(room[0]->texts, "room");
    for (int i = 1; i < 37; ++i) room.push_back(Connect(io, server.port, "/ws/" + code));
    RunUntil(
        io, [&] { return std::all_of(room.begin(), room.end(), [](auto& s) { return s->frames > 0; }); }, 20s);
    // On to the names, whose typing every screen sees at once.
    const bool names = RunUntil(
        io,
        [&] {
          if (room[0]->texts.find("\"typing\":true") != std::string::npos) return true;
          Send(*room[0], "\r");
          io.run_for(300ms);
          io.restart();
          return false;
        },
        30s);
    if (!names) throw 2;
    RunUntil(
        io, [] { return false; }, 300ms);
    std::vector<double> latencies;
    for (int k = 0; k < keys; ++k) {
      const Clock::time_point sent = Clock::now();
      Send(*room[0], k % 2 == 0 ? "a" : "\x7f");  // a letter, then Backspace
      const bool all = RunUntil(
          io, [&] { return std::all_of(room.begin(), room.end(), [&](auto& s) { return s->lastBytes >= sent; }); }, 5s);
      if (!all) throw 2;
      Clock::time_point last = sent;
      for (auto& s : room) last = std::max(last, s->lastBytes);
      latencies.push_back(std::chrono::duration<double, std::milli>(last - sent).count());
      RunUntil(
          io, [] { return false; }, 2ms);
    }
    const double goal = busy > 0 ? 20.0 : 2.0;
    const double p99 = Percentile(latencies, 0.99);
    std::printf("key to picture on all 37 screens (7 seats, 30 spectators), %d other busy rooms, %d keys:\n", busy,
                keys);
    std::printf("  median %.2f ms, p99 %.2f ms, max %.2f ms (goal: p99 under %.0f ms)%s\n", Percentile(latencies, 0.5),
                p99, latencies.empty() ? 0 : *std::max_element(latencies.begin(), latencies.end()), goal,
                p99 < goal ? "" : "  misses the goal");
    if (p99 >= goal) status = 1;
    // Memory: the server's own, and its room processes'.
    long rooms = 0;
    const std::vector<pid_t> games = Children(server.pid);
    for (const pid_t p : games) rooms += RssKb(p);
    const long serverKb = RssKb(server.pid);
    std::printf("  server process %ld KiB with %zu rooms and %zu screens (%ld KiB before the measured room)\n",
                serverKb, games.size(), room.size() + others.size(), idleServer);
    if (!games.empty())
      std::printf("  a room's game process: %ld KiB on average\n", rooms / static_cast<long>(games.size()));
    // Idle: the screens stay connected at a prompt, nobody types.
    if (busy == 0) {
      const double before = CpuSecondsOfTree(server.pid);
      const Clock::time_point from = Clock::now();
      RunUntil(
          io, [] { return false; }, 5s);
      const double cpu =
          (CpuSecondsOfTree(server.pid) - before) / std::chrono::duration<double>(Clock::now() - from).count() * 100;
      std::printf("  idle at the names prompt with 37 screens: %.2f %% of one core (server and room)\n", cpu);
    }
  } catch (...) {
    std::puts("could not be measured: the room did not answer in time");
    status = 2;
  }
  kill(server.pid, SIGTERM);
  int ignored = 0;
  waitpid(server.pid, &ignored, 0);
  std::string rm = "rm -rf '" + server.folder + "'";
  if (std::system(rm.c_str()) != 0) std::puts("(the bench's folder was left behind)");
  return status;
}
