/*
 * Exercises one player's dice turn: rolling dice and blockers, scoring a roll, and asking whether
 * to push or stop. Tests set up the shared turn, roster and settings state, queue input or random
 * draws, and then call one step of the turn. Results are read back from that state, from the
 * screen, from the tone log and from the virtual clock, so pacing is checked as exactly as points.
 * Input and forced draws must be queued before the call that consumes them.
 */
#include "game/turn.h"

#include <gtest/gtest.h>

#include "game/session.h"
#include "game/standings.h"
#include "platform/devices/mouse.h"
#include "platform/screen/screen.h"
#include "screens/title.h"
#include "support/game_fixture.h"
#include "ui/attributes.h"
#include "ui/command_bar.h"

namespace dd::test {
namespace {

class TurnTest : public GameWorldTest {
 protected:
  void SetUp() override {
    GameWorldTest::SetUp();
    StartPass();
    SetPlayers({{"Ann"}, {"Bob"}});
    roster.currentRound = 1;
    // Scoring and rolling below are given this same position, 2 and 26, and draw into the tray
    // placed here.
    DrawGameTray(2, 26, "Game  1");
  }
  // A roll as it lies in the tray: blockers and the values of slots 1..n.
  void Lay(uint8_t b1, uint8_t b2, std::initializer_list<uint8_t> dice) {
    // Blockers and dice are stored from index 1; the leading 0 just fills the unused first
    // element.
    turn.blockers = {0, b1, b2};
    turn.diceLeft = 0;
    // The count is raised before it serves as index, so {6, 3} fills slots 1 and 2 and leaves
    // diceLeft at 2. Slots beyond that keep their earlier values.
    for (uint8_t v : dice) turn.dice[++turn.diceLeft] = v;
  }
};

TEST_F(TurnTest, ScoringDieCountsPipByPipWithRisingTones) {
  Lay(1, 2, {4});
  const uint64_t start = sys.now;
  ScoreRoll(2, 26, 1);
  EXPECT_EQ(roster.roundScores[1][1], 4);
  EXPECT_EQ(roster.totals[1], 4);
  EXPECT_EQ(turn.diceLeft, 1);
  // Each pitch is 50 plus three times the new total: totals 1 to 4 give 53, 56, 59 and 62.
  EXPECT_EQ(TonesPlayed(), (std::vector<uint16_t>{53, 56, 59, 62}));
  EXPECT_EQ(Elapsed(start), 360u);
  // Each tone lasts its 60 ms step.
  ASSERT_EQ(sys.tones.size(), 8u);
  // The log holds two entries per tone, so the first two mark the beginning and end of the first
  // one.
  EXPECT_EQ(sys.tones[1].atMs - sys.tones[0].atMs, 60u);
}

TEST_F(TurnTest, SoundOffKeepsThePacing) {
  settings.soundOn = false;
  Lay(1, 2, {6, 3});
  const uint64_t start = sys.now;
  ScoreRoll(2, 26, 2);
  EXPECT_TRUE(sys.tones.empty());
  // Nine pips at 60 ms make 540 of these 720 ms; the rest is pausing outside the pip steps, which
  // also has to survive with sound off.
  EXPECT_EQ(Elapsed(start), 720u);
  EXPECT_EQ(roster.totals[1], 9);
}

TEST_F(TurnTest, LostDieFlashesAndStaysInLostColours) {
  Lay(3, 5, {5});
  // No roll has chosen colours here, so they are set by hand. The lost pair differs from the
  // normal pair, otherwise the attribute check could not tell whether the die was recoloured.
  turn.dieFaceColor = 9;
  turn.diePipColor = 1;
  turn.lostFaceColor = 1;
  turn.lostPipColor = 0;
  const uint64_t start = sys.now;
  ScoreRoll(2, 26, 1);
  EXPECT_EQ(turn.diceLeft, 0);
  EXPECT_EQ(TonesPlayed(), std::vector<uint16_t>(5, 100));
  EXPECT_EQ(Elapsed(start), 400u);
  EXPECT_EQ(AttrAt(18, 28), MakeAttr(0, 1));          // lost colours: face 1, pips 0
  EXPECT_EQ(TextAt(17, 28, 7), std::string(7, ' '));  // arrows removed
}

// One roll with its outcome. A die is lost when its value equals either blocker, and the remaining
// ones add up to the score: blockers 2 and 5 with 2, 5, 2, 1, 6 keep 1 + 6 = 7.
struct RollCase {
  const char* what;
  uint8_t b1, b2;
  std::vector<uint8_t> dice;
  int diceLeftAfter;
  int scoreAfter;
};

TEST_F(TurnTest, WhichDiceAreLost) {
  settings.fastMode = true;
  const RollCase cases[] = {
      {"equal blockers lose only that value", 4, 4, {4, 3, 4, 5, 6}, 3, 14},
      {"three lost, two kept", 2, 5, {2, 5, 2, 1, 6}, 2, 7},
      {"nothing lost", 1, 2, {3, 4, 5, 6, 6}, 5, 24},
      {"all five lost in the first roll: nothing to count down", 1, 2, {1, 2, 2, 1, 1}, 0, 0},
  };
  for (const RollCase& c : cases) {
    // ScoreRoll adds to the existing points, so both figures are cleared before each case.
    roster.roundScores[1][1] = 0;
    roster.totals[1] = 0;
    turn.blockers = {0, c.b1, c.b2};
    turn.diceLeft = static_cast<uint8_t>(c.dice.size());
    for (size_t i = 0; i < c.dice.size(); ++i) turn.dice[i + 1] = c.dice[i];
    const uint64_t start = sys.now;
    ScoreRoll(2, 26, turn.diceLeft);
    EXPECT_EQ(turn.diceLeft, c.diceLeftAfter) << c.what;
    EXPECT_EQ(roster.roundScores[1][1], c.scoreAfter) << c.what;
    EXPECT_EQ(roster.totals[1], c.scoreAfter) << c.what;
    EXPECT_EQ(Elapsed(start), 0u) << c.what;
  }
  EXPECT_TRUE(sys.tones.empty());
}

TEST_F(TurnTest, BustCountsTheRoundBackToZeroWithFallingTones) {
  // Round 2 is being played, so the 13 points of round 1 must survive while the 17 of this round
  // are taken back.
  roster.currentRound = 2;
  roster.roundScores[1][1] = 13;
  roster.roundScores[1][2] = 17;
  roster.totals[1] = 30;
  Lay(1, 2, {1, 2});
  const uint64_t start = sys.now;
  ScoreRoll(2, 26, 2);
  EXPECT_EQ(turn.diceLeft, 0);
  EXPECT_EQ(roster.roundScores[1][2], 0);
  EXPECT_EQ(roster.totals[1], 13);
  const std::vector<uint16_t> tones = TonesPlayed();
  // Both dice are lost, with five flash tones each, before the 17 points are counted down one by
  // one.
  ASSERT_EQ(tones.size(), 10u + 17u);
  // The pitch follows the total after each subtraction: 29 gives 137 first, and 13 gives 89 last.
  for (int i = 0; i < 17; ++i) EXPECT_EQ(tones[10 + i], (29 - i) * 3 + 50) << i;
  EXPECT_EQ(Elapsed(start), 2u * 400u + 17u * 60u);
  // The scorecard shows the result.
  EXPECT_EQ(TextAt(16, 15, 4), "   0");
  EXPECT_EQ(TextAt(20, 15, 4), "  13");
}

TEST_F(TurnTest, RollUsesSlotsOneToN) {
  settings.fastMode = true;
  // 9 is no die value, so a slot that still holds it afterwards was not rolled.
  turn.dice = {0, 9, 9, 9, 9, 9};
  sys.ForceRandom({3, 4});
  RollDice(2, 26, 2);
  // A draw of 3 becomes face 4: the faces are the draws plus one.
  EXPECT_EQ(turn.dice[1], 4);
  EXPECT_EQ(turn.dice[2], 5);
  EXPECT_EQ(turn.dice[3], 9);
  EXPECT_EQ(sys.now, 0u);
  // Slot 1 at column 28, slot 2 at column 38, both on rows 18..21.
  EXPECT_EQ(ReadChar(18, 28), 219);
  EXPECT_EQ(ReadChar(18, 38), 219);
  EXPECT_EQ(ReadChar(18, 48), ' ');
}

TEST_F(TurnTest, RollTimingMatchesTheDiceTravel) {
  settings.soundOn = false;
  uint64_t start = sys.now;
  RollDice(2, 26, 1);
  // Scroll 5 x 50 + 5 x 80; die 1 travels 41 columns: 41 x 8 ms, 20 even steps x 20 ms.
  EXPECT_EQ(Elapsed(start), 650u + 41u * 8u + 20u * 20u);
  start = sys.now;
  // The steps add up to 41 + 31 + 21 + 12 + 15 = 120. Even steps are counted per die, rounded
  // down: 20 + 15 + 10 + 6 + 7 = 58.
  RollDice(2, 26, 5);
  // Steps 41, 31, 21, then 12 and 15 (the last dice tumble in place until 3 x i).
  EXPECT_EQ(Elapsed(start), 650u + 120u * 8u + 58u * 20u);
  EXPECT_TRUE(sys.tones.empty());
}

TEST_F(TurnTest, RollWithSoundClicksEverySecondStep) {
  RollDice(2, 26, 1);
  const std::vector<uint16_t> tones = TonesPlayed();
  // One die travels 41 steps, of which 20 are even, and each of those clicks once.
  EXPECT_EQ(tones.size(), 20u);
  for (uint16_t hz : tones) {
    EXPECT_GE(hz, 131);
    EXPECT_LE(hz, 1730);
  }
}

TEST_F(TurnTest, EachRollMovesThePictureUpOneLane) {
  for (const bool fast : {false, true}) {
    settings.fastMode = fast;
    // Every row gets its own letter, so the distance it moved can be read back. A lane is five
    // rows: row 3 must end up with the letter of row 8, and row 16 with that of row 21, the last
    // one filled.
    for (int r = 3; r <= 21; ++r) FillArea(r, 28, 1, 48, 0x70, static_cast<uint8_t>('a' + r));
    RollDice(2, 26, 1);
    for (int r = 3; r <= 16; ++r) {
      EXPECT_EQ(TextAt(r, 28, 48), std::string(48, static_cast<char>('a' + r + 5))) << r << (fast ? " fast" : "");
    }
  }
}

TEST_F(TurnTest, BlockerSpins) {
  const uint64_t start = sys.now;
  RollBlockers(3, 3);
  EXPECT_EQ(Elapsed(start), 15u * 2u * 60u);
  EXPECT_EQ(TonesPlayed().size(), 30u);
  // These draws are not forced, so the value can be checked only against the range of a die.
  EXPECT_GE(turn.blockers[1], 1);
  EXPECT_LE(turn.blockers[1], 6);
  settings.fastMode = true;
  // The slow spin above left its 30 tones in the log; without clearing them the silence of fast
  // mode could not be checked.
  sys.tones.clear();
  const uint64_t draws = sys.randomDraws;
  sys.ForceRandom({5, 0});
  RollBlockers(3, 3);
  // Fast mode skips the spinning and draws once per blocker.
  EXPECT_EQ(sys.randomDraws - draws, 2u);
  EXPECT_EQ(turn.blockers[1], 6);
  EXPECT_EQ(turn.blockers[2], 1);
  EXPECT_TRUE(sys.tones.empty());
  // Blockers at row 4, columns 5 and 14, white dice.
  EXPECT_EQ(AttrAt(4, 5) & 0x0F, 15);
  EXPECT_EQ(AttrAt(4, 14) & 0x0F, 15);
}

TEST_F(TurnTest, StopBeforeTheFirstRollScoresZero) {
  settings.fastMode = true;
  roster.totals[1] = 21;
  roster.roundScores[1][1] = 0;
  sys.Press(kDown);
  HumanTurn(3, 3);
  EXPECT_EQ(roster.totals[1], 21);
  // Five dice left and an empty first slot show that the turn ended without a roll.
  EXPECT_EQ(turn.diceLeft, 5);
  EXPECT_EQ(turn.dice[1], 0);
  EXPECT_FALSE(turn.pushAnswer);
}

TEST_F(TurnTest, PushStopWindowButtonsAndClicks) {
  settings.fastMode = true;
  mouse.mousePresent = MouseDetect();
  // A right click on Push does nothing; a left click on Push pushes.
  sys.Click(9, 5, 2).Click(9, 5);
  AskPushStop(8, 2);
  EXPECT_TRUE(turn.pushAnswer);
  EXPECT_EQ(LastKey, 0);
  sys.Click(10, 24);
  // The previous answer was a push, so a false result here must come from this call.
  AskPushStop(8, 2);
  EXPECT_FALSE(turn.pushAnswer);
  // Column 13 lies between the buttons.
  sys.Click(9, 14).Click(9, 13).Press(kUp);
  AskPushStop(8, 2);
  EXPECT_TRUE(turn.pushAnswer);
  EXPECT_EQ(commandBar.currentBar, TurnBar);
}

TEST_F(TurnTest, PushStopWindowIsDrawnAndRemoved) {
  settings.fastMode = true;
  const auto before = video.pages[0];
  // The window exists only while the prompt waits for input, so its contents are checked from the
  // poll callback. The key pressed at the end lets the prompt return.
  sys.onPoll = [&] {
    if (!sys.ScriptDone()) return;
    EXPECT_EQ(TextAt(9, 4, 6), "\x18-Push");
    EXPECT_EQ(TextAt(9, 17, 6), "\x19-Stop");
    EXPECT_EQ(AttrAt(8, 2), MakeAttr(DarkColor(1), roster.colors[1]));
    sys.Press(kDown);
  };
  AskPushStop(8, 2);
  // Everything above the command bar is back as it was.
  for (int i = 0; i < 24 * 80 * 2; ++i) ASSERT_EQ(video.pages[0][i], before[i]) << "byte " << i;
}

TEST_F(TurnTest, CommandKeysAtThePushStopPrompt) {
  settings.fastMode = true;
  bool sawAllScores = false;
  sys.Type("a");
  sys.onPoll = [&] {
    if (!sys.ScriptDone()) return;
    // The key depends on what is on screen: Enter closes the score table opened by the letter, and
    // once the prompt is back, Down answers it.
    if (ScreenHas("Player     Round1")) {
      sawAllScores = true;
      sys.Press(kEnter);
    } else {
      sys.Press(kDown);
    }
  };
  AskPushStop(8, 2);
  EXPECT_TRUE(sawAllScores);
  EXPECT_FALSE(turn.pushAnswer);
}

}  // namespace
}  // namespace dd::test
