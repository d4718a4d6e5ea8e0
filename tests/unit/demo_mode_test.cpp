// Command keys pressed while a demo plays: each opens its question or
// window, which the demo answers by itself a second later, and the game
// goes on. They once froze the program with the window never shown.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "game/computer.h"
#include "game/session.h"
#include "game/turn.h"
#include "game/turn_prompts.h"
#include "platform/devices/mouse.h"
#include "support/game_fixture.h"
#include "ui/command_bar.h"
#include "ui/keys.h"
#include "ui/windows.h"

namespace dd::test {
namespace {

struct CommandCase {
  const char* name;
  KeyCode key;
  BarBuilder opens;      // the bar of the window the key opens; nullptr: none
  const char* question;  // text of its question, if it asks one
  bool turnOnly;         // a key of the Push/Stop prompt only
};

const std::vector<CommandCase> kCommands = {
    {"Sound", 'S', YesNoBar, "Sounds on?", false},
    {"Fast", 'f', YesNoBar, "Fast mode on?", false},
    {"Demo", 'D', YesNoBar, "Demo mode on?", false},
    {"NextPlayer", 'n', YesNoBar, "for next player's turn", false},
    {"Round", 'R', YesNoBar, "to start round", false},
    {"Pips", 'P', YesNoBar, "Pips (dots) on dice?", true},
    {"TopTen", 'T', DoneBar, nullptr, false},
    {"WinLoss", 'w', DoneBar, nullptr, false},
    {"Info", 'I', DoneBar, nullptr, false},
    {"AllScores", 'a', DoneBar, nullptr, true},
    {"Exit", kEsc, YesNoBar, "Exit ", false},
};

void PrintTo(const CommandCase& c, std::ostream* os) { *os << c.name; }

struct PromptCase {
  const char* name;
  bool turn;
  std::function<void()> show;
};

class DemoCommandKeyTest : public GameWorldTest, public ::testing::WithParamInterface<CommandCase> {
 protected:
  void SetUp() override {
    GameWorldTest::SetUp();
    StartPass({"D"});
    mouse.mousePresent = MouseDetect();
    SetPlayers({{"Ann", true}, {"Bo", true}});
  }
};

TEST_P(DemoCommandKeyTest, OpensItsWindowWhichTheDemoAnswers) {
  const CommandCase& cc = GetParam();
  const std::vector<PromptCase> prompts = {
      {"PushStop", true, [] { AskPushStop(8, 2); }},
      {"NextPlayer", false, [] { ShowNextPlayerPrompt(); }},
  };
  for (const PromptCase& pc : prompts) {
    SCOPED_TRACE(pc.name);
    const bool soundBefore = settings.soundOn;
    const uint64_t start = sys.now;
    sys.At(start).Press(cc.key);
    std::vector<BarBuilder> bars;
    bool questionSeen = false;
    sys.onPoll = [&] {
      if (std::find(bars.begin(), bars.end(), commandBar.currentBar) == bars.end()) {
        bars.push_back(commandBar.currentBar);
      }
      if (cc.question != nullptr && ScreenHas(cc.question)) questionSeen = true;
    };
    ASSERT_NO_THROW(pc.show());
    sys.onPoll = nullptr;

    const bool opens = cc.opens != nullptr && (pc.turn || !cc.turnOnly);
    EXPECT_EQ(std::find(bars.begin(), bars.end(), cc.opens) != bars.end(), opens);
    if (opens && cc.question != nullptr) {
      EXPECT_TRUE(questionSeen);
    }
    // Answered by the demo after its second; every default keeps the game on.
    EXPECT_GE(sys.now, start + 1000);
    EXPECT_TRUE(settings.demoMode);
    EXPECT_EQ(settings.soundOn, soundBefore);
    EXPECT_EQ(LastKey, 0);
    EXPECT_EQ(windowStack.depth, 0);
    EXPECT_TRUE(sys.ScriptDone());
  }
}

INSTANTIATE_TEST_SUITE_P(Keys, DemoCommandKeyTest, ::testing::ValuesIn(kCommands),
                         [](const ::testing::TestParamInfo<CommandCase>& info) { return info.param.name; });

// Demo mode switched off at a demo turn's Push/Stop: the window was only
// shown, the computer plays the turn, so the window closes after that one
// wait instead of waiting for an Up or Down that nothing would use.
class DemoPushStopTest : public GameWorldTest {};

TEST_F(DemoPushStopTest, SwitchingDemoOffClosesTheShownWindow) {
  StartPass({"D"});
  SetPlayers({{"Ann", true}, {"Bo", true}});
  bool switched = false;
  sys.onPoll = [&] {
    if (!switched && commandBar.currentBar == TurnBar && sys.ScriptDone()) {
      switched = true;
      sys.Type("DN");  // "Demo mode on?" answered No
    }
  };
  roster.currentPlayer = 1;
  ASSERT_NO_THROW(ComputerTurn(3, 3));  // no key was needed after the answer
  EXPECT_TRUE(switched);
  EXPECT_FALSE(settings.demoMode);
  EXPECT_EQ(windowStack.depth, 0);
  EXPECT_TRUE(sys.ScriptDone());
}

}  // namespace
}  // namespace dd::test
