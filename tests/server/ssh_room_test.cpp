// The ssh door of the real server: OpenSSH's ssh in tmux opens a room and
// plays as its host, a second ssh screen joins with the code and sees the
// same picture, and when the game ends, or its process is killed, both
// terminals are given back with the room's last line.
#include <signal.h>

#include <gtest/gtest.h>

#include <regex>

#include "e2e/tmux_driver.h"
#include "server/room_support.h"

namespace dd::test {
namespace {

using namespace std::chrono_literals;
constexpr auto kPatience = 20s;

class SshRoomTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = e2e::MakeTempDir("sshroom");
    server_ = std::make_unique<ServerProcess>(MinimalPage(),
                                              std::vector<std::string>{"--ssh", "127.0.0.1:0", "--letters", "F"});
    ASSERT_TRUE(server_->Running()) << server_->Errors();
    ASSERT_NE(server_->sshPort(), 0) << server_->Errors();
  }
  void TearDown() override {
    server_.reset();
    e2e::RemoveTree(dir_);
  }

  // ssh as user in a terminal of its own; what reaches the terminal is
  // recorded too, from before the connection.
  std::unique_ptr<e2e::TmuxSession> Ssh(const std::string& user, const std::string& record = "") {
    std::string command =
        "sleep 0.3; exec ssh -F /dev/null -o StrictHostKeyChecking=accept-new -o UserKnownHostsFile=" +
        e2e::ShellQuote(dir_ + "/known_hosts") + " -o LogLevel=ERROR -p " + std::to_string(server_->sshPort()) + " " +
        user + "@127.0.0.1";
    auto tmux =
        std::make_unique<e2e::TmuxSession>("sh -c " + e2e::ShellQuote(command) + "; echo SSH-EXIT=$?; sleep 60");
    EXPECT_TRUE(tmux->Started()) << tmux->StartError();
    if (!record.empty()) tmux->RecordOutputTo(record);
    return tmux;
  }

  std::string dir_;
  std::unique_ptr<ServerProcess> server_;
};

bool Has(const std::string& s, const std::string& part) { return s.find(part) != std::string::npos; }

// The host's ssh terminal through the title screens to the names box, with
// a first name typed in: keys from ssh act in the room's game.
void OpenAsHost(const e2e::TmuxSession& host) {
  ASSERT_TRUE(host.WaitFor(
      [](const std::string& s) { return Has(s, "Presents Presents") && Has(s, "AnyKey-Continue"); }, kPatience))
      << host.LastCapture();
  host.SendKeys({"Enter"});
  ASSERT_TRUE(host.WaitFor(
      [](const std::string& s) { return !Has(s, "Presents Presents") && Has(s, "AnyKey-Continue"); }, kPatience))
      << host.LastCapture();
  host.SendKeys({"Enter"});
  ASSERT_TRUE(host.WaitForText("Player Names", kPatience)) << host.LastCapture();
  host.SendText("Ann");
  host.SendKeys({"Enter"});
  ASSERT_TRUE(host.WaitFor([](const std::string& s) { return Has(s, "1:Ann"); }, kPatience)) << host.LastCapture();
}

std::string RoomCode(const std::string& recording) {
  std::smatch match;
  std::string text = e2e::ReadText(recording);
  return std::regex_search(text, match, std::regex("Room ([0-9a-z]+)")) ? match[1].str() : "";
}

TEST_F(SshRoomTest, AHostPlaysOverSshAndASecondScreenSeesTheSamePicture) {
  const std::string record = dir_ + "/host.out";
  auto host = Ssh("new", record);
  ASSERT_NO_FATAL_FAILURE(OpenAsHost(*host));
  const std::string code = RoomCode(record);
  ASSERT_EQ(code.size(), 13u) << e2e::ReadText(record).substr(0, 300);

  auto viewer = Ssh(code);
  EXPECT_TRUE(
      viewer->WaitFor([&](const std::string& s) { return Has(s, "Player Names") && s == host->Capture(); }, kPatience))
      << "viewer:\n"
      << viewer->LastCapture() << "\nhost:\n"
      << host->Capture();
  // A screen without a seat watches: its keys answer none of the host's questions.
  viewer->SendText("Bob");
  viewer->SendKeys({"Enter"});
  std::this_thread::sleep_for(1s);
  EXPECT_FALSE(Has(host->Capture(), "Bob")) << host->Capture();

  // The host leaves the game: the room ends, and both terminals are given back.
  host->SendKeys({"Escape"});
  ASSERT_TRUE(host->WaitForText("Exit Dicedare?", kPatience)) << host->LastCapture();
  host->SendText("y");
  for (auto* tmux : {host.get(), viewer.get()}) {
    EXPECT_TRUE(tmux->WaitForText("SSH-EXIT=0", kPatience)) << tmux->LastCapture();
    // The farewell on the normal screen, the room's last line below it.
    EXPECT_TRUE(Has(tmux->LastCapture(), "Thanks you for playing Dicedare!")) << tmux->LastCapture();
    EXPECT_TRUE(Has(tmux->LastCapture(), "The game has ended.")) << tmux->LastCapture();
    EXPECT_EQ(tmux->Query("#{alternate_on}"), "0");
    EXPECT_EQ(tmux->Query("#{mouse_any_flag}"), "0");
  }
}

TEST_F(SshRoomTest, ARoomKilledTellsItsSshScreensAndGivesTheirTerminalsBack) {
  auto host = Ssh("new");
  ASSERT_NO_FATAL_FAILURE(OpenAsHost(*host));
  auto rooms = RoomProcesses(server_->pid());
  ASSERT_EQ(rooms.size(), 1u);
  ASSERT_EQ(kill(rooms[0], SIGKILL), 0);
  EXPECT_TRUE(host->WaitForText("SSH-EXIT=0", kPatience)) << host->LastCapture();
  EXPECT_TRUE(Has(host->LastCapture(), "stopped unexpectedly")) << host->LastCapture();
  EXPECT_EQ(host->Query("#{alternate_on}"), "0");
  EXPECT_EQ(host->Query("#{mouse_any_flag}"), "0");
}

}  // namespace
}  // namespace dd::test
