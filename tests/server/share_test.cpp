// `dicedare --share` as its host meets it: the real binary in tmux prints
// the link and the ssh command before the picture takes the screen, a
// second screen joins by the printed link and sees the same game, and
// however the game ends the terminal is given back as it was found and the
// game's server is gone with it.
#include <signal.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <regex>
#include <thread>

#include "e2e/tmux_driver.h"
#include "records/top_ten.h"
#include "server/room_support.h"
#include "server/server_process.h"

namespace dd::test {
namespace {

using e2e::ShellQuote;

struct Printed {
  int port = 0;
  std::string code;
  std::string ssh;
};

class ShareTest : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = e2e::MakeTempDir("dicedare-share"); }
  void TearDown() override { e2e::RemoveTree(dir_); }

  // The host's terminal: an interactive shell (with job control, as a
  // player has) that notes stty's word on the terminal, then starts the game.
  std::unique_ptr<e2e::TmuxSession> StartHost(const std::string& letters = "F", const std::string& locale = "C.UTF-8") {
    auto tmux = std::make_unique<e2e::TmuxSession>(e2e::LocaleCommand(e2e::TmuxOptions{.locale = locale}) + "cd " +
                                                   ShellQuote(dir_) + " && PS1='share$ ' exec sh -i");
    EXPECT_TRUE(tmux->Started()) << tmux->StartError();
    EXPECT_TRUE(tmux->WaitForText("share$")) << tmux->LastCapture();
    tmux->SendText("stty -a > before");
    tmux->SendKeys({"Enter"});
    EXPECT_TRUE(tmux->WaitFor([&](const std::string&) { return !e2e::ReadText(dir_ + "/before").empty(); }));
    tmux->RecordOutputTo(dir_ + "/shown");
    tmux->SendText(ShellQuote(DICEDARE_BINARY) + " --share " + letters +
                   " --web 127.0.0.1:0 --ssh 127.0.0.1:0 --state state");
    tmux->SendKeys({"Enter"});
    return tmux;
  }

  // The lines it printed before the game took the screen.
  Printed WaitForLines() {
    Printed p;
    const std::regex link(R"(http://127\.0\.0\.1:([0-9]+)/r/([0-9a-z]{13}))");
    const std::regex ssh(R"(ssh -p [0-9]+ [0-9a-z]{13}@127\.0\.0\.1)");
    const auto end = std::chrono::steady_clock::now() + 20s;
    while (std::chrono::steady_clock::now() < end) {
      const std::string shown = e2e::ReadText(dir_ + "/shown");
      std::smatch m, s;
      if (std::regex_search(shown, m, link) && std::regex_search(shown, s, ssh)) {
        p.port = std::stoi(m[1]);
        p.code = m[2];
        p.ssh = s[0];
        return p;
      }
      std::this_thread::sleep_for(100ms);
    }
    ADD_FAILURE() << "no link was printed:\n" << e2e::ReadText(dir_ + "/shown");
    return p;
  }

  // The shell is reading a new command line: its prompt is the last line on
  // the screen. Until then a line typed may still reach the game, which takes
  // what is typed as it stops or leaves, as a player's keys should be.
  static bool WaitForShellPrompt(e2e::TmuxSession& tmux) {
    return tmux.WaitFor([](const std::string& screen) {
      std::string last;
      size_t start = 0;
      while (start < screen.size()) {
        size_t end = screen.find('\n', start);
        if (end == std::string::npos) end = screen.size();
        std::string line = screen.substr(start, end - start);
        while (!line.empty() && line.back() == ' ') line.pop_back();
        if (!line.empty()) last = line;
        start = end + 1;
      }
      return last == "share$";
    });
  }

  // The program ended and left the terminal as it found it.
  void ExpectGivenBack(e2e::TmuxSession& tmux, const std::string& status) {
    const auto end = std::chrono::steady_clock::now() + 30s;
    while (!e2e::ChildrenNamed(tmux.PanePid(), "dicedare").empty() && std::chrono::steady_clock::now() < end) {
      std::this_thread::sleep_for(100ms);
    }
    EXPECT_TRUE(e2e::ChildrenNamed(tmux.PanePid(), "dicedare").empty()) << "the game did not end";
    EXPECT_EQ(tmux.Query("#{alternate_on}"), "0");
    EXPECT_EQ(tmux.Query("#{mouse_any_flag}#{cursor_flag}"), "01");
    EXPECT_TRUE(WaitForShellPrompt(tmux)) << tmux.LastCapture();
    tmux.SendText("echo $? > code; stty -a > after");
    tmux.SendKeys({"Enter"});
    EXPECT_TRUE(tmux.WaitFor([&](const std::string&) { return !e2e::ReadText(dir_ + "/after").empty(); }));
    EXPECT_EQ(e2e::ReadText(dir_ + "/code"), status + "\n");
    EXPECT_EQ(e2e::ReadText(dir_ + "/after"), e2e::ReadText(dir_ + "/before"));
  }

  std::string dir_;
};

TEST_F(ShareTest, AnotherScreenJoinsByThePrintedLinkAndTheHostsTerminalIsGivenBackAtTheEnd) {
  auto host = StartHost();
  const Printed printed = WaitForLines();
  ASSERT_GT(printed.port, 0);
  EXPECT_TRUE(host->WaitForText("Presents")) << host->LastCapture();
  EXPECT_EQ(host->Query("#{alternate_on}"), "1");
  // The page's way in, by the printed code: the same room, not its host.
  WsClient guest;
  const Welcome w = Enter(guest, printed.port, "/ws/" + printed.code);
  ASSERT_TRUE(w.ok);
  EXPECT_FALSE(w.host);
  EXPECT_TRUE(guest.WaitOutput("Presents"));
  // Only one room: a visitor cannot open others on the host's machine.
  WsClient other;
  EXPECT_FALSE(Enter(other, printed.port, "/ws/new").ok);
  // The host goes on to the names, then leaves the game from its own terminal.
  for (int i = 0; i < 10 && !host->WaitForText("Player Names", 700ms); ++i) host->SendKeys({"Enter"});
  ASSERT_TRUE(host->WaitForText("Player Names")) << host->LastCapture();
  EXPECT_TRUE(guest.WaitOutput("Player Names"));
  host->SendKeys({"Escape"});
  ASSERT_TRUE(host->WaitForText("Exit Dicedare?")) << host->LastCapture();
  host->SendKeys({"y"});
  ExpectGivenBack(*host, "0");
  EXPECT_TRUE(guest.WaitClosed());
  // The lines went out once, before the picture took the screen.
  const std::string shown = e2e::ReadText(dir_ + "/shown");
  const size_t line = shown.find("/r/" + printed.code);
  EXPECT_LT(line, shown.find("\x1b[?1049h"));
  EXPECT_EQ(shown.find("/r/" + printed.code, line + 1), std::string::npos);
  // The doors closed with the game.
  EXPECT_EQ(HttpGet(printed.port, "/").status, 0);
}

TEST_F(ShareTest, WithoutALocaleTheHostsTerminalGetsNoByteBeyondAscii) {
  auto host = StartHost("F", "");
  const Printed printed = WaitForLines();
  ASSERT_GT(printed.port, 0);
  ASSERT_TRUE(host->WaitForText("Presents")) << host->LastCapture();
  host->SendKeys({"F9"});
  ASSERT_TRUE(host->WaitForText("Seats")) << host->LastCapture();
  host->SendKeys({"C-c"});
  ExpectGivenBack(*host, std::to_string(128 + SIGINT));
  const std::string shown = e2e::ReadText(dir_ + "/shown");
  const size_t picture = shown.find("\x1b[?1049h");
  ASSERT_NE(picture, std::string::npos);
  for (size_t i = picture; i < shown.size(); ++i) ASSERT_LT(static_cast<uint8_t>(shown[i]), 0x80) << "at " << i;
}

TEST_F(ShareTest, TheSharedGameKeepsTheTopTenItKeepsWithoutSharing) {
  TopTenTable table{};
  table[1] = TopTenEntry{99, "Zorro", " 1/01/2027"};
  const std::vector<uint8_t> bytes = EncodeTopTen(table);
  std::ofstream(dir_ + "/DCDARE.SCR", std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  auto host = StartHost();
  ASSERT_GT(WaitForLines().port, 0);
  for (int i = 0; i < 10 && !host->WaitForText("Player Names", 700ms); ++i) host->SendKeys({"Enter"});
  host->SendText("Ann");
  host->SendKeys({"Enter", "Enter"});
  ASSERT_TRUE(host->WaitForText("Play against the PC?")) << host->LastCapture();
  host->SendKeys({"n"});
  // T at the round prompt: this game's own table, from the folder it was started in.
  for (int i = 0; i < 10 && !host->WaitForText("Zorro", 700ms); ++i) host->SendKeys({"t"});
  EXPECT_TRUE(host->WaitForText("Zorro")) << host->LastCapture();
  host->SendKeys({"C-c"});
  ExpectGivenBack(*host, std::to_string(128 + SIGINT));
  EXPECT_FALSE(std::ifstream(dir_ + "/state/DCDARE.SCR").good()) << "the server's own table was used";
}

TEST_F(ShareTest, CtrlCEndsTheSharedGameInOrderAndGivesTheTerminalBack) {
  auto host = StartHost();
  const Printed printed = WaitForLines();
  ASSERT_GT(printed.port, 0);
  ASSERT_TRUE(host->WaitForText("Presents")) << host->LastCapture();
  host->SendKeys({"C-c"});
  ExpectGivenBack(*host, std::to_string(128 + SIGINT));
  EXPECT_EQ(HttpGet(printed.port, "/").status, 0);
}

TEST_F(ShareTest, CtrlZGivesTheTerminalBackAndTheGameReturnsWhole) {
  auto host = StartHost();
  const Printed printed = WaitForLines();
  ASSERT_GT(printed.port, 0);
  ASSERT_TRUE(host->WaitForText("Presents")) << host->LastCapture();
  host->SendKeys({"C-z"});
  ASSERT_TRUE(host->WaitForQuery("#{alternate_on}", "0")) << host->LastCapture();
  ASSERT_TRUE(WaitForShellPrompt(*host)) << host->LastCapture();
  // Stopped, the terminal is the shell's, in the shell's modes.
  host->SendText("stty -a > stopped; fg");
  host->SendKeys({"Enter"});
  ASSERT_TRUE(host->WaitForQuery("#{alternate_on}", "1"));
  EXPECT_EQ(e2e::ReadText(dir_ + "/stopped"), e2e::ReadText(dir_ + "/before"));
  EXPECT_TRUE(host->WaitForText("Presents")) << host->LastCapture();
  host->SendKeys({"C-c"});
  ExpectGivenBack(*host, std::to_string(128 + SIGINT));
}

TEST_F(ShareTest, AHostWhoseTerminalHangsUpTakesTheServerAndTheRoomWithIt) {
  auto host = StartHost();
  ASSERT_GT(WaitForLines().port, 0);
  ASSERT_TRUE(host->WaitForText("Presents")) << host->LastCapture();
  const auto players = e2e::ChildrenNamed(host->PanePid(), "dicedare");
  ASSERT_EQ(players.size(), 1u);
  std::vector<pid_t> ours = {players.front()};
  for (const pid_t server : RoomProcesses(players.front())) {
    ours.push_back(server);
    for (const pid_t room : RoomProcesses(server)) ours.push_back(room);
  }
  ASSERT_EQ(ours.size(), 3u);
  host.reset();  // the terminal window closes
  const auto end = std::chrono::steady_clock::now() + 20s;
  const auto alive = [&] { return std::count_if(ours.begin(), ours.end(), [](pid_t p) { return kill(p, 0) == 0; }); };
  while (alive() > 0 && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(100ms);
  EXPECT_EQ(alive(), 0) << "a process of the shared game outlived its terminal";
}

TEST_F(ShareTest, ARoomWhoseGameDiesGivesTheTerminalBackWithAClearLine) {
  auto host = StartHost();
  const Printed printed = WaitForLines();
  ASSERT_GT(printed.port, 0);
  ASSERT_TRUE(host->WaitForText("Presents")) << host->LastCapture();
  const auto players = e2e::ChildrenNamed(host->PanePid(), "dicedare");
  ASSERT_EQ(players.size(), 1u);
  const auto servers = RoomProcesses(players.front());
  ASSERT_EQ(servers.size(), 1u) << "the server is the player's one child";
  const auto rooms = RoomProcesses(servers.front());
  ASSERT_EQ(rooms.size(), 1u);
  kill(rooms.front(), SIGKILL);
  ExpectGivenBack(*host, "1");
  EXPECT_TRUE(host->WaitForText("stopped unexpectedly")) << host->LastCapture();
}

}  // namespace
}  // namespace dd::test
