/*
 * Runs the player-name dialog on scripted keys and checks the roster, statistics and screen it
 * leaves. Keys are queued with sys.Type and sys.Press before EnterPlayerNames(9, 20) is called.
 * Answers that depend on what is showing are typed from sys.onPoll while the dialog runs. The
 * results are read from globals such as roster, session and commandBar, whose player entries count
 * from 1.
 */
#include "game/player_setup.h"

#include <gtest/gtest.h>

#include "game/session.h"
#include "platform/devices/mouse.h"
#include "platform/screen/screen.h"
#include "records/stats.h"
#include "support/game_fixture.h"
#include "ui/attributes.h"
#include "ui/command_bar.h"
#include "ui/windows.h"

namespace dd::test {
namespace {

class PlayerSetupTest : public GameWorldTest {
 protected:
  void SetUp() override {
    GameWorldTest::SetUp();
    StartPass({"F"});
  }
  // Answers "Play against the PC?" with the given letter when it shows.
  void AnswerPcQuestion(const char* answer) {
    // Waiting for ScriptDone() keeps the answer out of the name fields: it is typed once the
    // queued names are used up. The hook keeps the pointer, so the text must outlive the dialog; a
    // literal does.
    sys.onPoll = [this, answer] {
      if (sys.ScriptDone() && commandBar.currentBar == YesNoBar) sys.Type(answer);
    };
  }
};

TEST_F(PlayerSetupTest, NamesAndThePcOpponent) {
  // Values other than zero, so that the reset checked below can be seen.
  stats.players[1].wins = 3;
  stats.gamesCounted = 4;
  roster.gameNumber = 6;
  // The blanks around Bob are trimmed, and the last Enter, on an empty third field, ends the
  // entry.
  sys.Type("Ann\r  Bob \r\r");
  AnswerPcQuestion("Y");
  const auto before = video.pages[0];
  EnterPlayerNames(9, 20);
  EXPECT_EQ(roster.playerCount, 3);
  EXPECT_EQ(roster.names[1], "Ann");
  EXPECT_EQ(roster.names[2], "Bob");
  EXPECT_EQ(roster.names[3], "PC");
  EXPECT_FALSE(roster.isComputer[1]);
  EXPECT_TRUE(roster.isComputer[3]);
  EXPECT_EQ(roster.gameNumber, 0);
  EXPECT_EQ(roster.currentPlayer, 1);
  EXPECT_EQ(stats.players[1].wins, 0);
  EXPECT_EQ(stats.gamesCounted, 0);
  EXPECT_TRUE(mouse.pointerWanted);
  EXPECT_EQ(LastKey, 0);
  EXPECT_EQ(windowStack.depth, 0);
  // The screen comes back; the bar row is cleared.
  for (int i = 0; i < 24 * 160; ++i) ASSERT_EQ(video.pages[0][i], before[i]) << i;
  EXPECT_EQ(commandBar.currentBar, NoBar);
}

TEST_F(PlayerSetupTest, AnEmptyFirstNameIsAskedAgain) {
  // An empty field and one of blanks are both refused; Zed is accepted, and then an empty field
  // ends the entry.
  sys.Type("\r   \rZed\r\r");
  AnswerPcQuestion("N");
  EnterPlayerNames(9, 20);
  EXPECT_EQ(roster.playerCount, 1);
  EXPECT_EQ(roster.names[1], "Zed");
  EXPECT_FALSE(session.playAgainstPC);
}

TEST_F(PlayerSetupTest, SevenNamesEndTheEntryWithoutThePcQuestion) {
  sys.Type("A\rB\rC\rD\rE\rF\rG\r");
  bool asked = false;
  sys.onPoll = [&] { asked = asked || commandBar.currentBar == YesNoBar; };
  EnterPlayerNames(9, 20);
  EXPECT_FALSE(asked);
  EXPECT_EQ(roster.playerCount, 7);
  EXPECT_EQ(roster.names[7], "G");
  EXPECT_FALSE(session.playAgainstPC);
  // The No becomes the default the next time in this pass.
  sys.Type("A\r\r\r");
  // The first Enter takes A, the second ends the entry and the third accepts the default answer.
  EnterPlayerNames(9, 20);
  EXPECT_EQ(roster.playerCount, 1);
  EXPECT_FALSE(session.playAgainstPC);
}

TEST_F(PlayerSetupTest, SixNamesAndYesGiveSevenPlayers) {
  sys.Type("A\rB\rC\rD\rE\rF\r\r");
  AnswerPcQuestion("Y");
  EnterPlayerNames(9, 20);
  EXPECT_EQ(roster.playerCount, 7);
  EXPECT_EQ(roster.names[7], "PC");
  EXPECT_TRUE(roster.isComputer[7]);
  EXPECT_EQ(roster.colors[7], 8);  // the PC keeps its slot's colour
}

TEST_F(PlayerSetupTest, LongNamesAreCutToTen) {
  // Insert mode lets the text grow past the field; the name keeps ten characters.
  sys.Press(210).Type("ABCDEFGHIJKLMN\r\r");
  AnswerPcQuestion("N");
  EnterPlayerNames(9, 20);
  // Past the field each character goes in at the last column, pushing the rest on.
  EXPECT_EQ(roster.names[1], "ABCDEFGHIN");
}

TEST_F(PlayerSetupTest, F2CyclesTheColourAndF3ClearsTheName) {
  roster.colors[1] = 14;
  sys.Press(kF2);
  sys.Type("Xy").Press(kF3).Type("Ann\r\r");
  AnswerPcQuestion("N");
  EnterPlayerNames(9, 20);
  EXPECT_EQ(roster.colors[1], 8);
  EXPECT_EQ(roster.names[1], "Ann");
  InitPalette();
  const uint8_t start = roster.colors[1];
  for (int i = 0; i < 7; ++i) sys.Press(kF2);
  sys.Type("B\r\r");
  // The hook set for the first run is still installed and answers the PC question here too.
  EnterPlayerNames(9, 20);
  EXPECT_EQ(roster.colors[1], start);
}

TEST_F(PlayerSetupTest, EscAnsweredNoKeepsTheHalfTypedName) {
  sys.Type("Jo").Press(kEsc);
  bool exitAsked = false;
  sys.onPoll = [&] {
    if (!sys.ScriptDone() || commandBar.currentBar != YesNoBar) return;
    // The exit question and the PC question share YesNoBar, so the text on the screen tells them
    // apart.
    if (ScreenHas("Exit Dicedare?")) {
      exitAsked = true;
      sys.Type("N");
      // End puts the cursor behind the kept "Jo", so the e makes "Joe".
      sys.Press(kEnd).Type("e\r\r");
    } else {
      sys.Type("N");
    }
  };
  EnterPlayerNames(9, 20);
  EXPECT_TRUE(exitAsked);
  EXPECT_EQ(roster.names[1], "Joe");
}

TEST_F(PlayerSetupTest, BoxGrowsARowPerPlayer) {
  sys.Type("Ann\r");
  std::string row10, row11, border;
  bool captured = false;
  sys.onPoll = [&] {
    if (!sys.ScriptDone()) return;
    if (captured) {
      sys.Type("N");  // the PC question
      return;
    }
    captured = true;
    // The text starts at column 20, the box's edge, so index 1 of row10 is column 21.
    row10 = TextAt(10, 20, 16);
    row11 = TextAt(11, 21, 3);
    border = TextAt(9, 21, 14);
    sys.Press(kEnter);
  };
  EnterPlayerNames(9, 20);
  EXPECT_EQ(border, " Player Names ");
  EXPECT_EQ(row10.substr(1, 3), " 1:");
  EXPECT_EQ(row10.substr(4, 3), "Ann");
  EXPECT_EQ(row11, " 2:");
}

TEST_F(PlayerSetupTest, DemoModeFillsTwoDifferentDemoNames) {
  StartPass({"F", "D"});
  for (int run = 0; run < 5; ++run) {
    EnterPlayerNames(9, 20);
    EXPECT_EQ(roster.playerCount, 2);
    EXPECT_NE(roster.names[1], roster.names[2]);
    EXPECT_TRUE(roster.isComputer[1]);
    EXPECT_TRUE(roster.isComputer[2]);
    bool known = false;
    for (int k = 1; k <= 6; ++k) known = known || roster.names[1] == roster.demoNames[k];
    EXPECT_TRUE(known) << roster.names[1];
  }
}

}  // namespace
}  // namespace dd::test
