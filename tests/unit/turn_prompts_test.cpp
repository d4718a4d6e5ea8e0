#include "game/turn_prompts.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "game/session.h"
#include "game/turn.h"
#include "platform/devices/mouse.h"
#include "support/game_fixture.h"
#include "ui/attributes.h"
#include "ui/command_bar.h"
#include "ui/windows.h"

namespace dd::test {
namespace {

class TurnPromptsTest : public GameWorldTest {
 protected:
  void SetUp() override {
    GameWorldTest::SetUp();
    StartPass({"F"});
    mouse.mousePresent = MouseDetect();
  }
  // Answers the prompt with `key` once, after noting what the screen shows.
  void AnswerWith(uint8_t key) {
    answered = false;
    sys.onPoll = [this, key] {
      if (sys.ScriptDone() && !answered) {
        answered = true;
        shown = video.pages[0];
        sys.Press(key);
      }
    };
  }
  std::string ShownText(int row, int col, int n) const {
    std::string s;
    for (int i = 0; i < n; ++i) s.push_back(static_cast<char>(shown[((row - 1) * 80 + col - 1 + i) * 2]));
    return s;
  }
  std::array<uint8_t, kPageBytes> shown{};
  bool answered = false;
};

TEST_F(TurnPromptsTest, NextPlayerBoxIsCentredOnItsName) {
  SetPlayers({{"Alexandria"}, {"Bo"}});
  const auto before = video.pages[0];
  AnswerWith(kEnter);
  ShowNextPlayerPrompt();
  // A 10-character name: 35 columns wide, starting at column 23.
  EXPECT_EQ(shown[(0 * 80 + 22) * 2], 219);
  EXPECT_EQ(shown[(0 * 80 + 56) * 2], 219);
  EXPECT_EQ(shown[(0 * 80 + 21) * 2], before[(0 * 80 + 21) * 2]);
  EXPECT_EQ(ShownText(2, 25, 31), "Press \x11\xd9 for Alexandria's turn.");
  EXPECT_EQ(shown[(1 * 80 + 24) * 2 + 1], MakeAttr(DarkColor(1), 15));
  EXPECT_EQ(shown[(0 * 80 + 22) * 2 + 1], MakeAttr(DarkColor(1), roster.colors[1]));
  for (int i = 0; i < 24 * 160; ++i) ASSERT_EQ(video.pages[0][i], before[i]) << "byte " << i;
  EXPECT_EQ(LastKey, 0);
  EXPECT_EQ(windowStack.depth, 0);
}

TEST_F(TurnPromptsTest, RoundPromptNamesTheRound) {
  SetPlayers({{"Ann"}});
  roster.currentRound = 3;
  AnswerWith(kEnter);
  ShowRoundPrompt();
  EXPECT_EQ(ShownText(12, 25, 31), "Press \x11\xd9 to start your round #3");
  EXPECT_EQ(shown[(10 * 80 + 22) * 2], 219);  // row 11, column 23
  EXPECT_EQ(shown[(12 * 80 + 56) * 2], 219);  // row 13, column 57
  EXPECT_EQ(shown[(24 * 80 + 8) * 2], 'F');   // PromptBar starts at column 9
}

TEST_F(TurnPromptsTest, ClicksOnTheBoxContinueAndClicksElsewhereDoNot) {
  SetPlayers({{"Ann"}});
  roster.currentRound = 1;
  sys.Click(5, 5).Click(12, 40);
  ShowRoundPrompt();
  EXPECT_EQ(sys.PendingEvents(), 1u);  // only the last release is left
  // A click on the bar's Enter legend continues too.
  sys.Click(25, 17);
  ShowRoundPrompt();
  EXPECT_EQ(sys.PendingEvents(), 1u);
}

TEST_F(TurnPromptsTest, CommandKeysWorkAndTheBarFollowsTheOption) {
  SetPlayers({{"Ann"}, {"Bob"}});
  std::vector<std::string> bars;
  sys.Type("s");
  sys.onPoll = [&] {
    if (!sys.ScriptDone()) return;
    if (commandBar.currentBar == YesNoBar) {
      sys.Type("N");  // sound off
    } else {
      bars.push_back(TextAt(25, 1, 80));
      sys.Press(kEnter);
    }
  };
  ShowNextPlayerPrompt();
  EXPECT_FALSE(settings.soundOn);
  ASSERT_EQ(bars.size(), 1u);
  // PromptBar from column 9: "F1-Help" "◄┘-Continue" then the sound letter, now lower case.
  EXPECT_EQ(bars[0].substr(28, 5), "sound");
}

TEST_F(TurnPromptsTest, RoundLoopShowsPromptsToTheRightPlayers) {
  SetPlayers({{"Ann"}, {"PC", true}});
  int nextPlayerPrompts = 0;
  int roundPrompts = 0;
  sys.onPoll = [&] {
    if (!sys.ScriptDone()) return;
    if (ScreenHas("'s turn.")) ++nextPlayerPrompts;
    if (ScreenHas("to start your round")) ++roundPrompts;
    if (commandBar.currentBar == TurnBar) {
      sys.Press(kDown);
    } else if (commandBar.currentBar != EmptyBar) {
      sys.Press(kEnter);
    }
  };
  PlayRound(3, 3);
  EXPECT_EQ(nextPlayerPrompts, 2);  // the PC gets its prompt too
  EXPECT_EQ(roundPrompts, 1);       // but no round prompt
}

// Program Info opens over itself with I. The window stack has seven levels:
// with the round prompt below, the seventh Info does not fit and is not
// opened, so closing the six that did gives the screen back as it was.
TEST_F(TurnPromptsTest, AWindowBeyondTheStackIsRefusedNotDrawn) {
  SetPlayers({{"Ann"}});
  const auto before = video.pages[0];
  sys.Type("IIIIIII");
  int deepest = 0;
  sys.onPoll = [&] { deepest = std::max<int>(deepest, windowStack.depth); };
  for (int i = 0; i < 6; ++i) sys.Press(kEnter);
  sys.Press(kEnter);  // the round prompt itself
  ShowRoundPrompt();
  EXPECT_EQ(deepest, kWindowLevels);
  EXPECT_TRUE(sys.ScriptDone());
  EXPECT_EQ(windowStack.depth, 0);
  for (int i = 0; i < 24 * 160; ++i) ASSERT_EQ(video.pages[0][i], before[i]) << "byte " << i;
}

}  // namespace
}  // namespace dd::test
