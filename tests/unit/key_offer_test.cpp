// What each prompt offers a screen without a keyboard: the keys it answers
// to, with the legends a touch screen shows on its buttons.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "game/player_setup.h"
#include "game/session.h"
#include "game/turn.h"
#include "game/turn_prompts.h"
#include "platform/devices/mouse.h"
#include "records/top_ten.h"
#include "support/game_fixture.h"
#include "ui/command_bar.h"
#include "ui/help.h"
#include "ui/keys.h"
#include "ui/yes_no.h"

namespace dd {
// Printed when a case fails.
void PrintTo(const OfferedKey& k, std::ostream* os) { *os << '"' << k.label << "\"=" << int(k.key); }
}  // namespace dd

namespace dd::test {
namespace {

const std::string kEnterPic = "\x11\xd9";

class KeyOfferTest : public GameWorldTest {
 protected:
  void SetUp() override {
    GameWorldTest::SetUp();
    StartPass({"F"});
    mouse.mousePresent = MouseDetect();
    SetPlayers({{"Ann"}, {"PC", true}});
    roster.currentPlayer = 1;
    roster.currentRound = 1;
  }
  // Opens a prompt, notes what it offers at its first wait for a key, and
  // answers it with answer.
  KeyOffer OfferOf(const std::function<void()>& open, KeyCode answer) {
    KeyOffer seen;
    bool noted = false;
    sys.onPoll = [&] {
      if (noted || !sys.ScriptDone()) return;
      noted = true;
      if (!sys.offers.empty()) seen = sys.offers.back();
      sys.Press(answer);
    };
    open();
    sys.onPoll = nullptr;
    EXPECT_TRUE(noted) << "the prompt never waited for a key";
    return seen;
  }
};

using Keys = std::vector<OfferedKey>;

Keys CommandKeys(const Keys& before) {
  Keys k = before;
  for (const OfferedKey& c : Keys{{"Sound", 'S'}, {"Fast", 'F'}, {"TopTen", 'T'}, {"Info", 'I'}, {"Win/Loss", 'W'}}) {
    k.push_back(c);
  }
  return k;
}

// Every prompt: the keys its bar shows and those it answers to without a
// legend (B, D; Alt-C in the Top Ten). Options as "F" leaves them: all on.
TEST_F(KeyOfferTest, EachPromptOffersTheKeysItAnswersTo) {
  Keys turn = CommandKeys({{"F1-Help", kF1}, {"\x18-Push", kUp}, {"\x19-Stop", kDown}, {"AllScores", 'A'}});
  turn.insert(turn.end(), {{"N", 'N'}, {"R", 'R'}, {"P", 'P'}, {"Esc-Exit", kEsc}, {"B-Hide", 'B'}, {"demo", 'D'}});
  Keys prompt = CommandKeys({{"F1-Help", kF1}, {kEnterPic + "-Continue", kEnter}});
  prompt.insert(prompt.end(), {{"R", 'R'}, {"N", 'N'}, {"Esc-Exit", kEsc}, {"B-Hide", 'B'}, {"demo", 'D'}});
  struct Case {
    const char* name;
    std::function<void()> open;
    KeyCode answer;
    Keys keys;
  };
  bool answer = false;
  const std::vector<Case> cases = {
      {"push or stop", [] { AskPushStop(8, 2); }, kDown, turn},
      {"round prompt", [] { ShowRoundPrompt(); }, kEnter, prompt},
      {"next player", [] { ShowNextPlayerPrompt(); }, kEnter, prompt},
      {"yes or no",
       [&] { AskYesNo(10, kCentred, "Play again?", true, answer); },
       'N',
       {{"F1-Help", kF1}, {"Yes", 'Y'}, {"No", 'N'}}},
      {"top ten",
       [] { ShowTopTen(0); },
       kEnter,
       {{"F1-Help", kF1}, {kEnterPic + "-Done", kEnter}, {"Alt-C-Clear", kAltC}}},
      {"help", [] { ShowHelp(kHelpPushStop); }, kEnter, {{kEnterPic + "-Done with help", kEnter}}},
  };
  for (const Case& c : cases) {
    const KeyOffer offer = OfferOf(c.open, c.answer);
    EXPECT_EQ(offer.keys, c.keys) << c.name;
    EXPECT_FALSE(offer.typing) << c.name;
  }
}

TEST_F(KeyOfferTest, OptionLegendsFollowTheOptionsAndDemoModeOffersOnlyItsWayOut) {
  settings.soundOn = false;
  settings.demoMode = false;
  KeyOffer offer = OfferOf([] { ShowRoundPrompt(); }, kEnter);
  const auto has = [&](const std::string& label, KeyCode k) {
    return std::find(offer.keys.begin(), offer.keys.end(), OfferedKey{label, k}) != offer.keys.end();
  };
  EXPECT_TRUE(has("sound", 'S'));
  EXPECT_TRUE(has("demo", 'D'));
  settings.demoMode = true;
  InstallBar(PromptBar);
  EXPECT_EQ(sys.offers.back().keys, (Keys{{"Esc-Exit", kEsc}}));
  settings.demoMode = false;
  ClearBar();
  EXPECT_TRUE(sys.offers.back().keys.empty()) << "a cleared bar still offers keys";
}

// The names prompt takes typing, with the name so far; F3 empties it. Its
// letters on the bar are not offered one by one: the screen's keyboard types.
TEST_F(KeyOfferTest, NamesOfferTypingAndTheNameSoFar) {
  std::vector<KeyOffer> seen;
  int step = 0;
  sys.onPoll = [&] {
    if (!sys.ScriptDone()) return;
    seen.push_back(sys.offers.back());
    switch (step++) {
      case 0: sys.Type("ann"); break;
      case 1: sys.Press(kF3); break;
      case 2: sys.Type("bo").Press(kEnter); break;
      case 3: sys.Press(kEnter); break;  // the list ends
      default: sys.Type("N"); break;     // no PC
    }
  };
  session.playAgainstPC = false;
  EnterPlayerNames(9, 20);
  sys.onPoll = nullptr;
  ASSERT_GE(seen.size(), 5u);
  const Keys names = {
      {"F1-Help", kF1}, {"F2-Color", kF2}, {"F3-Redo", kF3}, {kEnterPic + "-Done", kEnter}, {"Esc-Exit", kEsc}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(seen[i].keys, names) << i;
    EXPECT_TRUE(seen[i].typing) << i;
  }
  // A name takes the printable ASCII characters, and only those: a touch
  // screen's field refuses the rest as the editor would drop them.
  std::string printable;
  for (char c = ' '; c <= '~'; ++c) printable += c;
  EXPECT_EQ(seen[0].takes, printable);
  EXPECT_EQ(seen[0].text, "");
  EXPECT_EQ(seen[1].text, "ann");
  EXPECT_EQ(seen[2].text, "");  // F3 emptied it
  EXPECT_EQ(seen[3].text, "");  // the second name begins
  EXPECT_FALSE(seen[4].typing) << "the question after the names still takes typing";
  EXPECT_EQ(roster.names[1], "bo");
}

class KeyOfferGameTest : public GameWorldTest {};

// A whole game played only through what is offered, as on a touch screen:
// a name typed, every other answer one of the offered keys. At every wait
// each legend of the bar that acts as a key is offered too.
TEST_F(KeyOfferGameTest, AWholeGameCanBePlayedThroughTheOfferAlone) {
  int typed = 0;
  int answered = 0;
  sys.onPoll = [&] {
    const KeyOffer& offer = sys.offers.empty() ? KeyOffer{} : sys.offers.back();
    const bool names = commandBar.currentBar == NamesBar;
    for (int col = 1; col <= 80; ++col) {
      const KeyCode k = commandBar.barKeys[col];
      if (k == 0 || (names && k >= 'A' && k <= 'Z')) continue;
      ASSERT_TRUE(std::any_of(offer.keys.begin(), offer.keys.end(), [&](const OfferedKey& o) { return o.key == k; }))
          << "column " << col << " clicks key " << int(k) << " that is not offered";
    }
    if (!sys.ScriptDone()) return;
    const auto press = [&](const std::string& label) {
      for (const OfferedKey& o : offer.keys) {
        if (o.label == label) {
          sys.Press(o.key);
          ++answered;
          return true;
        }
      }
      return false;
    };
    if (offer.typing) {
      if (typed++ == 0) sys.Type("ann");
      ASSERT_TRUE(press(kEnterPic + "-Done"));
    } else if (ScreenHas("Play again?")) {
      ASSERT_TRUE(press("No"));
    } else if (ScreenHas("Play against the PC?")) {
      ASSERT_TRUE(press("Yes"));
    } else if (!press("\x19-Stop") && !press(kEnterPic + "-Continue") && !press(kEnterPic + "-Done") &&
               !press("Continue") && !press("No")) {
      // Nothing to answer: the computer's turn looks for keys and goes on.
      const BarBuilder bar = commandBar.currentBar;
      ASSERT_TRUE(bar == EmptyBar || bar == NoBar || bar == TurnBar) << "a wait with nothing offered to answer it";
    }
  };
  sys.args = {"F"};
  EXPECT_EQ(RunUntilStopped(), 0);
  EXPECT_GT(answered, 10);
  const std::vector<uint8_t>& table = sys.files["DCDARE.SCR"];
  const std::string stored(table.begin(), table.end());
  EXPECT_NE(stored.find("\x03"
                        "ann"),
            std::string::npos)
      << "the typed name was not stored as typed";
}

}  // namespace
}  // namespace dd::test
