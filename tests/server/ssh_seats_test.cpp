// A seat taken from a terminal: OpenSSH's client in tmux joins a room of the
// real server, opens the seat picker with F9, takes Bob's seat and plays
// only Bob's turns; when its screen goes, the host gives Bob to the PC from
// its own picker and the game goes on with the computer's moves; back with
// its token, the terminal plays Bob again.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "e2e/tmux_driver.h"
#include "server/room_players.h"
#include "server/room_support.h"

namespace dd::test {
namespace {

constexpr auto kQuiet = 120ms;

std::unique_ptr<e2e::TmuxSession> SshToRoom(int port, const std::string& extra = "") {
  const std::string ssh = "ssh -t -p " + std::to_string(port) + " " + extra +
                          " -o StrictHostKeyChecking=no -o UserKnownHostsFile=/dev/null -o LogLevel=ERROR"
                          " guest@127.0.0.1; echo SSH-EXIT=$?; sleep 60";
  auto tmux = std::make_unique<e2e::TmuxSession>(ssh);
  EXPECT_TRUE(tmux->Started()) << tmux->StartError();
  return tmux;
}

// Types the room's code at the door's prompt.
bool JoinRoom(e2e::TmuxSession& tmux, const std::string& code) {
  if (!tmux.WaitForText("Room code:")) return false;
  tmux.SendText(code);
  tmux.SendKeys({"Enter"});
  return true;
}

// The sayings from the start of each of Bob's turns to the next turn's.
struct BobTurn {
  int round = 0;
  int prompts = 0;  // "Push or stop?" asked
  int rolls = 0;
};

std::vector<BobTurn> BobsTurns(const std::vector<std::string>& said) {
  std::vector<BobTurn> turns;
  bool in = false;
  for (const std::string& t : said) {
    if (t.starts_with("Round ") && t.find("'s turn") != std::string::npos) {
      in = t.find(", Bob's turn") != std::string::npos;
      if (in) turns.push_back(BobTurn{static_cast<int>(turns.size()) + 1, 0, 0});
    } else if (in && t.find("Push or stop?") != std::string::npos) {
      ++turns.back().prompts;
    } else if (in && t.find("Round score") != std::string::npos) {
      ++turns.back().rolls;
    }
  }
  return turns;
}

std::string LastTurnSaid(const std::vector<std::string>& said) {
  const auto it = std::find_if(said.rbegin(), said.rend(), [](const std::string& t) {
    return t.starts_with("Round ") && t.find("'s turn") != std::string::npos;
  });
  return it == said.rend() ? std::string() : *it;
}

TEST(SshSeats, ATerminalTakesItsSeatWithThePickerAndThePcPlaysItWhileItsScreenIsGone) {
  ServerProcess server(MinimalPage(), {"--letters", "F", "--ssh", "127.0.0.1:0"});
  ASSERT_TRUE(server.Running()) << server.Errors();
  ASSERT_GT(server.sshPort(), 0) << server.Errors();
  Screen host;
  const Welcome w = Enter(host.ws, server.port(), "/ws/new");
  ASSERT_TRUE(w.ok);
  auto bob = SshToRoom(server.sshPort());
  ASSERT_TRUE(JoinRoom(*bob, w.room)) << bob->LastCapture();
  ASSERT_TRUE(bob->WaitForText("Presents")) << bob->LastCapture();

  std::vector<std::string> namesLeft = {"Ann", "Bob"};
  enum class Step { Names, Seated, Gone, ToPc, Back } step = Step::Names;
  std::string token;
  bool hostTried = false, bobPending = false;
  int bobMoves = 0, bobActs = 0;
  Clock::time_point bobHeard{};
  host.pending = true;  // the titles wait for a key
  const auto end = Clock::now() + 150s;
  while (Clock::now() < end && !host.ws.closed()) {
    Listen(host);
    const bool bobPlays = host.turn == "Bob" && host.turnHeld && bob != nullptr;
    if (host.news) {
      host.news = false;
      bobPending = bobPlays;
      bobHeard = Clock::now();
    }
    if (host.turn != "Bob") bobMoves = 0;
    if (step == Step::Names && host.seats.find("\"name\":\"Bob\"") != std::string::npos) {
      // F9 in the terminal: the picker, on its own screen only.
      bob->SendKeys({"F9"});
      ASSERT_TRUE(bob->WaitForText(" Seats ")) << bob->LastCapture();
      ASSERT_TRUE(bob->WaitForText("free")) << bob->LastCapture();
      bob->SendKeys({"2", "Enter"});
      ASSERT_TRUE(bob->WaitForText("yours")) << bob->LastCapture();
      const std::string shown = bob->LastCapture();
      const size_t at = shown.find("DICEDARE_TOKEN=");
      ASSERT_NE(at, std::string::npos) << shown;
      token = shown.substr(at + 15, shown.find_first_of(" \n\xe2", at + 15) - at - 15);
      bob->SendKeys({"Escape"});
      ASSERT_TRUE(bob->WaitFor([](const std::string& s) { return s.find(" Seats ") == std::string::npos; }))
          << bob->LastCapture();
      step = Step::Seated;
    }
    // Bob's turn from his terminal; the host's keys do nothing in it.
    if (bobPending && bobPlays && Clock::now() - bobHeard >= kQuiet) {
      bobPending = false;
      if (!hostTried && host.said.find("Push or stop?") != std::string::npos) {
        host.ws.SendBinary("\x1b[B");  // a stop that is not the host's to make
        hostTried = true;
        std::this_thread::sleep_for(300ms);
        Listen(host);
        EXPECT_EQ(host.said.find("Bob stops"), std::string::npos) << "the host stopped Bob's turn";
      }
      // One push, then a stop; Enter at the turn's other prompts.
      const bool asked = host.said.find("Push or stop?") != std::string::npos;
      bob->SendKeys({!asked ? "Enter" : bobMoves++ == 0 ? "Up" : "Down"});
      ++bobActs;
    }
    // After his first turn Bob's terminal goes; the host gives his seat to the PC.
    if (step == Step::Seated && bobActs > 0 && host.turn.empty()) {
      bob.reset();
      step = Step::Gone;
    }
    if (step == Step::Gone && host.seats.find("\"name\":\"Bob\",\"taken\":true,\"here\":false") != std::string::npos) {
      host.ws.SendBinary("\x1b[20~");
      host.ws.SendBinary("2P");
      std::this_thread::sleep_for(60ms);
      host.ws.SendBinary("\x1b");
      step = Step::ToPc;
    }
    // Two of Bob's turns later (in Ann's fourth) his terminal comes back with its token.
    if (step == Step::ToPc && LastTurnSaid(host.sayings).starts_with("Round 4, Ann's turn")) {
      bob = SshToRoom(server.sshPort(), "-o SetEnv=DICEDARE_TOKEN=" + token);
      ASSERT_TRUE(JoinRoom(*bob, w.room)) << bob->LastCapture();
      ASSERT_TRUE(bob->WaitForText("Ann")) << bob->LastCapture();
      step = Step::Back;
    }
    if (host.pending && Clock::now() - host.heard >= kQuiet) {
      host.pending = false;
      host.ws.SendBinary(Answer(host, namesLeft));
    }
  }
  ASSERT_TRUE(host.ws.closed()) << "the game did not end; last said: " << host.said << "; turn " << host.turn;
  EXPECT_TRUE(hostTried);
  ASSERT_EQ(step, Step::Back);
  // Bob's first turn was his terminal's; the next two the PC's, without a
  // prompt; the last two his terminal's again.
  const std::vector<BobTurn> turns = BobsTurns(host.sayings);
  ASSERT_EQ(turns.size(), 5u);
  EXPECT_GE(turns[0].prompts, 1);
  for (const int pc : {1, 2}) {
    EXPECT_EQ(turns[pc].prompts, 0) << "round " << turns[pc].round;
    EXPECT_GE(turns[pc].rolls, 1) << "round " << turns[pc].round;
  }
  EXPECT_GE(turns[3].prompts, 1);
  EXPECT_GE(turns[4].prompts, 1);
  EXPECT_GE(bobActs, 4);
}

}  // namespace
}  // namespace dd::test
