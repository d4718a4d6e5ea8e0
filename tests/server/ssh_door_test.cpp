// The ssh door as a player meets it: OpenSSH's ssh in a terminal, joining a
// room by the user name or the prompt, the room's picture and keys both
// ways, resizes, the last line, and the host key kept across restarts.
#include <gtest/gtest.h>

#include "server/ssh_door_fixture.h"

namespace dd::test {
namespace {

bool HasText(const std::vector<FakeVisit>& visits, size_t index, const std::string& part) {
  if (visits.size() <= index) return false;
  for (const std::string& text : visits[index].texts)
    if (text.find(part) != std::string::npos) return true;
  return false;
}

TEST_F(SshDoorTest, JoinsTheRoomTheUserNameNamesAndRelaysBothWays) {
  StartDoor();
  auto tmux = SshInTmux("abcd1234abcd1");
  EXPECT_PANE(*tmux, "ROOM abcd1234abcd1 term=tmux-256color size=80x25");
  auto visits = web_->Visits();
  ASSERT_EQ(visits.size(), 1u);
  EXPECT_EQ(visits[0].target, "/ws/abcd1234abcd1");
  EXPECT_EQ(visits[0].door, "ssh");
  EXPECT_EQ(visits[0].secret, kSecret);
  EXPECT_EQ(visits[0].peer, "127.0.0.1");
  ASSERT_FALSE(visits[0].texts.empty());
  EXPECT_EQ(visits[0].texts[0],
            R"({"t":"hello","term":"tmux-256color","cols":80,"rows":25,"colorterm":"","lang":"C.UTF-8"})");

  tmux->SendText("hi");
  tmux->SendKeys({"Up"});
  EXPECT_PANE(*tmux, "typed:hi");
  EXPECT_TRUE(web_->WaitFor([](const auto& v) { return v[0].input == "hi\x1b[A" || v[0].input == "hi\x1bOA"; }))
      << "input: " << web_->Visits()[0].input;

  tmux->Resize(100, 30);
  EXPECT_PANE(*tmux, "resized=100x30");
  EXPECT_TRUE(HasText(web_->Visits(), 0, R"({"t":"resize","cols":100,"rows":30})"));

  web_->Bye(0, "The room has ended.");
  EXPECT_PANE(*tmux, "SSH-EXIT=0");
  EXPECT_NE(tmux->LastCapture().find("The room has ended."), std::string::npos) << tmux->LastCapture();
  EXPECT_TRUE(web_->WaitFor([](const auto& v) { return !v[0].open; }));
}

TEST_F(SshDoorTest, AsksForTheCodeWhenTheUserNameIsNotOne) {
  StartDoor();
  auto tmux = SshInTmux("player");
  EXPECT_PANE(*tmux, "Room code:");
  EXPECT_TRUE(web_->Visits().empty());
  // A resize at the prompt is the size the room is first told.
  tmux->Resize(90, 31);
  tmux->SendText("abcd1234abcd12");
  tmux->SendKeys({"BSpace", "Left", "Enter"});
  EXPECT_PANE(*tmux, "ROOM abcd1234abcd1 term=tmux-256color size=90x31");
  ASSERT_EQ(web_->Visits().size(), 1u);
  EXPECT_EQ(web_->Visits()[0].target, "/ws/abcd1234abcd1");
}

TEST_F(SshDoorTest, WrongCodesGetAClearLineAndAFewTries) {
  auto options = DefaultOptions();
  options.session.login = std::chrono::seconds(30);
  StartDoor(options);
  auto tmux = SshInTmux("player");
  EXPECT_PANE(*tmux, "Room code:");
  tmux->SendText("zzz-9999");
  tmux->SendKeys({"Enter"});
  EXPECT_PANE(*tmux, "There is no room with the code zzz-9999.");
  // The server's own reason, when it gives one, is the one shown: with
  // the upgrade's answer, or as a bye instead of a welcome.
  tmux->SendText("G11G11G11G11G");
  tmux->SendKeys({"Enter"});
  EXPECT_PANE(*tmux, "There is no room with that code here.");
  tmux->SendText("told99");
  tmux->SendKeys({"Enter"});
  EXPECT_PANE(*tmux, "Nobody plays in room told99.");
  EXPECT_PANE(*tmux, "SSH-EXIT=1");
  auto visits = web_->Visits();
  ASSERT_EQ(visits.size(), 1u) << "only the server's bye needed a WebSocket";
  EXPECT_EQ(visits[0].target, "/ws/g11g11g11g11g") << "a code is sent in small letters";
}

TEST_F(SshDoorTest, AWrongCodeAsTheUserNameEndsTheSession) {
  StartDoor();
  const std::pair<const char*, const char*> cases[] = {
      {"n4242n4242n42", "There is no room with the code n4242n4242n42."},
      {"g11g11g11g11g", "There is no room with that code here."},
  };
  for (const auto& [user, line] : cases) {
    auto tmux = SshInTmux(user);
    EXPECT_PANE(*tmux, "SSH-EXIT=1");
    EXPECT_NE(tmux->LastCapture().find(line), std::string::npos) << tmux->LastCapture();
    EXPECT_EQ(tmux->LastCapture().find("Room code:"), std::string::npos) << tmux->LastCapture();
  }
}

TEST_F(SshDoorTest, WhatIsNotACodeIsNotSentAndCtrlCLeaves) {
  StartDoor();
  auto tmux = SshInTmux("player");
  EXPECT_PANE(*tmux, "Room code:");
  tmux->SendText("../../etc?x");
  tmux->SendKeys({"Enter"});
  EXPECT_PANE(*tmux, "That is not a room code.");
  tmux->SendText("abc");
  tmux->SendKeys({"C-c"});
  EXPECT_PANE(*tmux, "SSH-EXIT=0");
  EXPECT_TRUE(web_->Visits().empty());
}

TEST_F(SshDoorTest, NewOpensARoom) {
  StartDoor();
  auto tmux = SshInTmux("new");
  EXPECT_PANE(*tmux, "ROOM made1 term=");
  ASSERT_EQ(web_->Visits().size(), 1u);
  EXPECT_EQ(web_->Visits()[0].target, "/ws/new");
  // The welcome's code, link and seat token were put on the terminal's
  // normal screen, where they stay after the game.
  web_->Bye(0, "Bye.");
  EXPECT_PANE(*tmux, "SSH-EXIT=0");
}

TEST_F(SshDoorTest, TellsTheRoomTheTerminalTheClientDescribed) {
  StartDoor();
  auto tmux = SshInTmux("r4242r4242r42",
                        // One SetEnv with all of them: ssh takes an option's first value.
                        "-o SendEnv=LANG -o 'SetEnv=COLORTERM=truecolor DICEDARE_TOKEN=tok-7 EVIL=1'", "LANG=C");
  EXPECT_PANE(*tmux, "ROOM r4242r4242r42");
  auto visits = web_->Visits();
  ASSERT_EQ(visits.size(), 1u);
  ASSERT_FALSE(visits[0].texts.empty());
  EXPECT_EQ(visits[0].texts[0], R"({"t":"hello","term":"tmux-256color","cols":80,"rows":25,)"
                                R"("colorterm":"truecolor","lang":"C","token":"tok-7"})");
}

TEST_F(SshDoorTest, TheHostKeyIsKeptAcrossRestarts) {
  StartDoor();
  auto first = SshRun("r4242r4242r42", "-T");
  EXPECT_NE(first.out.find("Dicedare needs a terminal"), std::string::npos) << first.out << first.err;
  EXPECT_NE(e2e::ReadText(knownHosts_).find("ssh-ed25519"), std::string::npos);
  const uint16_t port = port_;
  StopDoor();

  auto options = DefaultOptions();
  options.port = port;
  StartDoor(options);
  auto again = SshRun("r4242r4242r42", "-T -o StrictHostKeyChecking=yes");
  EXPECT_NE(again.out.find("Dicedare needs a terminal"), std::string::npos) << again.out << again.err;
  StopDoor();

  // The check is real: a door with another key on that port is refused.
  options.stateDir = dir_ + "/other-state";
  StartDoor(options);
  auto stranger = SshRun("r4242r4242r42", "-T -o StrictHostKeyChecking=yes");
  EXPECT_EQ(stranger.out.find("Dicedare"), std::string::npos) << stranger.out;
  EXPECT_NE(stranger.err.find("Host key verification failed"), std::string::npos) << stranger.err;
}

TEST_F(SshDoorTest, StopsPromptlyAndSaysSo) {
  StartDoor();
  auto tmux = SshInTmux("abcd1234abcd1");
  EXPECT_PANE(*tmux, "ROOM abcd1234abcd1");
  auto took = StopDoor();
  EXPECT_LT(took, std::chrono::seconds(4));
  EXPECT_PANE(*tmux, "SSH-EXIT=0");
  EXPECT_NE(tmux->LastCapture().find("The server is stopping."), std::string::npos) << tmux->LastCapture();
  EXPECT_TRUE(web_->WaitFor([](const auto& v) { return !v.empty() && !v[0].open; }));
}

TEST_F(SshDoorTest, SaysSoWhenTheWebDoorIsNotThere) {
  auto options = DefaultOptions();
  web_.reset();  // its port is free now
  StartDoor(options);
  auto tmux = SshInTmux("abcd1234abcd1");
  EXPECT_PANE(*tmux, "SSH-EXIT=1");
  EXPECT_NE(tmux->LastCapture().find("The game server is not answering; try again later."), std::string::npos)
      << tmux->LastCapture();
  web_ = std::make_unique<FakeWebDoor>(std::vector<std::string>{});
}

TEST_F(SshDoorTest, APromptOrARoomThatGetsNoAnswerEndsAfterTheLoginTime) {
  auto options = DefaultOptions();
  options.session.login = std::chrono::seconds(1);
  StartDoor(options);
  auto prompt = SshInTmux("player");
  auto mute = SshInTmux("m22m22m22m22m");
  EXPECT_PANE(*prompt, "No room was chosen in time.");
  EXPECT_PANE(*prompt, "SSH-EXIT=1");
  EXPECT_PANE(*mute, "The room did not answer in time.");
  EXPECT_PANE(*mute, "SSH-EXIT=1");
  EXPECT_TRUE(web_->WaitFor([](const auto& v) { return v.size() == 1 && !v[0].open; }))
      << "the WebSocket of the room that never answered was closed";
}

}  // namespace
}  // namespace dd::test
