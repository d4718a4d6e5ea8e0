#include "game/computer.h"

#include <gtest/gtest.h>

#include "game/session.h"
#include "game/standings.h"
#include "game/turn.h"
#include "screens/title.h"
#include "support/game_fixture.h"
#include "ui/command_bar.h"

namespace dd::test {
namespace {

class ComputerTest : public GameWorldTest {
 protected:
  void SetUp() override {
    GameWorldTest::SetUp();
    StartPass({"F"});
    SetPlayers({{"Ann"}, {"PC", true}});
    DrawGameTray(2, 26, "Game  1");
  }
};

TEST_F(ComputerTest, LeaderScoreIsTheBestTotalButAtLeastOne) {
  struct Case {
    std::vector<int16_t> totals;
    int16_t leader;
  };
  const Case cases[] = {{{0, 0}, 1}, {{0, 1}, 1}, {{40, 41}, 41}, {{45, 30, 45}, 45}, {{7}, 7}};
  for (const Case& c : cases) {
    roster.playerCount = static_cast<uint8_t>(c.totals.size());
    for (size_t i = 0; i < c.totals.size(); ++i) roster.totals[i + 1] = c.totals[i];
    EXPECT_EQ(LeaderScore(), c.leader);
  }
  // Players beyond the count are not looked at.
  roster.playerCount = 1;
  roster.totals[1] = 3;
  roster.totals[2] = 90;
  EXPECT_EQ(LeaderScore(), 3);
}

struct StopCase {
  const char* what;
  uint8_t round;
  int16_t personTotal, pcTotal;
  std::vector<uint16_t> faces;  // blockers first, then the dice of every roll
  int diceLeft;
  int16_t pcTotalAfter;
};

// Draws consumed by a fast-mode turn: two blockers, then one per die rolled.
std::vector<uint16_t> AsDraws(const std::vector<uint16_t>& faces) {
  std::vector<uint16_t> draws;
  for (uint16_t f : faces) draws.push_back(static_cast<uint16_t>(f - 1));
  return draws;
}

TEST_F(ComputerTest, StopRule) {
  const StopCase cases[] = {
      {"rounds 1-4: pushes while two or more dice are left",
       1,
       0,
       0,
       {1, 2, /*roll*/ 3, 3, 3, 3, 1, /*roll*/ 3, 3, 3, 2, /*roll*/ 1, 2, 3},
       1,
       24},
      {"a bust stops whatever the round", 2, 0, 10, {1, 2, /*roll*/ 1, 2, 1, 2, 1}, 0, 10},
      {"round 5, tied for the lead: stops below two dice",
       5,
       40,
       40,
       {1, 2, /*roll*/ 3, 3, 3, 3, 1, /*roll*/ 1, 2, 3, 3, /*roll*/ 1, 4},
       1,
       62},
      {"round 5, behind: rolls one die until it catches up",
       5,
       45,
       30,
       {1, 2, /*roll*/ 6, 1, 1, 1, 1, /*roll*/ 4, /*roll*/ 6},
       1,
       46},
      {"round 5, behind: stops on reaching the leader exactly",
       5,
       45,
       30,
       {1, 2, /*roll*/ 6, 6, 1, 1, 1, /*roll*/ 1, 3},
       1,
       45},
      {"round 5, behind: loses the last die", 5, 45, 30, {1, 2, /*roll*/ 6, 6, 1, 1, 1, /*roll*/ 1, 2}, 0, 30},
  };
  for (const StopCase& c : cases) {
    SCOPED_TRACE(c.what);
    roster.currentRound = c.round;
    for (auto& scores : roster.roundScores) scores.fill(0);
    roster.totals[1] = c.personTotal;
    roster.totals[2] = c.pcTotal;
    roster.roundScores[1][1] = c.personTotal;
    roster.roundScores[2][1] = c.pcTotal;
    roster.currentPlayer = 2;
    for (uint16_t d : AsDraws(c.faces)) sys.ForceRandom({d});
    const uint64_t before = sys.randomDraws;
    ComputerTurn(3, 3);
    // Exactly the scripted rolls happened: one more would have drawn beyond them.
    EXPECT_EQ(sys.randomDraws - before, c.faces.size());
    EXPECT_TRUE(sys.ScriptDone());
    EXPECT_EQ(turn.diceLeft, c.diceLeft);
    EXPECT_EQ(roster.totals[2], c.pcTotalAfter);
  }
}

TEST_F(ComputerTest, AKeyPressedDuringTheTurnIsTakenAfterARoll) {
  roster.currentRound = 1;
  roster.currentPlayer = 2;
  sys.ForceRandom({0, 1, /*roll*/ 2, 2, 2, 2, 2, /*roll*/ 0, 0, 0, 0, 0});
  sys.Type("a");
  bool sawAllScores = false;
  sys.onPoll = [&] {
    if (sys.ScriptDone() && commandBar.currentBar == DoneBar) {
      sawAllScores = ScreenHas("Player     Round1");
      sys.Press(kEnter);
    }
  };
  ComputerTurn(3, 3);
  EXPECT_TRUE(sawAllScores);
  EXPECT_EQ(turn.diceLeft, 0);
  EXPECT_EQ(roster.totals[2], 0);
}

TEST_F(ComputerTest, DemoTurnShowsThePushStopWindowForASecond) {
  settings.fastMode = false;
  settings.soundOn = false;
  settings.demoMode = true;
  roster.currentRound = 1;
  roster.currentPlayer = 2;
  // Blockers 1 and 2 for 15 spins, then one roll that loses everything.
  std::vector<uint16_t> draws;
  for (int i = 0; i < 30; ++i) draws.push_back(static_cast<uint16_t>(i % 2));
  for (uint16_t d : draws) sys.ForceRandom({d});
  // Every tumble of every die shows a blocker face.
  for (int i = 0; i < 200; ++i) sys.ForceRandom({0});
  const uint64_t start = sys.now;
  ComputerTurn(3, 3);
  EXPECT_EQ(turn.diceLeft, 0);
  // Two demo answers of a second each: before the first roll and after it.
  EXPECT_GE(Elapsed(start), 2000u);
}

}  // namespace
}  // namespace dd::test
