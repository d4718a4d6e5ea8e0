// Whole games, headless, through the scripted platform.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdint>

#include "game/computer.h"
#include "game/session.h"
#include "game/turn.h"
#include "platform/screen/screen.h"
#include "records/stats.h"
#include "records/top_ten.h"
#include "support/auto_player.h"
#include "support/game_fixture.h"
#include "ui/command_bar.h"

namespace dd::test {
namespace {

// Thrown from onPoll to get out of a session that would otherwise go on without end; the test
// expects exactly this type, so another exception still fails it.
struct Done {};

class GameTest2 : public GameWorldTest {};

TEST_F(GameTest2, TwoPeopleAndThePcPlayAWholeGameWithConsistentScores) {
  StartPass({"F"});
  AutoPlayer player;
  player.names = {"Ann", "Bob"};
  player.playAgainstPC = true;
  int polls = 0;
  // Runs while the game is being played, so scores are checked in the middle of turns too. The
  // count of polls guards against a hook that was never called.
  player.check = [&] {
    ++polls;
    ExpectScoresConsistent();
  };
  player.Attach(sys);
  PlayGames();
  EXPECT_EQ(roster.playerCount, 3);
  EXPECT_EQ(roster.names[3], "PC");
  EXPECT_TRUE(roster.isComputer[3]);
  EXPECT_EQ(roster.gameNumber, 1);
  EXPECT_EQ(roster.currentRound, 5);
  EXPECT_GT(player.pushes, 0);
  EXPECT_GT(polls, 50);
  EXPECT_EQ(player.playAgainAnswered, 1);
  ExpectScoresConsistent();
  EXPECT_EQ(stats.gamesCounted, 1);
  // After a single game each player's high can only be that game's total.
  for (int p = 1; p <= 3; ++p) EXPECT_EQ(stats.players[p].high, roster.totals[p]);
  // Every player's final total was offered to the empty table.
  int entries = 0;
  for (int i = 1; i <= 10; ++i) entries += topTen[i].name.empty() ? 0 : 1;
  EXPECT_EQ(entries, 3);
  EXPECT_TRUE(topTenChanged);
}

TEST_F(GameTest2, ThePlatformKnowsWhoseTurnItIsAndWhoThePeopleAre) {
  StartPass({"F"});
  AutoPlayer player;
  player.names = {"Ann", "Bob"};
  player.playAgainstPC = true;
  int asked = 0;
  player.check = [&] {
    // Push or stop is asked of the player on turn, and only then is it a player's.
    if (commandBar.currentBar != TurnBar) return;
    ++asked;
    ASSERT_FALSE(sys.turns.empty());
    EXPECT_EQ(sys.turns.back(), roster.names[roster.currentPlayer]);
  };
  player.Attach(sys);
  PlayGames();
  EXPECT_GT(asked, 10);
  EXPECT_EQ(sys.turnPlayers, (std::vector<std::string>{"Ann", "Bob"}));
  // Each round: Ann's turn, the session's, Bob's, the session's, and the PC's, which is nobody's.
  std::vector<std::string> expected;
  for (int round = 1; round <= 5; ++round) expected.insert(expected.end(), {"Ann", "", "Bob", "", "", ""});
  EXPECT_EQ(sys.turns, expected);
}

TEST_F(GameTest2, APersonWhoseTurnsTheComputerPlaysIsNobodysTurnUntilTheyAreBack) {
  StartPass({"F"});
  AutoPlayer player;
  player.names = {"Ann", "Bob"};
  player.playAgainstPC = false;
  std::vector<int> bobAsked;
  player.check = [&] {
    // From round 2 to 4 the computer plays Bob: nobody is asked for his turn.
    if (roster.currentRound == 2 && roster.currentPlayer == 1) sys.playedByComputer = {"Bob"};
    if (roster.currentRound == 5 && roster.currentPlayer == 1) sys.playedByComputer.clear();
    ExpectScoresConsistent();
  };
  player.push = [&] {
    if (roster.currentPlayer == 2) bobAsked.push_back(roster.currentRound);
    return turn.diceLeft >= 3;
  };
  player.Attach(sys);
  PlayGames();
  bobAsked.erase(std::unique(bobAsked.begin(), bobAsked.end()), bobAsked.end());
  EXPECT_EQ(bobAsked, (std::vector<int>{1, 5}));
  std::vector<std::string> expected;
  for (int round = 1; round <= 5; ++round) {
    const bool computer = round >= 2 && round <= 4;
    expected.insert(expected.end(), {"Ann", "", computer ? "" : "Bob", ""});
  }
  EXPECT_EQ(sys.turns, expected);
  // Still one of the people, with his seat, and no PC added to the game.
  EXPECT_EQ(sys.turnPlayers, (std::vector<std::string>{"Ann", "Bob"}));
  EXPECT_FALSE(roster.isComputer[2]);
  EXPECT_EQ(roster.playerCount, 2);
  EXPECT_FALSE(session.computerPlaysPerson);
}

TEST_F(GameTest2, ADemoGameIsNobodysTurn) {
  sys.args = {"D", "F"};
  sys.onPoll = [&] {
    if (roster.gameNumber == 2) throw Done{};
  };
  EXPECT_THROW(RunSession(), Done);
  EXPECT_FALSE(sys.turns.empty());
  for (const std::string& t : sys.turns) EXPECT_EQ(t, "");
  EXPECT_TRUE(sys.turnPlayers.empty());
}

TEST_F(GameTest2, SeededGamesRepeatExactly) {
  // Holds the totals of the first run; the second run must match the whole array, unused places
  // included.
  std::array<int16_t, 8> first{};
  for (int run = 0; run < 2; ++run) {
    // Both the globals and the fake clock go back to their start, since anything left from the
    // first run could change the second.
    ResetGlobals();
    sys.now = 0;
    StartPass({"F"});
    AutoPlayer player;
    player.names = {"Ann", "Bob"};
    player.playAgainstPC = false;
    player.Attach(sys);
    PlayGames();
    if (run == 0) {
      first = roster.totals;
    } else {
      EXPECT_EQ(roster.totals, first);
    }
  }
}

TEST_F(GameTest2, ABustAfterSeventeenPointsCountsDownToZero) {
  StartPass({"F"});
  SetPlayers({{"Ann"}});
  roster.currentRound = 3;
  roster.roundScores[1][1] = 8;
  roster.roundScores[1][2] = 4;
  roster.totals[1] = 12;
  // Blockers 1 and 2; the first roll scores 3 + 4 + 5 + 5 and loses a 1;
  // the second loses all four dice.
  sys.ForceRandom({0, 1, 2, 3, 4, 4, 0, 0, 1, 0, 1});
  // The forced values are one below the faces: 0, 1 set the blockers; 2, 3, 4, 4, 0 roll 3, 4, 5,
  // 5, 1 for 17 points and one lost die; 0, 1, 0, 1 roll 1, 2, 1, 2 and lose the other four.
  std::vector<int16_t> seen;
  sys.onPoll = [&] {
    if (sys.ScriptDone()) {
      seen.push_back(roster.roundScores[1][3]);
      sys.Press(kUp);
    }
  };
  HumanTurn(3, 3);
  // The round score is noted at each prompt: 0 before the first roll and 17 before the second.
  // There is no third prompt, because the turn is over once no dice are left.
  EXPECT_EQ(seen, (std::vector<int16_t>{0, 17}));
  EXPECT_EQ(roster.roundScores[1][3], 0);
  // The total stays at 8 + 4 from the earlier rounds, so the 17 points were never left standing in
  // it.
  EXPECT_EQ(roster.totals[1], 12);
  EXPECT_EQ(turn.diceLeft, 0);
}

TEST_F(GameTest2, SamePlayersYesStartsGameTwoWithoutSetup) {
  StartPass({"F"});
  AutoPlayer player;
  player.names = {"Ann"};
  player.playAgainstPC = true;
  player.games = 2;
  player.samePlayers = true;
  int setups = 0;
  // -1 means not seen yet. Only the first poll in round 1 of game 2 is taken, before new points
  // can hide totals that were not cleared.
  int16_t totalsAtGameTwoStart = -1;
  player.check = [&] {
    if (commandBar.currentBar == NamesBar && roster.playerCount == 0) ++setups;
    if (roster.gameNumber == 2 && roster.currentRound == 1 && totalsAtGameTwoStart < 0) {
      totalsAtGameTwoStart = static_cast<int16_t>(roster.totals[1] + roster.totals[2]);
    }
  };
  player.Attach(sys);
  PlayGames();
  EXPECT_EQ(roster.gameNumber, 2);
  // Names were typed once for two games, which is the real proof that setup was skipped. The
  // setups counter rises at every poll during setup, so it can only be checked for a minimum.
  EXPECT_EQ(player.namesTyped, 1);
  EXPECT_GE(setups, 1);
  EXPECT_EQ(player.playAgainAnswered, 2);
  EXPECT_EQ(stats.gamesCounted, 2);
  EXPECT_EQ(totalsAtGameTwoStart, 0);
  ExpectScoresConsistent();
}

TEST_F(GameTest2, OnePlayerSeesNoScoreTablesButItsStatistics) {
  StartPass({"F"});
  AutoPlayer player;
  player.names = {"Solo"};
  player.playAgainstPC = false;
  int tables = 0;
  bool statsSeen = false;
  player.check = [&] {
    // Looks only when the scripted keys are used up, that is, when the program is waiting for a
    // new answer.
    if (!sys.ScriptDone()) return;
    if (ScreenHas("Player     Round1")) ++tables;
    if (ScreenHas("Stats after game  1")) statsSeen = true;
  };
  player.Attach(sys);
  PlayGames();
  EXPECT_EQ(roster.playerCount, 1);
  EXPECT_EQ(tables, 0);
  EXPECT_TRUE(statsSeen);
}

TEST_F(GameTest2, DemoModePlaysFiveGamesThenReturnsToTheTitles) {
  sys.args = {"D", "F"};
  std::vector<int16_t> games;
  bool titlesAfterFive = false;
  std::string firstDemoName;
  sys.onPoll = [&] {
    // Polls come many times a game, so a number is noted only when it changes.
    if (games.empty() || games.back() != roster.gameNumber) games.push_back(roster.gameNumber);
    if (roster.gameNumber == 5 && ScreenHas("Presents")) titlesAfterFive = true;
    // Game 1 seen after the titles have returned means that a second pass has begun; the session
    // would go on from there for ever.
    if (titlesAfterFive && roster.gameNumber == 1) throw Done{};
  };
  EXPECT_THROW(RunSession(), Done);
  EXPECT_TRUE(titlesAfterFive);
  // 0 at setup, then games 1..5, then a new pass with new players.
  const std::vector<int16_t> expected{0, 1, 2, 3, 4, 5, 0, 1};
  // Only the last eight numbers are compared, as what is noted before the first setup is of no
  // interest here.
  std::vector<int16_t> tail(games.end() - static_cast<long>(expected.size()), games.end());
  EXPECT_EQ(tail, expected);
  EXPECT_EQ(roster.playerCount, 2);
  EXPECT_TRUE(roster.isComputer[1]);
  EXPECT_TRUE(roster.isComputer[2]);
  EXPECT_NE(roster.names[1], roster.names[2]);
  // The demo never writes the score file.
  EXPECT_TRUE(sys.files.empty());
}

// A page asks before it is closed while a game is under way: from the first
// name to "Play again?", not at the titles, the question or the farewell.
TEST_F(GameTest2, AGameIsUnderWayFromTheFirstNameToPlayAgain) {
  sys.args = {"F"};
  AutoPlayer player;
  player.names = {"Ann"};
  player.games = 2;
  int titles = 0, names = 0, turns = 0, playAgain = 0;
  std::vector<std::string> wrong;
  player.check = [&] {
    const bool under = sys.gameUnderWay;
    const auto expect = [&](bool want, int& seen, const char* where) {
      ++seen;
      if (under != want) wrong.push_back(where);
    };
    if (ScreenHas("Play again?"))
      expect(false, playAgain, "Play again?");
    else if (commandBar.currentBar == NamesBar)
      expect(true, names, "names");
    else if (ScreenHas("-Push"))
      expect(true, turns, "turn");
    else if (ScreenHas("AnyKey-Continue"))
      expect(false, titles, "titles");
  };
  player.Attach(sys);
  EXPECT_EQ(RunUntilStopped(), 0);
  EXPECT_TRUE(wrong.empty()) << wrong.front();
  EXPECT_GE(titles, 1);
  EXPECT_GE(names, 1);
  EXPECT_GE(turns, 2);
  EXPECT_GE(playAgain, 2);
  EXPECT_FALSE(sys.gameUnderWay);  // at the farewell
}

TEST_F(GameTest2, DecliningToPlayAgainEndsAtTheFarewell) {
  sys.args = {"F"};
  AutoPlayer player;
  player.names = {"Ann"};
  player.Attach(sys);
  EXPECT_EQ(RunUntilStopped(), 0);
  EXPECT_TRUE(ScreenHas("Thanks you for playing Dicedare!"));
  EXPECT_EQ(sys.keptRows, 23);
  // Ann and the PC entered the table, so it was saved.
  ASSERT_EQ(sys.files.count("DCDARE.SCR"), 1u);
  EXPECT_EQ(sys.files["DCDARE.SCR"].size(), 240u);
}

TEST_F(GameTest2, EscAndYesLeaveFromThePushStopPrompt) {
  sys.args = {"F"};
  AutoPlayer player;
  player.names = {"Ann"};
  player.leaveWhenAsked = true;
  bool asked = false;
  player.check = [&] {
    // The flag makes sure that Esc is pressed once only; the question that follows is left to the
    // player, who has been told to leave.
    if (sys.ScriptDone() && !asked && commandBar.currentBar == TurnBar) {
      asked = true;
      sys.Press(kEsc);
    }
  };
  player.Attach(sys);
  EXPECT_EQ(RunUntilStopped(), 0);
  EXPECT_TRUE(asked);
  EXPECT_EQ(roster.currentRound, 1);
  EXPECT_TRUE(ScreenHas("Thanks you for playing Dicedare!"));
  // Nothing entered the table, so no file was written.
  EXPECT_TRUE(sys.files.empty());
}

TEST_F(GameTest2, ASignalStopsInOrderAndSavesWhatFarewellWould) {
  sys.args = {"F"};
  AutoPlayer player;
  player.names = {"Ann"};
  player.playAgainstPC = false;
  bool signalled = false;
  player.check = [&] {
    // Once the table has an entry, ask the program to stop.
    if (!signalled && topTenChanged) {
      signalled = true;
      sys.Signal(SIGTERM);
    }
  };
  player.Attach(sys);
  EXPECT_EQ(RunUntilStopped(), 128 + SIGTERM);
  EXPECT_EQ(sys.files.count("DCDARE.SCR"), 1u);
}

// Demo mode switched on after game 5 plays on for ever; the game number
// stops at its largest value instead of turning negative.
TEST_F(GameTest2, AnEndlessDemoNeverShowsANegativeGameNumber) {
  sys.args = {"D", "F"};
  bool jumped = false;
  int gamesAtTheTop = 0;
  int16_t lowest = INT16_MAX;
  uint8_t lastRound = 0;
  bool topShown = false;
  sys.onPoll = [&] {
    if (!jumped && roster.gameNumber == 1) {
      jumped = true;
      // Starting at 32766 leaves one step to the largest value, so the test reaches the limit
      // after a single game.
      roster.gameNumber = INT16_MAX - 1;
    }
    // A counter that wrapped round would show up here as -32768.
    if (jumped) lowest = std::min(lowest, roster.gameNumber);
    EXPECT_FALSE(ScreenHas("Game -"));
    topShown = topShown || ScreenHas("Game 32767");
    // A step from round 5 to round 1 marks the start of a new game. Two such steps with the number
    // at its limit mean that a whole game was played there and another began without raising it.
    if (roster.gameNumber == INT16_MAX && lastRound == 5 && roster.currentRound == 1) ++gamesAtTheTop;
    lastRound = roster.currentRound;
    if (gamesAtTheTop == 2) throw Done{};
  };
  EXPECT_THROW(RunSession(), Done);
  EXPECT_EQ(lowest, INT16_MAX - 1);
  EXPECT_EQ(roster.gameNumber, INT16_MAX);
  EXPECT_TRUE(topShown);
  // A demo game: the table was never written.
  EXPECT_TRUE(sys.files.empty());
}

}  // namespace
}  // namespace dd::test
