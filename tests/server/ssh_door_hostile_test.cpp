// The ssh door against clients that ask for what it does not give or behave
// badly: commands, subsystems, forwarding, no terminal, a client that never
// reads, silent and garbage connections, and more sessions than it takes.
// Each is refused or closed alone; the door serves on.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "server/ssh_door_fixture.h"

namespace dd::test {
namespace {

using namespace std::chrono_literals;

// A plain TCP connection to 127.0.0.1:port, or -1.
int Connect(uint16_t port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// Whether the other end closed within the time (bytes it sent are skipped).
bool ClosedWithin(int fd, std::chrono::milliseconds time) {
  auto until = std::chrono::steady_clock::now() + time;
  char buffer[4096];
  while (std::chrono::steady_clock::now() < until) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 50) <= 0) continue;
    ssize_t n = recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) return true;
  }
  return false;
}

TEST_F(SshDoorTest, RefusesCommandsSubsystemsAndForwarding) {
  StartDoor();
  struct Case {
    const char* name;
    std::string extra, command, says;
  };
  const Case cases[] = {
      {"a command", "", "echo hello", "exec request failed"},
      {"sftp", "-s", "sftp", "subsystem request failed"},
      {"remote forwarding", "-N -o ExitOnForwardFailure=yes -R 0:127.0.0.1:9", "", "remote port forwarding failed"},
      {"X11 forwarding", "-o ForwardX11=yes -o ForwardX11Trusted=yes -o LogLevel=INFO", "",
       "X11 forwarding request failed"},
  };
  for (const Case& c : cases) {
    auto run =
        e2e::RunProgram({"sh", "-c", "DISPLAY=:77 exec timeout 20 " + Ssh("abcd1234abcd1", c.extra) + " " + c.command});
    EXPECT_NE(run.status, 0) << c.name;
    EXPECT_NE(run.err.find(c.says), std::string::npos) << c.name << ": " << run.err;
    EXPECT_EQ(run.out.find("hello"), std::string::npos) << c.name;
  }
  // Without a terminal the shell was all the X11 case got: no room for it.
  EXPECT_TRUE(web_->Visits().empty());
}

TEST_F(SshDoorTest, RefusesLocalForwardingAndClosesASessionThatNeverAsksForARoom) {
  auto options = DefaultOptions();
  options.session.login = 2s;
  StartDoor(options);
  int probe = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in any{};
  any.sin_family = AF_INET;
  any.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof any;
  ASSERT_EQ(bind(probe, reinterpret_cast<sockaddr*>(&any), sizeof any), 0);
  getsockname(probe, reinterpret_cast<sockaddr*>(&any), &length);
  const uint16_t local = ntohs(any.sin_port);
  close(probe);
  auto tmux =
      std::make_unique<e2e::TmuxSession>(Ssh("abcd1234abcd1", "-N -o LogLevel=INFO -L " + std::to_string(local) +
                                                                  ":127.0.0.1:" + std::to_string(web_->Port())) +
                                         "; echo SSH-EXIT=$?; sleep 60");
  ASSERT_TRUE(tmux->Started());
  int fd = -1;
  for (int i = 0; i < 100 && fd < 0; ++i) {
    fd = Connect(local);
    if (fd < 0) std::this_thread::sleep_for(20ms);
  }
  ASSERT_GE(fd, 0) << "ssh never listened for its forward";
  const char request[] = "GET / HTTP/1.0\r\n\r\n";
  EXPECT_EQ(send(fd, request, sizeof request - 1, MSG_NOSIGNAL), static_cast<ssize_t>(sizeof request - 1));
  EXPECT_TRUE(ClosedWithin(fd, 5s)) << "the forward was not refused";
  close(fd);
  EXPECT_PANE(*tmux, "administratively prohibited");
  // The door's login time ends a connection that never chose a room.
  EXPECT_PANE(*tmux, "SSH-EXIT=");
  EXPECT_TRUE(web_->Visits().empty()) << "nothing reached the web door";
}

TEST_F(SshDoorTest, AClientWithoutATerminalIsToldHowToConnect) {
  StartDoor();
  auto run = SshRun("abcd1234abcd1", "-T");
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.out.find("Dicedare needs a terminal: connect with ssh -t."), std::string::npos) << run.out;
  EXPECT_TRUE(web_->Visits().empty());
}

TEST_F(SshDoorTest, AClientThatNeverReadsIsDroppedAloneWithItsQueueBounded) {
  auto options = DefaultOptions();
  options.session.stall = 2s;
  StartDoor(options);
  auto stuck = SshInTmux("r4242r4242r42");
  EXPECT_PANE(*stuck, "ROOM r4242r4242r42");
  auto reader = SshInTmux("r4242r4242r42");
  EXPECT_PANE(*reader, "ROOM r4242r4242r42");
  auto clients = e2e::ChildrenNamed(stuck->PanePid(), "ssh");
  ASSERT_EQ(clients.size(), 1u);
  ASSERT_EQ(kill(clients[0], SIGSTOP), 0);

  const size_t flood = 64u << 20;
  web_->Flood(0, flood, 16 * 1024);
  // The other screen of the room is served as before, while the flood waits.
  std::this_thread::sleep_for(500ms);
  web_->Send(1, "still-here\r\n");
  EXPECT_PANE(*reader, "still-here");
  EXPECT_TRUE(web_->WaitFor([](const auto& v) { return !v[0].open; }, 20s)) << "the stuck client was never dropped";
  auto visits = web_->Visits();
  EXPECT_LT(visits[0].sent, flood) << "the room's frames waited in its own queue";
  EXPECT_TRUE(visits[1].open);
  auto counts = door_->Counts();
  EXPECT_LE(counts.mostQueued, options.session.queuedOutput + 64 * 1024);
  EXPECT_GT(counts.mostQueued, 0u);
  kill(clients[0], SIGKILL);
  web_->Send(1, "and-on\r\n");
  EXPECT_PANE(*reader, "and-on");
}

TEST_F(SshDoorTest, SilentAndGarbageConnectionsAreBoundedAndClosed) {
  auto options = DefaultOptions();
  options.maxPerAddress = 4;
  options.session.login = 1s;
  StartDoor(options);
  std::vector<int> silent;
  for (int i = 0; i < 10; ++i) silent.push_back(Connect(port_));
  int garbage = Connect(port_);
  std::string junk(5000, '\x07');
  send(garbage, junk.data(), junk.size(), MSG_NOSIGNAL);
  // Those beyond the address's share are closed at once.
  int closedAtOnce = 0;
  for (int fd : silent) closedAtOnce += ClosedWithin(fd, 300ms) ? 1 : 0;
  EXPECT_GE(closedAtOnce, 6);
  EXPECT_LE(door_->Counts().open, 4);
  EXPECT_GE(door_->Counts().turnedAway, 6);
  // The others, and the garbage, within the login time.
  for (int fd : silent) EXPECT_TRUE(ClosedWithin(fd, 4s));
  EXPECT_TRUE(ClosedWithin(garbage, 4s));
  for (int fd : silent) close(fd);
  close(garbage);
  EXPECT_TRUE(web_->WaitFor([this](const auto&) { return door_->Counts().open == 0; }, 5s));
  // And the door still lets a player in.
  auto tmux = SshInTmux("abcd1234abcd1");
  EXPECT_PANE(*tmux, "ROOM abcd1234abcd1");
}

TEST_F(SshDoorTest, ManySessionsAtOnceUpToTheLimit) {
  auto options = DefaultOptions();
  options.maxSessions = 12;
  options.maxPerAddress = 100;
  StartDoor(options);
  constexpr int kClients = 16;
  std::vector<std::thread> clients;
  std::vector<e2e::RunResult> results(kClients);
  // The clients name their terminal: the door gives no terminal to a client
  // that names none, and a runner (CI) may have no TERM for them to pass on.
  for (int i = 0; i < kClients; ++i) {
    clients.emplace_back([this, i, &results] {
      results[i] =
          e2e::RunProgram({"sh", "-c", "sleep 6 | TERM=xterm-256color timeout 20 " + Ssh("r4242r4242r42", "-tt")});
    });
  }
  EXPECT_TRUE(web_->WaitFor([](const auto& v) { return v.size() >= 12; }, 15s)) << web_->Visits().size();
  EXPECT_LE(door_->Counts().open, 12);
  for (auto& client : clients) client.join();
  int joined = 0;
  for (const auto& result : results) joined += result.out.find("ROOM r4242r4242r42") != std::string::npos ? 1 : 0;
  EXPECT_EQ(joined, static_cast<int>(web_->Visits().size()));
  EXPECT_GE(joined, 12) << "the first client's exit " << results[0].status << ", out:\n"
                        << results[0].out << "\nerr:\n"
                        << results[0].err;
  EXPECT_EQ(door_->Counts().accepted + door_->Counts().turnedAway, kClients);
  EXPECT_TRUE(web_->WaitFor([](const auto& v) {
    return std::none_of(v.begin(), v.end(), [](const FakeVisit& visit) { return visit.open; });
  })) << "every session's WebSocket closed when its client went";
}

TEST_F(SshDoorTest, AQuietPlayerIsClosedAfterTheIdleTime) {
  auto options = DefaultOptions();
  options.session.idle = 1s;
  StartDoor(options);
  auto tmux = SshInTmux("q1q1q1q1q1q1q");
  EXPECT_PANE(*tmux, "Closed after a long time without a key.");
  EXPECT_PANE(*tmux, "SSH-EXIT=0");
}

}  // namespace
}  // namespace dd::test
