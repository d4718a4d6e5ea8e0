// Clients that are wrong on purpose: each is closed or throttled on its
// own, and the room next to it plays on.
#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "server/room_support.h"

namespace dd::test {
namespace {

long RssKb(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string key;
  while (in >> key) {
    long value = 0;
    if (key == "VmRSS:" && in >> value) return value;
  }
  return -1;
}

class Hostile : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server.Running()) << server.Errors();
    room = Enter(host, server.port(), "/ws/new");
    ASSERT_TRUE(room.ok);
  }
  // The room's game still answers its host: Esc, then the picture changes.
  void ExpectRoomPlaysOn() {
    ASSERT_FALSE(host.closed());
    const size_t before = host.output().size();
    host.SendBinary("\x1b");
    EXPECT_TRUE(host.WaitOutput("\x1b[", 10s, before)) << "the room stopped answering";
  }
  ServerProcess server{MinimalPage(), {"--per-address", "6"}};
  WsClient host;
  Welcome room;
};

TEST_F(Hostile, WrongAndGuessedCodesFindNoRoom) {
  for (const std::string& code :
       std::vector<std::string>{"zzzzzzzzzzzzz", "../../../etc/passwd", std::string(3000, 'a'), "%00", "NEW"}) {
    WsClient c;
    ASSERT_TRUE(c.Connect(server.port(), "/ws/" + code)) << code;
    c.Hello();
    const auto bye = c.WaitText("bye");
    ASSERT_TRUE(bye) << code;
    EXPECT_NE(JsonField(*bye, "message").find("no room"), std::string::npos) << *bye;
    EXPECT_TRUE(c.WaitClosed());
    EXPECT_EQ(HttpGet(server.port(), "/r/" + code.substr(0, 100)).status, 404);
  }
  ExpectRoomPlaysOn();
}

TEST_F(Hostile, PagesFromOtherSitesAndFalseDoorsAreRefused) {
  const std::string self = "127.0.0.1:" + std::to_string(server.port());
  struct Case {
    WsClient::Headers headers;
    int status;
  };
  const Case cases[] = {
      {{{"Origin", "http://evil.example"}}, 403},
      {{{"Origin", "http://127.0.0.1:1"}}, 403},
      {{{"X-Dicedare-Door", "ssh"}}, 403},
      {{{"X-Dicedare-Door", "ssh"}, {"X-Dicedare-Secret", std::string(26, 'a')}}, 403},
      {{{"Origin", "http://" + self}}, 101},
  };
  for (const Case& c : cases) {
    WsClient client;
    const bool upgraded = client.Connect(server.port(), "/ws/" + room.room, c.headers);
    EXPECT_EQ(upgraded, c.status == 101) << c.headers.front().second;
    EXPECT_EQ(client.status(), c.status) << c.headers.front().second;
  }
  ExpectRoomPlaysOn();
}

TEST_F(Hostile, MalformedMessagesCloseTheirConnectionOnly) {
  const std::vector<std::pair<std::string, bool>> sends = {
      {"\x1b[A", false},                                     // keys before hello
      {"not json", true},                                    // text that is no JSON
      {"{\"t\":\"hello\",\"cols\":0,\"rows\":25}", true},    // a size of nothing
      {"{\"t\":\"hello\",\"cols\":80,\"rows\":1e9}", true},  //
      {"{\"t\":\"launch\"}", true},                          // no such message
      {"[1,2,3]", true},                                     //
  };
  for (const auto& [payload, text] : sends) {
    WsClient c;
    ASSERT_TRUE(c.Connect(server.port(), "/ws/" + room.room));
    text ? c.SendText(payload) : c.SendBinary(payload);
    EXPECT_TRUE(c.WaitText("bye")) << payload;
    EXPECT_TRUE(c.WaitClosed()) << payload;
  }
  // Hello twice, and a frame larger than the contract's 4 KiB.
  WsClient twice;
  ASSERT_TRUE(Enter(twice, server.port(), "/ws/" + room.room).ok);
  twice.Hello();
  EXPECT_TRUE(twice.WaitText("bye"));
  WsClient large;
  ASSERT_TRUE(Enter(large, server.port(), "/ws/" + room.room).ok);
  large.SendBinary(std::string(5000, 'x'));
  EXPECT_TRUE(large.WaitClosed());
  ExpectRoomPlaysOn();
}

TEST_F(Hostile, AFloodOfKeysIsThrottledAndTheServerStaysSmall) {
  const long before = RssKb(server.pid());
  WsClient flood;
  ASSERT_TRUE(Enter(flood, server.port(), "/ws/" + room.room).ok);
  // Ten thousand keys within a second, one frame each.
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < 10000; ++i) flood.SendBinary("x");
  EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
  ExpectRoomPlaysOn();
  // A screen that never reads what it is sent stays open beside them.
  WsClient deaf;
  ASSERT_TRUE(Enter(deaf, server.port(), "/ws/" + room.room).ok);
  std::this_thread::sleep_for(1s);
  ExpectRoomPlaysOn();
  EXPECT_LT(RssKb(server.pid()) - before, 32 * 1024) << "the server grew by more than 32 MB";
}

TEST_F(Hostile, OneAddressGetsItsShareOfConnections) {
  std::vector<std::unique_ptr<WsClient>> clients;
  int refused = 0;
  for (int i = 0; i < 8; ++i) {
    auto c = std::make_unique<WsClient>();
    if (c->Connect(server.port(), "/ws/" + room.room)) {
      clients.push_back(std::move(c));
    } else {
      ++refused;
      EXPECT_EQ(c->status(), 503);
    }
  }
  // Six allowed, the host among them.
  EXPECT_EQ(clients.size(), 5u);
  EXPECT_EQ(refused, 3);
  clients.clear();
  std::this_thread::sleep_for(200ms);
  WsClient again;
  EXPECT_TRUE(again.Connect(server.port(), "/ws/" + room.room));
  ExpectRoomPlaysOn();
}

}  // namespace
}  // namespace dd::test

namespace dd::test {
namespace {

// Behind a proxy on loopback, each visitor's address (X-Real-IP) has its
// own share; without --behind-proxy the header is a client's word and counts
// for nothing.
TEST(Proxy, VisitorsBehindTheProxyAreCountedByTheirOwnAddress) {
  for (const bool behind : {true, false}) {
    std::vector<std::string> args = {"--per-address", "2"};
    if (behind) args.push_back("--behind-proxy");
    ServerProcess server(MinimalPage(), args);
    ASSERT_TRUE(server.Running()) << server.Errors();
    std::vector<std::unique_ptr<WsClient>> open;
    const auto connect = [&](const std::string& address) {
      auto c = std::make_unique<WsClient>();
      const bool ok = c->Connect(server.port(), "/ws/new", {{"X-Real-IP", address}});
      if (ok) open.push_back(std::move(c));
      return ok;
    };
    EXPECT_TRUE(connect("192.0.2.1"));
    EXPECT_TRUE(connect("192.0.2.1"));
    EXPECT_FALSE(connect("192.0.2.1")) << "behind: " << behind;
    EXPECT_EQ(connect("192.0.2.2"), behind);
  }
}

}  // namespace
}  // namespace dd::test
