// Command keys pressed while a demo plays: each opens its question or
// window; a window closes by itself a second later, a question waits for
// the person who opened it, and the game goes on. They once froze the
// program with the window never shown.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "game/computer.h"
#include "game/session.h"
#include "game/turn.h"
#include "game/turn_prompts.h"
#include "platform/devices/mouse.h"
#include "support/auto_player.h"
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

// clang-format off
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
// clang-format on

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
    const bool opens = cc.opens != nullptr && (pc.turn || !cc.turnOnly);
    const bool asks = opens && cc.question != nullptr;
    sys.At(start).Press(cc.key);
    // The person answers their own question with its default, 3 s later.
    if (asks) sys.At(start + 3000).Press(kEnter);
    std::vector<BarBuilder> bars;
    uint64_t questionLastSeen = 0;
    sys.onPoll = [&] {
      if (std::find(bars.begin(), bars.end(), commandBar.currentBar) == bars.end()) {
        bars.push_back(commandBar.currentBar);
      }
      if (cc.question != nullptr && ScreenHas(cc.question)) questionLastSeen = sys.now;
    };
    ASSERT_NO_THROW(pc.show());
    sys.onPoll = nullptr;

    EXPECT_EQ(std::find(bars.begin(), bars.end(), cc.opens) != bars.end(), opens);
    if (asks) { EXPECT_GE(questionLastSeen, start + 3000) << "the question did not wait for its answer"; }
    // A window closes by the demo after its second, and the prompt under it
    // then shows for its own second; every default keeps the game on.
    EXPECT_GE(sys.now, start + 1000 + (opens ? 1000 : 0) + (asks ? 2000 : 0));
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

// Esc during a demo asks "Exit Dicedare?", whether the demo was asked for at
// the start or switched on at a prompt of a game under way; Yes leaves.
// Esc in a demo asks "Exit Dicedare?" at every wait, as the demo's bar
// says (Esc-Exit): also at the waits that take no command keys (the tables,
// the questions), whether the demo was asked for at the start or switched on
// at a prompt of a game under way; Yes leaves.
struct DemoEscCase {
  const char* name;
  std::vector<std::string> args;
  bool switchedOnMidGame;
  const char* escAt;  // text on screen when Esc is pressed
};

void PrintTo(const DemoEscCase& c, std::ostream* os) { *os << c.name; }

struct EscIgnored {};

// For a demo switched on in a game under way: the person plays until their
// round prompt, where D and Y switch it on. True while that takes the poll.
bool PlayUntilDemoIsOn(ScriptedPlatform& sys, bool& demoOn, const std::function<void()>& playing) {
  if (demoOn) return false;
  if (ScreenHas("to start your round")) {
    sys.Type("Dy");  // "Demo mode on?" answered Yes
    demoOn = true;
  } else {
    playing();
  }
  return true;
}

class DemoEscTest : public GameWorldTest, public ::testing::WithParamInterface<DemoEscCase> {};

TEST_P(DemoEscTest, EscAsksToExitAndYesLeaves) {
  const DemoEscCase& c = GetParam();
  sys.args = c.args;
  AutoPlayer player;
  player.names = {"Ann"};
  player.playAgainstPC = false;
  player.Attach(sys);
  const std::function<void()> playing = sys.onPoll;
  bool demoOn = !c.switchedOnMidGame;
  bool escPressed = false;
  bool asked = false;
  int pollsSinceEsc = 0;
  std::optional<uint64_t> shownAt;
  sys.onPoll = [&] {
    // The question comes at the next look for a key and stays a second, or
    // the demo has gone on without it.
    if (escPressed && !asked && ++pollsSinceEsc > 1000) throw EscIgnored{};
    if (!sys.ScriptDone()) return;
    if (PlayUntilDemoIsOn(sys, demoOn, playing)) return;
    if (asked) return;
    if (escPressed && ScreenHas("Exit Dicedare?")) {
      // Answered half a second later: the question waits for the user, in
      // a fast demo too.
      shownAt = sys.now;
      asked = true;
      sys.At(sys.now + 500).Type("Y");
    } else if (!escPressed && settings.demoMode && ScreenHas(c.escAt)) {
      escPressed = true;
      sys.Press(kEsc);
    }
  };
  try {
    EXPECT_EQ(RunUntilStopped(), 0);
  } catch (const EscIgnored&) {
    FAIL() << "Esc in the demo was taken and the exit question "
           << (shownAt ? "was answered before the user could" : "never came");
  }
  EXPECT_TRUE(escPressed);
  EXPECT_TRUE(asked);
  EXPECT_TRUE(ScreenHas("Thanks you for playing Dicedare!"));
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Waits, DemoEscTest,
    ::testing::Values(DemoEscCase{"TitleFromTheStart", {"D", "F"}, false, "For everyone who keeps"},
                      DemoEscCase{"PushStopFromTheStart", {"D", "F"}, false, "-Push"},
                      DemoEscCase{"StatsFromTheStart", {"D", "F"}, false, "Stats after game"},
                      DemoEscCase{"PlayAgainFromTheStart", {"D"}, false, "Play again?"},
                      DemoEscCase{"PushStopSwitchedOn", {"F"}, true, "-Push"},
                      DemoEscCase{"TopTenSwitchedOn", {"F"}, true, "Top Ten Scores!"},
                      DemoEscCase{"StatsSwitchedOn", {"F"}, true, "Stats after game"},
                      DemoEscCase{"PlayAgainSwitchedOn", {"F"}, true, "Play again?"},
                      DemoEscCase{"SamePlayersSwitchedOn", {}, true, "Same players?"},
                      DemoEscCase{"PresentsSwitchedOn", {"F"}, true, "Presents Presents"}),
    [](const ::testing::TestParamInfo<DemoEscCase>& info) { return std::string(info.param.name); });

// Leaving a demo by hand: Esc then Y, typed together (during a roll, a
// table, a prompt) or with Y three seconds later, or after other command
// keys, leaves the program, in a demo slow or fast, asked for at the start
// or switched on in a game under way. Ten moments each.
struct LeaveCase {
  const char* name;
  bool fast;
  bool switchedOnMidGame;
  const char* typedFirst;  // other keys before Esc
  uint64_t yLaterMs;       // 0: Y together with Esc
};

void PrintTo(const LeaveCase& c, std::ostream* os) { *os << c.name; }

struct NotLeft {
  uint64_t after;
};

class DemoLeaveTest : public GameWorldTest, public ::testing::WithParamInterface<LeaveCase> {};

TEST_P(DemoLeaveTest, EscThenYLeavesTenOfTen) {
  const LeaveCase& c = GetParam();
  int left = 0;
  uint64_t longest = 0;
  for (int trial = 0; trial < 10; ++trial) {
    SCOPED_TRACE("trial " + std::to_string(trial));
    // clang-format on
    ResetGlobals();
    ScriptedPlatform sys;  // a fresh machine for each trial
    SetPlatform(&sys);
    sys.seed = static_cast<uint32_t>(11 + trial);
    sys.args = c.fast ? std::vector<std::string>{"F"} : std::vector<std::string>{};
    if (!c.switchedOnMidGame) sys.args.push_back("D");
    AutoPlayer player;
    player.names = {"Ann"};
    player.playAgainstPC = false;
    player.Attach(sys);
    const std::function<void()> playing = sys.onPoll;
    bool demoOn = !c.switchedOnMidGame;
    int pollsInDemo = 0;
    std::optional<uint64_t> typedAt;
    uint64_t questionLastSeen = 0;
    sys.onPoll = [&] {
      if (typedAt && sys.now > *typedAt + c.yLaterMs + 30000) throw NotLeft{sys.now - *typedAt};
      if (ScreenHas("Exit Dicedare?")) questionLastSeen = sys.now;
      if (!sys.ScriptDone() || typedAt) return;
      if (PlayUntilDemoIsOn(sys, demoOn, playing)) return;
      // A moment of the demo: some polls in, and in a slow demo some way
      // into whatever runs then (a roll, a count, a prompt's second).
      if (++pollsInDemo < 40 + 157 * trial) return;
      typedAt = sys.now + (c.fast ? 0 : (static_cast<uint64_t>(trial) * 733) % 3000);
      sys.At(*typedAt).Type(c.typedFirst).Press(kEsc);
      if (c.yLaterMs > 0) sys.At(*typedAt + c.yLaterMs);
      sys.Type("Y");
    };
    int code = -1;
    try {
      RunSession();
    } catch (const ProgramStopped& stop) { code = stop.code; } catch (const NotLeft& n) {
      ADD_FAILURE() << "still in the demo " << n.after << " ms after Esc";
    }
    SetPlatform(&this->sys);
    if (code < 0) continue;
    EXPECT_EQ(code, 0);
    ASSERT_TRUE(typedAt.has_value());
    EXPECT_TRUE(ScreenHas("Thanks you for playing Dicedare!"));
    if (c.yLaterMs > 0) {
      EXPECT_GE(questionLastSeen + 100, *typedAt + c.yLaterMs) << "the question did not wait for Y";
    }
    longest = std::max(longest, sys.now - *typedAt - c.yLaterMs);
    ++left;
  }
  EXPECT_EQ(left, 10);
  // Together, the keys act at the demo's next look for a key: at the latest
  // when the roll under way has ended.
  RecordProperty("longest_ms_to_leave", static_cast<int>(longest));
  EXPECT_LE(longest, 8000u);
}

INSTANTIATE_TEST_SUITE_P(Demos, DemoLeaveTest,
                         ::testing::Values(LeaveCase{"SlowFromTheStartTogether", false, false, "", 0},
                                           LeaveCase{"SlowFromTheStartYLater", false, false, "", 3000},
                                           LeaveCase{"SlowFromTheStartAfterOtherKeys", false, false, "xzq", 0},
                                           LeaveCase{"FastFromTheStartTogether", true, false, "", 0},
                                           LeaveCase{"FastFromTheStartYLater", true, false, "", 3000},
                                           LeaveCase{"FastFromTheStartAfterOtherKeys", true, false, "xzq", 0},
                                           LeaveCase{"SlowSwitchedOnTogether", false, true, "", 0},
                                           LeaveCase{"SlowSwitchedOnYLater", false, true, "", 3000},
                                           LeaveCase{"FastSwitchedOnTogether", true, true, "", 0},
                                           LeaveCase{"FastSwitchedOnYLater", true, true, "", 3000}),
                         [](const ::testing::TestParamInfo<LeaveCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace dd::test
