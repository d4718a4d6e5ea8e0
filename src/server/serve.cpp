#include "server/serve.h"

#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <boost/asio/signal_set.hpp>
#include <boost/asio/steady_timer.hpp>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <thread>

#include "platform/safe_text.h"
#include "server/codes.h"
#include "server/hall.h"
#include "server/page_files.h"
#include "server/room_host.h"
#include "server/room_process.h"
#include "server/serve_options.h"
#include "server/ssh_door.h"
#include "server/web_door.h"

namespace dd::server {

namespace asio = boost::asio;

namespace {

constexpr int kUsageError = 2;
constexpr int kCannotRun = 1;

#ifndef DICEDARE_PAGE_DIR
#define DICEDARE_PAGE_DIR "build-web"
#endif

void Say(const std::string& line) { std::fprintf(stderr, "dicedare serve: %s\n", SafeText(line).c_str()); }

// The state folder is the server's own: made when missing, readable by this
// user only.
bool MakeStateDir(const std::string& dir) {
  if (mkdir(dir.c_str(), 0700) == 0) return true;
  struct stat st {};
  if (errno == EEXIST && stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return true;
  Say("cannot make the state folder " + dir + ": " + std::strerror(errno));
  return false;
}

// The ssh door reaches the web door over loopback, whatever address the web
// door listens on.
SshDoorOptions SshDoorOptionsFor(const ServeOptions& options, const Address& web, const std::string& secret) {
  SshDoorOptions door;
  door.host = options.ssh.host;
  door.port = options.ssh.port;
  door.stateDir = options.stateDir;
  const bool v6 = web.host.find(':') != std::string::npos;
  const bool anywhere = web.host == "0.0.0.0" || web.host == "::";
  door.webHost = anywhere ? (v6 ? "::1" : "127.0.0.1") : web.host;
  door.webPort = web.port;
  door.secret = secret;
  door.maxPerAddress = options.limits.perAddress;
  door.maxSessions = options.limits.connections;
  return door;
}

// Stops the server once every room's game has ended.
void WaitForRooms(asio::io_context& io, RoomHall& hall, const std::shared_ptr<asio::steady_timer>& deadline) {
  if (hall.RoomCount() == 0 && !RoomProcessesLeft()) {
    io.stop();
    return;
  }
  auto poll = std::make_shared<asio::steady_timer>(io, std::chrono::milliseconds(20));
  poll->async_wait(
      [&io, &hall, deadline, poll](const boost::system::error_code&) { WaitForRooms(io, hall, deadline); });
}

}  // namespace

int RunServe(const std::vector<std::string>& args) {
  if (!args.empty() && args.front() == "--room") return RunRoom(args);
  ServeOptions options;
  std::string why;
  if (!ParseServeOptions(args, options, why)) {
    Say(why);
    std::fputs(kServeUsage, stderr);
    return kUsageError;
  }
  if (options.help) {
    std::fputs(kServeUsage, stdout);
    return 0;
  }
  if (!MakeStateDir(options.stateDir)) return kCannotRun;
  // The rooms' games find it wherever they are started from.
  char real[PATH_MAX];
  if (realpath(options.stateDir.c_str(), real) != nullptr) options.stateDir = real;
  if (options.scores.empty()) options.scores = options.stateDir + "/DCDARE.SCR";
  if (options.pageDir.empty()) options.pageDir = DICEDARE_PAGE_DIR;
  PageFiles page;
  if (!LoadPageFiles(options.pageDir, page, why)) Say(why + "; the page is not served, the rooms are");

  // A room's game that died says so through its socket; nothing else of
  // the server needs SIGPIPE.
  signal(SIGPIPE, SIG_IGN);
  asio::io_context io(1);
  // The secret the server's own doors show to be trusted with their client's address.
  const std::string secret = RandomCode(kTokenLength);
  RoomHall hall(io, options, secret);
  WebDoor web(io, options, page, hall);
  if (!web.Open(why)) {
    Say(why);
    return kCannotRun;
  }
  // The chosen port on the first line, for scripts that ask for port 0.
  std::printf("dicedare serve: web door http://%s/\n", Authority(web.Bound()).c_str());
  std::unique_ptr<SshDoor> ssh;
  if (options.sshOn) {
    ssh = std::make_unique<SshDoor>(SshDoorOptionsFor(options, web.Bound(), secret));
    if (!ssh->Open(why)) {
      Say(why);
      return kCannotRun;
    }
    std::printf("dicedare serve: ssh door ssh -p %u %s\n", static_cast<unsigned>(ssh->Port()),
                options.ssh.host.c_str());
  }
  std::fflush(stdout);
  // The ssh door runs on its own thread and comes in through the web door.
  std::thread sshThread;
  if (ssh) sshThread = std::thread([&ssh] { ssh->Run(); });

  asio::signal_set children(io, SIGCHLD);
  std::function<void()> reap = [&] {
    children.async_wait([&](const boost::system::error_code& error, int) {
      if (error) return;
      ReapRooms();
      reap();
    });
  };
  reap();
  asio::signal_set stop(io, SIGINT, SIGTERM);
  stop.async_wait([&](const boost::system::error_code&, int) {
    if (ssh) ssh->Stop();
    web.Close();
    hall.EndAll();
    // The games save what is due; the server waits for them a little.
    auto deadline = std::make_shared<asio::steady_timer>(io, std::chrono::seconds(6));
    deadline->async_wait([&io, deadline](const boost::system::error_code&) { io.stop(); });
    WaitForRooms(io, hall, deadline);
  });
  io.run();
  if (sshThread.joinable()) {
    ssh->Stop();
    sshThread.join();
  }
  return 0;
}

}  // namespace dd::server
