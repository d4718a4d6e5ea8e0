/*
 * Checks how a pass of the game is set up: option letters from the command line become settings,
 * and the shared state for screen, mouse, players, scores and texts gets its starting values. The
 * tests put arguments and hardware facts into the scripted platform or spoil some shared state,
 * run the setup step, then read that same state back. Order matters where one step reads what
 * another left, as when the parser takes its monochrome default from the detected screen.
 */
#include "game/session.h"

#include <gtest/gtest.h>

#include "platform/devices/mouse.h"
#include "platform/screen/screen.h"
#include "records/top_ten.h"
#include "support/game_fixture.h"
#include "ui/attributes.h"
#include "ui/command_bar.h"
#include "ui/windows.h"

namespace dd::test {
namespace {

class SessionTest : public GameWorldTest {};

struct ArgsCase {
  std::vector<std::string> args;
  Settings expected;
};

// Starts from the default settings, so a case names only what its letters change. The plain
// function pointer accepts only lambdas that capture nothing.
Settings With(void (*change)(Settings&)) {
  Settings s;
  change(s);
  return s;
}

TEST_F(SessionTest, CommandLineLettersToggleOptions) {
  // Each letter flips its option, in either case and across arguments: "ss" and "S", "S" both end
  // where they began. In the two long arguments F is the 20th character, which counts, and then
  // the 21st, which does not.
  const ArgsCase cases[] = {
      {{}, Settings{}},
      {{"DEMO"}, With([](Settings& s) {
         s.demoMode = true;
         s.mouseOff = true;
       })},
      {{"ss"}, Settings{}},
      {{"S", "S"}, Settings{}},
      {{"/S"}, With([](Settings& s) { s.soundOn = false; })},
      {{"-s"}, With([](Settings& s) { s.soundOn = false; })},
      {{"SF"}, With([](Settings& s) {
         s.soundOn = false;
         s.fastMode = true;
       })},
      {{"bnprt"}, With([](Settings& s) {
         s.monochrome = true;
         s.nextPlayerPrompt = false;
         s.pipsOnDice = false;
         s.roundPrompt = false;
         s.useTopTenFile = false;
       })},
      // Only the first 20 characters of an argument count.
      {{"xxxxxxxxxxxxxxxxxxxF"}, With([](Settings& s) { s.fastMode = true; })},
      {{"xxxxxxxxxxxxxxxxxxxxF"}, Settings{}},
      {{"hello 123"}, Settings{}},
  };
  // Nothing is reset between cases, so this also proves that parsing starts from the defaults:
  // "ss" right after "DEMO" must give plain settings again.
  for (const ArgsCase& c : cases) {
    sys.args = c.args;
    ParseCommandLine();
    // The first case has no arguments, so there is no element 0 to use as its label.
    const std::string label = c.args.empty() ? "(none)" : c.args[0];
    EXPECT_EQ(settings.soundOn, c.expected.soundOn) << label;
    EXPECT_EQ(settings.fastMode, c.expected.fastMode) << label;
    EXPECT_EQ(settings.demoMode, c.expected.demoMode) << label;
    EXPECT_EQ(settings.pipsOnDice, c.expected.pipsOnDice) << label;
    EXPECT_EQ(settings.roundPrompt, c.expected.roundPrompt) << label;
    EXPECT_EQ(settings.nextPlayerPrompt, c.expected.nextPlayerPrompt) << label;
    EXPECT_EQ(settings.monochrome, c.expected.monochrome) << label;
    EXPECT_EQ(settings.mouseOff, c.expected.mouseOff) << label;
    EXPECT_EQ(settings.useTopTenFile, c.expected.useTopTenFile) << label;
  }
}

TEST_F(SessionTest, MonochromeDefaultFollowsTheDisplay) {
  sys.caps = {2, false};
  // Must run before parsing, which takes the monochrome default from what is detected here. B
  // flips that default, so on this display it turns monochrome off, while in the table above it
  // turns it on.
  DetectScreen();
  sys.args = {};
  ParseCommandLine();
  EXPECT_TRUE(settings.monochrome);
  sys.args = {"B"};
  ParseCommandLine();
  EXPECT_FALSE(settings.monochrome);
}

TEST_F(SessionTest, InitPassResetsThePass) {
  StartPass();
  // These values differ from the starting ones, so the checks after InitPass show a real reset:
  // color 2 goes from 8 back to 13.
  roster.colors[2] = 8;
  windowStack.depth = 3;
  topTen[1].score = 50;
  topTenChanged = true;
  session.samePlayers = true;
  session.playAgainstPC = false;
  InitPass();
  EXPECT_EQ(windowStack.depth, 0);
  EXPECT_EQ(roster.colors[2], 13);
  EXPECT_EQ(topTen[1].score, 0);
  EXPECT_FALSE(topTenChanged);
  EXPECT_FALSE(session.samePlayers);
  EXPECT_TRUE(session.playAgainstPC);
  EXPECT_EQ(commandBar.barRow, 25);
  EXPECT_EQ(commandBar.currentBar, NoBar);
  EXPECT_EQ(video.cursorShape, HiddenCursor);
  EXPECT_TRUE(mouse.mousePresent);
  EXPECT_FALSE(mouse.pointerWanted);
  EXPECT_EQ(texts.title, "Dicedare");
  EXPECT_EQ(texts.version, "v1.1");
  EXPECT_EQ(texts.scoreFileStem, "DCDARE");
  EXPECT_EQ(session.roundOptionRow, 10);
  EXPECT_EQ(session.roundPromptRow, 11);
  EXPECT_EQ(session.nextPlayerPromptRow, 1);
  EXPECT_TRUE(session.navigationKeys.Contains(kHome));
  EXPECT_EQ(session.navigationKeys.length, 6);
}

TEST_F(SessionTest, MouseFoundIsConfinedToTheScreenAndPlacedTopLeft) {
  mouse.pointerWanted = true;
  StartPass();
  EXPECT_TRUE(mouse.mousePresent);
  EXPECT_FALSE(mouse.pointerWanted);
  EXPECT_EQ(sys.mouseLimits.minX, 0);
  // 632 is 79 * 8 and 192 is 24 * 8, the start of column 80 and row 25 in cells of eight units.
  EXPECT_EQ(sys.mouseLimits.maxX, 632);
  EXPECT_EQ(sys.mouseLimits.minY, 0);
  EXPECT_EQ(sys.mouseLimits.maxY, 192);
  // Refreshes the three fields passed to it, column before row; cells count from 1, so the top
  // left is 1, 1.
  MouseStatus(mouse.buttons, mouse.mouseCol, mouse.mouseRow);
  EXPECT_EQ(mouse.mouseRow, 1);
  EXPECT_EQ(mouse.mouseCol, 1);
}

TEST_F(SessionTest, MouseOffOrMissingMeansNoMouse) {
  StartPass({"M"});
  EXPECT_FALSE(mouse.mousePresent);
  sys.mouseInstalled = false;
  StartPass();
  EXPECT_FALSE(mouse.mousePresent);
}

TEST_F(SessionTest, HeldTextsFitTheirFields) {
  StartPass();
  EXPECT_LE(texts.title.size(), 15u);
  EXPECT_LE(texts.version.size(), 10u);
  EXPECT_LE(texts.notice.size(), 23u);
  // "DCDARE" fills this limit exactly.
  EXPECT_LE(texts.scoreFileStem.size(), 6u);
  EXPECT_LE(texts.author.size(), 13u);
  EXPECT_LE(texts.address1.size(), 28u);
  EXPECT_LE(texts.address2.size(), 28u);
  for (int i = 1; i <= 6; ++i) EXPECT_LE(roster.demoNames[i].size(), 10u);
  EXPECT_EQ(roster.demoNames[1], "Vop");
  EXPECT_EQ(roster.demoNames[6], "Fizzo");
}

TEST_F(SessionTest, TotalsAndRoundScoresReset) {
  StartPass();
  roster.totals[3] = 12;
  roster.roundScores[7][5] = 9;
  roster.currentRound = 5;
  ResetTotals();
  EXPECT_EQ(roster.totals[3], 0);
  EXPECT_EQ(roster.currentRound, 0);
  // ResetTotals leaves the round scores alone; clearing everything takes both calls.
  EXPECT_EQ(roster.roundScores[7][5], 9);
  ClearRoundScores();
  EXPECT_EQ(roster.roundScores[7][5], 0);
}

}  // namespace
}  // namespace dd::test
