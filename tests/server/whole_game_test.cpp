// A whole game of the real server played by several screens: a host who
// answers the session's questions, two players on seats of their own, and
// a spectator. Each screen acts as a player at it would: on what the game
// says and offers, once it has gone quiet.
#include <gtest/gtest.h>

#include <fstream>

#include "server/room_players.h"
#include "server/room_support.h"

namespace dd::test {
namespace {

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
