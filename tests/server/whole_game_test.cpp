// A whole game of the real server played by several screens: a host who
// answers the session's questions, two players on seats of their own, and
// a spectator. Each screen acts as a player at it would: on what the game
// says and offers, once it has gone quiet.
#include <gtest/gtest.h>

#include <fstream>

#include "server/room_support.h"

namespace dd::test {
namespace {

using Clock = std::chrono::steady_clock;

struct Screen {
  WsClient ws;
  std::string seat;  // the player this screen sits as, if any
  std::string said, turn, mine;
  bool host = false;
  bool turnHeld = false;  // the seat of the player on turn has its screen here
  bool typing = false;
  bool pending = false;  // something new was said or offered
  Clock::time_point heard{};
  std::vector<std::string> sayings;
  int moves = 0;  // push or stop prompts answered in this turn
  int acts = 0;   // keys this screen pressed for the game
};

// Whether the prompt on view is this screen's to answer, as it knows the room.
bool Mine(const Screen& s) {
  if (!s.turn.empty() && s.mine == s.turn) return true;
  return s.host && (s.turn.empty() || !s.turnHeld);
}

// Reads what came, without waiting long. The room tells a screen whose turn
// it is before it shows that turn's prompt.
void Listen(Screen& s) {
  for (int i = 0; i < 20; ++i) {
    const auto m = s.ws.Next(2ms);
    if (!m) return;
    if (!m->text) continue;
    const std::string t = JsonField(m->data, "t");
    if (t == "say") {
      s.said = JsonField(m->data, "text");
      s.sayings.push_back(s.said);
      s.pending = Mine(s);
      s.heard = Clock::now();
    } else if (t == "keys") {
      s.typing = JsonField(m->data, "typing") == "true";
      s.pending = Mine(s);
      s.heard = Clock::now();
    } else if (t == "seats") {
      const bool was = Mine(s);
      if (JsonField(m->data, "turn") != s.turn) s.moves = 0;
      s.turn = JsonField(m->data, "turn");
      s.mine = JsonField(m->data, "mine");
      s.host = JsonField(m->data, "host") == "true";
      s.turnHeld = m->data.find("\"name\":\"" + s.turn + "\",\"taken\":true,\"here\":true") != std::string::npos;
      // A seat taken while its prompt is on view: the prompt is this screen's now.
      if (!was && Mine(s) && !s.said.empty()) {
        s.pending = true;
        s.heard = Clock::now();
      }
      const bool offered = m->data.find("\"name\":\"" + s.seat + "\",\"taken\":false") != std::string::npos;
      if (!s.seat.empty() && s.mine != s.seat && offered) s.ws.SendText("{\"t\":\"seat\",\"name\":\"" + s.seat + "\"}");
    }
  }
}

// What a player at this prompt presses.
std::string Answer(Screen& s, std::vector<std::string>& namesLeft) {
  if (s.said.find("Push or stop?") != std::string::npos) {
    // The first roll of a turn is pushed, then the player stops.
    return s.moves++ == 0 && s.said.find("round score 0") != std::string::npos ? "\x1b[A" : "\x1b[B";
  }
  for (const char* no : {"Play against the PC?", "Play again?", "Same players?", "Exit Dicedare?"}) {
    if (s.said.find(no) != std::string::npos) return "N";
  }
  if (s.typing) {
    if (namesLeft.empty()) return "\r";
    const std::string name = namesLeft.front();
    namesLeft.erase(namesLeft.begin());
    return name + "\r";
  }
  return "\r";
}

TEST(WholeGame, ThreeScreensPlayEachOnTheirOwnTurnAndTheTopTenIsInTheServersFile) {
  ServerProcess server(MinimalPage(), {"--letters", "F"});
  ASSERT_TRUE(server.Running()) << server.Errors();
  Screen host, ann, bob, watcher;
  ann.seat = "Ann";
  bob.seat = "Bob";
  const Welcome w = Enter(host.ws, server.port(), "/ws/new");
  ASSERT_TRUE(w.ok);
  for (Screen* s : {&ann, &bob, &watcher}) ASSERT_TRUE(Enter(s->ws, server.port(), "/ws/" + w.room).ok);
  std::vector<std::string> namesLeft = {"Ann", "Bob"};
  std::vector<Screen*> screens = {&host, &ann, &bob, &watcher};
  bool bobTried = false;
  const auto end = Clock::now() + 120s;
  host.pending = true;  // the titles wait for a key
  while (Clock::now() < end && !host.ws.closed()) {
    for (Screen* s : screens) Listen(*s);
    // Bob reaches for the keys in Ann's first turn: they are not his.
    if (!bobTried && host.turn == "Ann" && host.said.find("Push or stop?") != std::string::npos) {
      bob.ws.SendBinary("\x1b[A\x1b[A\x1b[A");
      watcher.ws.SendBinary("\x1b[A");
      bobTried = true;
    }
    // Each screen answers the prompts that are its own, once the game has gone quiet.
    for (Screen* s : screens) {
      if (!s->pending || Clock::now() - s->heard < 80ms) continue;
      s->pending = false;
      s->ws.SendBinary(Answer(*s, namesLeft));
      ++s->acts;
    }
  }
  ASSERT_TRUE(host.ws.closed()) << "the game did not end; last said: " << host.said << "; turn " << host.turn
                                << ", Ann's screen has " << ann.mine << " and said " << ann.said << ", acts "
                                << host.acts << " " << ann.acts << " " << bob.acts;
  EXPECT_TRUE(bobTried);
  // The players played their own turns from their own screens.
  EXPECT_EQ(ann.mine, "Ann");
  EXPECT_EQ(bob.mine, "Bob");
  EXPECT_GE(ann.acts, 5);
  EXPECT_GE(bob.acts, 5);
  EXPECT_EQ(watcher.acts, 0);
  // Bob's pushes did nothing: Ann's first turn was hers alone, one push then a stop.
  const auto& said = watcher.sayings;
  const auto first = std::find_if(said.begin(), said.end(), [](const std::string& t) {
    return t.find("Round 1, Ann's turn") != std::string::npos;
  });
  ASSERT_NE(first, said.end());
  int annPrompts = 0;
  for (auto it = first; it != said.end() && it->find("Bob's turn") == std::string::npos; ++it) {
    if (it->find("Push or stop?") != std::string::npos) ++annPrompts;
  }
  EXPECT_LE(annPrompts, 2) << "Ann's turn saw more pushes than she made";
  // Every screen heard the whole game.
  for (Screen* s : screens)
    EXPECT_NE(std::find_if(s->sayings.begin(), s->sayings.end(),
                           [](const std::string& t) { return t.find("Game over.") != std::string::npos; }),
              s->sayings.end());
  // The Top Ten is the server's one file.
  std::ifstream scores(server.StateDir() + "/DCDARE.SCR", std::ios::binary);
  const std::string table((std::istreambuf_iterator<char>(scores)), {});
  EXPECT_EQ(table.size(), 240u);
  EXPECT_TRUE(table.find("Ann") != std::string::npos || table.find("Bob") != std::string::npos);
}

}  // namespace
}  // namespace dd::test
