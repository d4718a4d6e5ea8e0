// Rooms of the real server on loopback: opened and joined by WebSocket
// clients, each a game process of its own.
#include <signal.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <thread>

#include "server/room_support.h"

namespace dd::test {
namespace {

class Rooms : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(server.Running()) << server.Errors(); }
  ServerProcess server{MinimalPage(), {"--empty", "2"}};
};

TEST_F(Rooms, AVisitorOpensARoomAndAnotherJoinsItByItsCode) {
  WsClient host;
  const Welcome first = Enter(host, server.port(), "/ws/new");
  ASSERT_TRUE(first.ok);
  EXPECT_TRUE(first.host);
  EXPECT_EQ(first.room.size(), 13u);
  EXPECT_EQ(first.token.size(), 26u);
  EXPECT_EQ(first.link, "http://127.0.0.1:" + std::to_string(server.port()) + "/r/" + first.room);
  // The game runs: its title screen speaks, and its picture arrives.
  EXPECT_TRUE(host.WaitText("say"));
  EXPECT_TRUE(host.WaitOutput("Presents"));

  const HttpAnswer page = HttpGet(server.port(), "/r/" + first.room);
  EXPECT_EQ(page.status, 200);
  EXPECT_NE(page.body.find("<meta name=\"dicedare-rooms\" content=\"on\">"), std::string::npos);

  WsClient guest;
  const Welcome second = Enter(guest, server.port(), "/ws/" + first.room);
  ASSERT_TRUE(second.ok);
  EXPECT_FALSE(second.host);
  EXPECT_EQ(second.room, first.room);
  EXPECT_NE(second.token, first.token);
  // The whole picture at once: the screen of the moment, from a blank one.
  EXPECT_TRUE(guest.WaitOutput("\x1b[?1049h"));
  EXPECT_TRUE(guest.WaitOutput("\x1b[2J"));
  EXPECT_EQ(RoomProcesses(server.pid()).size(), 1u);
}

TEST_F(Rooms, EachRoomIsAProcessAndAKilledOneClosesOnlyItsOwnScreens) {
  WsClient a1, a2, b1;
  const Welcome a = Enter(a1, server.port(), "/ws/new");
  ASSERT_TRUE(a.ok);
  ASSERT_TRUE(Enter(a2, server.port(), "/ws/" + a.room).ok);
  const Welcome b = Enter(b1, server.port(), "/ws/new");
  ASSERT_TRUE(b.ok);
  ASSERT_NE(a.room, b.room);
  const std::vector<pid_t> rooms = RoomProcesses(server.pid());
  ASSERT_EQ(rooms.size(), 2u);

  ASSERT_EQ(kill(rooms.front(), SIGKILL), 0);
  for (WsClient* c : {&a1, &a2}) {
    const auto bye = c->WaitText("bye");
    ASSERT_TRUE(bye) << "no bye after the room's game was killed";
    EXPECT_NE(JsonField(*bye, "message").find("stopped unexpectedly"), std::string::npos) << *bye;
    // The terminal is given back before the line.
    EXPECT_NE(c->output().find("\x1b[?1049l"), std::string::npos);
    EXPECT_TRUE(c->WaitClosed());
  }
  EXPECT_EQ(HttpGet(server.port(), "/r/" + a.room).status, 404);
  // The other room plays on: a key reaches its game, which answers.
  const size_t before = b1.output().size();
  b1.SendBinary("\x1b");
  EXPECT_TRUE(b1.WaitOutput("\x1b[", 10s, before));
  EXPECT_FALSE(b1.closed());
  EXPECT_EQ(HttpGet(server.port(), "/r/" + b.room).status, 200);
}

TEST_F(Rooms, ARoomThatEveryScreenLeftEnds) {
  std::string code;
  {
    WsClient c;
    const Welcome w = Enter(c, server.port(), "/ws/new");
    ASSERT_TRUE(w.ok);
    code = w.room;
    c.Close();
  }
  EXPECT_EQ(HttpGet(server.port(), "/r/" + code).status, 200);
  const auto end = std::chrono::steady_clock::now() + 15s;
  while (HttpGet(server.port(), "/r/" + code).status == 200 && std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(100ms);
  }
  EXPECT_EQ(HttpGet(server.port(), "/r/" + code).status, 404);
  // The room leaves the table at once; its game is told to end and reaped when it has, which a slow exit (the
  // sanitizers' checks at exit) can delay past the room's leaving the table.
  const auto reaped = std::chrono::steady_clock::now() + 10s;
  while (!RoomProcesses(server.pid()).empty() && std::chrono::steady_clock::now() < reaped) {
    std::this_thread::sleep_for(50ms);
  }
  EXPECT_TRUE(RoomProcesses(server.pid()).empty());
}

TEST_F(Rooms, TheServerStopsItsRoomsWhenItStops) {
  WsClient c;
  ASSERT_TRUE(Enter(c, server.port(), "/ws/new").ok);
  ASSERT_EQ(RoomProcesses(server.pid()).size(), 1u);
  const pid_t room = RoomProcesses(server.pid()).front();
  EXPECT_EQ(server.Stop(), 0);
  EXPECT_TRUE(c.WaitClosed());
  EXPECT_NE(kill(room, 0), 0) << "the room's game outlived the server";
}

// The server's own ssh door comes in through its web door: OpenSSH's client
// in tmux opens a room, whose game draws on it.
TEST(ServeDoors, AnSshClientOpensARoomThroughTheWebDoor) {
  ServerProcess server(MinimalPage(), {"--ssh", "127.0.0.1:0"});
  ASSERT_TRUE(server.Running()) << server.Errors();
  ASSERT_GT(server.sshPort(), 0) << server.Errors();
  const std::string tmux = "tmux -L dicedare-serve-" + std::to_string(server.pid());
  const std::string ssh =
      "ssh -p " + std::to_string(server.sshPort()) +
      " -o StrictHostKeyChecking=no -o UserKnownHostsFile=/dev/null -o LogLevel=ERROR new@127.0.0.1";
  ASSERT_EQ(std::system((tmux + " new-session -d -x 90 -y 28 '" + ssh + "'").c_str()), 0);
  const auto pane = [&] {
    std::string text;
    if (FILE* p = popen((tmux + " capture-pane -p -t 0").c_str(), "r")) {
      char buf[4096];
      for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) text.append(buf, n);
      pclose(p);
    }
    return text;
  };
  std::string shown;
  const auto end = std::chrono::steady_clock::now() + 20s;
  while (shown.find("Presents") == std::string::npos && std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(200ms);
    shown = pane();
  }
  EXPECT_NE(shown.find("Presents"), std::string::npos) << shown;
  ASSERT_EQ(RoomProcesses(server.pid()).size(), 1u);
  EXPECT_EQ(std::system((tmux + " kill-server").c_str()), 0);
}

}  // namespace
}  // namespace dd::test
