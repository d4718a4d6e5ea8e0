// Figures of the ssh door on loopback, with a stand-in web door that echoes
// keys (tests/server/fake_web_door.h): how long a key takes from an ssh
// client through the door to the room and its answer back, against the
// same trip on a WebSocket alone; the memory and CPU of sessions held open
// by OpenSSH's client; and the CPU of a door with nobody at it.
#include <libssh/libssh.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "cpu_ticks.h"
#include "server/fake_web_door.h"
#include "server/ssh_door.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;
constexpr int kKeys = 2000;
constexpr int kHeldSessions = 100;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Takes its own copy of the times, so sorting leaves the caller's order alone. The list must not
// be empty. With 2000 times the sorted indexes are 1000 for the median and 1980 for p99.
void PrintSpread(const char* what, std::vector<double> ms) {
  std::sort(ms.begin(), ms.end());
  std::printf("%s, %zu keys: median %.3f ms, p99 %.3f ms, max %.3f ms\n", what, ms.size(), ms[ms.size() / 2],
              ms[ms.size() * 99 / 100], ms.back());
}

long RssKiB() {
  std::ifstream in("/proc/self/status");
  for (std::string line; std::getline(in, line);)
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
  return -1;
}

// Reads the channel until text has come; false after five seconds.
bool ReadUntil(ssh_channel channel, std::string& seen, const std::string& text) {
  char buffer[4096];
  auto until = Clock::now() + 5s;
  while (seen.find(text) == std::string::npos) {
    if (Clock::now() > until) return false;
    // Waits at most a second at a time, so the deadline above is looked at again even when nothing
    // comes. A read that times out gives 0, appends nothing and loops.
    int n = ssh_channel_read_timeout(channel, buffer, sizeof buffer, 0, 1000);
    if (n < 0) return false;
    seen.append(buffer, static_cast<size_t>(n));
  }
  // Drops everything up to the end of the match but keeps what came after it for the next call. An
  // answer already counted can therefore not satisfy a later wait for the same letter.
  seen.erase(0, seen.find(text) + text.size());
  return true;
}

// Keys typed in an ssh session (libssh's client, a terminal asked for),
// each timed until the room's answer is back.
bool TimeKeysThroughTheDoor(uint16_t port, std::vector<double>& ms) {
  ssh_session client = ssh_new();
  unsigned int p = port;
  // Keeps libssh from reading the ssh configuration files of the user and the system, which could
  // change the connection being timed.
  bool noConfig = false;
  ssh_options_set(client, SSH_OPTIONS_HOST, "127.0.0.1");
  ssh_options_set(client, SSH_OPTIONS_PORT, &p);
  ssh_options_set(client, SSH_OPTIONS_USER, "room42");
  ssh_options_set(client, SSH_OPTIONS_PROCESS_CONFIG, &noConfig);
  // Each step runs only if those before it succeeded; after a failure the channel stays null or
  // the key loop is skipped, and control still reaches the clean-up at the end.
  bool ok = ssh_connect(client) == SSH_OK && ssh_userauth_none(client, nullptr) == SSH_AUTH_SUCCESS;
  ssh_channel channel = ok ? ssh_channel_new(client) : nullptr;
  ok = ok && ssh_channel_open_session(channel) == SSH_OK &&
       ssh_channel_request_pty_size(channel, "xterm-256color", 80, 25) == SSH_OK &&
       ssh_channel_request_shell(channel) == SSH_OK;
  std::string seen;
  ok = ok && ReadUntil(channel, seen, "ROOM room42");
  for (int i = 0; ok && i < kKeys; ++i) {
    char key = static_cast<char>('a' + i % 26);
    auto start = Clock::now();
    // The next key goes out only after this one's answer is back, so one key is under way at a
    // time and the figure is a round trip, not throughput.
    ok = ssh_channel_write(channel, &key, 1) == 1 && ReadUntil(channel, seen, std::string("typed:") + key + "\r\n");
    ms.push_back(Ms(Clock::now() - start));
  }
  if (channel != nullptr) ssh_channel_free(channel);
  ssh_disconnect(client);
  ssh_free(client);
  return ok;
}

// The same trip on a WebSocket straight to the stand-in web door.
bool TimeKeysOnAWebSocket(uint16_t port, std::vector<double>& ms) {
  namespace beast = boost::beast;
  boost::asio::io_context io;
  beast::websocket::stream<boost::asio::ip::tcp::socket> ws(io);
  beast::error_code ec;
  ws.next_layer().connect({boost::asio::ip::make_address("127.0.0.1"), port}, ec);
  if (!ec) ws.handshake("127.0.0.1", "/ws/room42", ec);
  if (ec) return false;
  ws.text(true);
  ws.write(boost::asio::buffer(std::string(R"({"t":"hello","term":"xterm","cols":80,"rows":25})")), ec);
  beast::flat_buffer buffer;
  // Joins messages until the text appears, so an answer split over several is still found. Each
  // call starts with nothing seen, and a failed read or write ends the wait through the shared ec.
  auto readUntil = [&](const std::string& text) {
    std::string seen;
    while (!ec && seen.find(text) == std::string::npos) {
      ws.read(buffer, ec);
      seen += beast::buffers_to_string(buffer.data());
      buffer.consume(buffer.size());
    }
    return !ec;
  };
  bool ok = readUntil("ROOM room42");
  // The hello went as a text message; the keys go as binary ones, and the stream keeps this mode
  // for every later write.
  ws.binary(true);
  for (int i = 0; ok && i < kKeys; ++i) {
    char key = static_cast<char>('a' + i % 26);
    auto start = Clock::now();
    ws.write(boost::asio::buffer(&key, 1), ec);
    ok = !ec && readUntil(std::string("typed:") + key + "\r\n");
    ms.push_back(Ms(Clock::now() - start));
  }
  ws.close(beast::websocket::close_code::normal, ec);
  return ok;
}

// Blocks the caller for the whole span. At 100 ticks a second, 3 ticks used over 3 s give 100 * 3
// / 300 = 1 %.
double CpuPercentOver(std::chrono::seconds span) {
  long long before = CpuTicks(getpid());
  std::this_thread::sleep_for(span);
  long long used = CpuTicks(getpid()) - before;
  return 100.0 * static_cast<double>(used) / static_cast<double>(sysconf(_SC_CLK_TCK) * span.count());
}

// OpenSSH clients that join the room and sit there; their pids.
std::vector<pid_t> HoldSessions(uint16_t port, const std::string& knownHosts) {
  std::vector<pid_t> pids;
  for (int i = 0; i < kHeldSessions; ++i) {
    // The sleep keeps ssh's input open without typing anything, for 40 seconds at most, so the
    // measurements must be done by then. As that input is a pipe, -tt is needed to get a terminal
    // all the same.
    std::string command =
        "sleep 40 | TERM=xterm-256color exec ssh -F /dev/null -tt -o StrictHostKeyChecking=no -o UserKnownHostsFile=" +
        knownHosts + " -o LogLevel=QUIET -p " + std::to_string(port) + " room42@127.0.0.1 >/dev/null";
    pid_t pid = fork();
    if (pid == 0) {
      // Makes the child leader of its own process group, so that one signal to the negative pid
      // reaches the shell, sleep and ssh together.
      setpgid(0, 0);
      execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    pids.push_back(pid);
  }
  return pids;
}

}  // namespace

int main() {
  char folder[] = "/tmp/ssh-door-figures-XXXXXX";
  if (mkdtemp(folder) == nullptr) return 1;
  const std::string dir = folder;
  dd::test::FakeWebDoor web({"room42"});
  dd::server::SshDoorOptions options;
  // Port 0 lets the system choose a free one; the clients get the real number from door.Port()
  // after Open.
  options.port = 0;
  options.stateDir = dir + "/state";
  options.webPort = web.Port();
  options.maxPerAddress = kHeldSessions + 10;
  dd::server::SshDoor door(options);
  std::string why;
  if (!door.Open(why)) {
    std::fprintf(stderr, "ssh_door_figures: %s\n", why.c_str());
    return 1;
  }
  // From here on each way out must call Stop and then join, since destroying a thread that is
  // still joinable ends the program.
  std::thread running([&door] { door.Run(); });

  std::printf("door with no session, CPU over 3 s: %.2f %%\n", CpuPercentOver(3s));
  std::vector<double> throughDoor, alone;
  if (!TimeKeysThroughTheDoor(door.Port(), throughDoor) || !TimeKeysOnAWebSocket(web.Port(), alone)) {
    std::fprintf(stderr, "ssh_door_figures: a key got no answer\n");
    door.Stop();
    running.join();
    return 1;
  }
  PrintSpread("key to answer through the ssh door (libssh client, loopback)", throughDoor);
  PrintSpread("key to answer on a WebSocket alone (the same stand-in room)", alone);

  // Taken after the timing runs, so that memory they left in use is not charged to the held
  // sessions.
  const long before = RssKiB();
  auto pids = HoldSessions(door.Port(), dir + "/known_hosts");
  // The two timing clients joined the room earlier and count too: 100 + 2 = 102.
  bool all = web.WaitFor([](const auto& v) { return v.size() >= kHeldSessions + 2; }, 30s);
  std::this_thread::sleep_for(1s);
  const long held = RssKiB();
  std::printf("%d OpenSSH sessions in the room%s: RSS of door and stand-in %+ld KiB, %.1f KiB a session\n",
              kHeldSessions, all ? "" : " (not all joined)", held - before,
              static_cast<double>(held - before) / kHeldSessions);
  std::printf("%d sessions held, CPU over 5 s: %.2f %%\n", kHeldSessions, CpuPercentOver(5s));
  for (pid_t pid : pids) kill(-pid, SIGTERM);
  for (pid_t pid : pids) waitpid(pid, nullptr, 0);
  door.Stop();
  running.join();
  // Read once the door's thread has been joined, so the counts no longer change.
  std::printf("door's counts: %d accepted, %d turned away, most output held for one client %zu bytes\n",
              door.Counts().accepted, door.Counts().turnedAway, door.Counts().mostQueued);
  std::string clean = "rm -rf " + dir;
  return std::system(clean.c_str()) == 0 ? 0 : 1;
}
