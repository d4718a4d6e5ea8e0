/*
 * Checks the help topics' text and the window that shows them. Input is scripted: ShowHelp either
 * meets something that closes the window and returns, or runs out of script and throws
 * ScriptExhausted. The throw leaves the window on the page, so the geometry tests expect it and
 * then read the cells. Where ShowHelp returns, the tests compare the page, the window stack, the
 * command bar and the pointer with what was there before. Any setup of bar, windows or settings
 * must therefore come before the copy of the page is taken.
 */
#include "ui/help.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "game/session.h"
#include "platform/devices/mouse.h"
#include "platform/screen/screen.h"
#include "support/fixture.h"
#include "ui/attributes.h"
#include "ui/command_bar.h"
#include "ui/keys.h"
#include "ui/windows.h"

namespace dd::test {
namespace {

// The page is painted only after the base fixture is set up, so it already has content when help
// opens and the tests can compare the cells around and under the window.
class HelpTest : public GameTest {
 protected:
  void SetUp() override {
    GameTest::SetUp();
    PaintDistinct();
  }
};

struct TopicCase {
  const HelpTopic* topic;
  std::string title;
  // Lines not listed must have no trailing blanks. For Statistics, {4, 31} means lines[3] ends in
  // 31 blanks, which leaves 9 of its 40 columns up to the last visible character.
  std::vector<std::pair<int, int>> trailingBlanks;  // line 1..10, count
};

// clang-format off
const std::vector<TopicCase> kTopics = {
    {&kHelpAllScores, "All Scores", {{1, 4}, {4, 5}, {5, 2}, {6, 1}}},
    {&kHelpPushStop, "Push/Stop", {}},
    {&kHelpYesNo, "Yes/No Question", {}},
    {&kHelpTopTen, "Top Ten Scores", {}},
    {&kHelpStatistics, "Statistics", {{1, 3}, {2, 5}, {3, 2}, {4, 31}, {6, 2}}},
    {&kHelpProgramInfo, "Program Info", {}},
    {&kHelpRoundPrompt, "Round Prompt", {}},
    {&kHelpNextPlayer, "Next Player's Turn", {}},
    {&kHelpPlayerNames, "Input Players' Names", {{1, 3}}},
};
// clang-format on

size_t TrailingBlanks(std::string_view s) {
  // Counts back from the end. The size check comes first, so an empty string gives 0 and an
  // all-blank one gives its full length.
  size_t n = 0;
  while (n < s.size() && s[s.size() - 1 - n] == ' ') ++n;
  return n;
}

TEST(HelpTopicsTest, TitlesAndLinesFitAndKeepTheirTrailingBlanks) {
  for (const TopicCase& tc : kTopics) {
    SCOPED_TRACE(tc.title);
    EXPECT_EQ(tc.topic->title, tc.title);
    int nonEmpty = 0;
    // Counts from 1 to match the line numbers in kTopics, hence the i - 1 when indexing lines.
    for (int i = 1; i <= 10; ++i) {
      SCOPED_TRACE(i);
      const std::string_view line = tc.topic->lines[i - 1];
      EXPECT_LE(line.size(), 40u);
      if (!line.empty()) ++nonEmpty;
      size_t expected = 0;
      for (const auto& [n, count] : tc.trailingBlanks) {
        if (n == i) expected = static_cast<size_t>(count);
      }
      EXPECT_EQ(TrailingBlanks(line), expected);
      // Padded lines fill the whole width of a line.
      if (expected > 0) { EXPECT_EQ(line.size(), 40u); }
      EXPECT_EQ(line.find('\t'), std::string_view::npos);
    }
    EXPECT_GE(nonEmpty, 3);
  }
}

TEST(HelpTopicsTest, QuotesArePlainAndIndentsKept) {
  EXPECT_EQ(kHelpPushStop.lines[1], "to \"Push\" (keep rolling) or \"Stop\".");
  EXPECT_EQ(kHelpAllScores.lines[3], "It is shown when you enter the \"All     ");
  EXPECT_EQ(kHelpTopTen.lines[4], "\"TopTen\" (T) command, and also is shown");
  EXPECT_EQ(kHelpYesNo.lines[3], "sing \"Y\" for yes, \"N\" for no.");
  EXPECT_EQ(kHelpStatistics.lines[5], "The statistics, for each player,  are:  ");
  EXPECT_EQ(kHelpStatistics.lines[9], "    Number of wins (ties included)");
  EXPECT_EQ(kHelpNextPlayer.lines[1], "each player's turn.  It helps keep");
  EXPECT_EQ(kHelpTopTen.lines[6].size(), 40u);
}

TEST(HelpTopicsTest, NoHelpIsEmpty) {
  EXPECT_TRUE(NoHelp.title.empty());
  for (const auto& line : NoHelp.lines) EXPECT_TRUE(line.empty());
}

TEST_F(HelpTest, WindowGeometry) {
  EnableMouse();
  mouse.pointerWanted = true;
  ShowMouse();  // as the prompt loop leaves it
  const auto before = video.pages[0];
  // Nothing is scripted, so the first wait for input throws with the window fully drawn and still
  // open.
  EXPECT_THROW(ShowHelp(kHelpStatistics), ScriptExhausted);
  const Palette& p = palette;

  EXPECT_EQ(windowStack.depth, 1);
  // Levels count from 1, so at depth 1 the help window is levels[1]. The saved area includes the
  // shadow: rows 6 to 6 + 15 - 1 = 20 and columns 19 to 19 + 45 - 1 = 63, one more each way than
  // the frame.
  const SavedWindow& w = windowStack.levels[1];
  EXPECT_EQ(w.row, 6);
  EXPECT_EQ(w.column, 19);
  EXPECT_EQ(w.height, 15);
  EXPECT_EQ(w.width, 45);

  // Frame style 5 over rows 6..19 and columns 19..62.
  EXPECT_EQ(ReadChar(6, 19), 219);
  EXPECT_EQ(ReadChar(6, 62), 219);
  EXPECT_EQ(ReadChar(19, 19), 219);
  EXPECT_EQ(ReadChar(19, 62), 219);
  EXPECT_EQ(ReadChar(6, 40), 223);
  EXPECT_EQ(ReadChar(19, 40), 220);
  EXPECT_EQ(ReadChar(12, 19), 219);
  EXPECT_EQ(ReadChar(12, 62), 219);
  EXPECT_EQ(AttrAt(6, 19), p.helpFrameAttr);
  EXPECT_EQ(AttrAt(19, 62), p.helpFrameAttr);
  EXPECT_EQ(AttrAt(12, 62), p.helpFrameAttr);

  // The title on the top edge, in the text attribute.
  EXPECT_EQ(TextAt(6, 21, 19), " Help (Statistics) ");
  EXPECT_EQ(AttrAt(6, 21), p.helpTextAttr);
  EXPECT_EQ(AttrAt(6, 39), p.helpTextAttr);
  // The framed title is 19 characters, columns 21 to 39, so the edge must show again directly on
  // both sides of it.
  EXPECT_EQ(ReadChar(6, 20), 223);
  EXPECT_EQ(ReadChar(6, 40), 223);

  // Rows 7 and 18 blank, the ten lines at rows 8..17 from column 21.
  EXPECT_EQ(TextAt(7, 20, 42), std::string(42, ' '));
  EXPECT_EQ(TextAt(18, 20, 42), std::string(42, ' '));
  for (int i = 0; i < 10; ++i) {
    SCOPED_TRACE(i);
    std::string expected(kHelpStatistics.lines[i]);
    // The inside is 42 columns, 20 to 61: one blank, then 41 cells. A line has at most 40
    // characters, so a blank also remains before the right edge.
    expected.resize(41, ' ');
    EXPECT_EQ(TextAt(8 + i, 20, 1), " ");
    EXPECT_EQ(TextAt(8 + i, 21, 41), expected);
  }
  for (int r = 7; r <= 18; ++r) {
    for (int c = 20; c <= 61; ++c) ASSERT_EQ(AttrAt(r, c), p.helpTextAttr) << r << "," << c;
  }

  // The shadow: row 20 from column 20, column 63 from row 7; characters
  // under it stay.
  for (int c = 20; c <= 63; ++c) EXPECT_EQ(AttrAt(20, c), p.shadowAttr) << c;
  for (int r = 7; r <= 20; ++r) EXPECT_EQ(AttrAt(r, 63), p.shadowAttr) << r;
  // A page holds 80 cells a row, two bytes each, character first and attribute second. Row 20,
  // column 30 is byte ((19 * 80) + 29) * 2 = 3098; adding 1 gives its attribute.
  EXPECT_EQ(ReadChar(20, 30), before[((20 - 1) * 80 + 29) * 2]);
  // Outside the window and the bar nothing changed.
  EXPECT_EQ(AttrAt(5, 19), before[((5 - 1) * 80 + 18) * 2 + 1]);
  // Row 21 and column 64 lie just past the shadow, as row 5 and column 18 lie just outside the
  // frame.
  EXPECT_EQ(AttrAt(21, 30), before[((21 - 1) * 80 + 29) * 2 + 1]);
  EXPECT_EQ(AttrAt(10, 64), before[((10 - 1) * 80 + 63) * 2 + 1]);
  EXPECT_EQ(AttrAt(10, 18), before[((10 - 1) * 80 + 17) * 2 + 1]);

  // The bar offers only the way out; the pointer is shown while waiting.
  EXPECT_EQ(commandBar.currentBar, HelpBar);
  EXPECT_EQ(TextAt(25, 32, 17), "\x11\xd9-Done with help");
  EXPECT_EQ(sys.mouseVisible, 1);
  EXPECT_NE(video.cursorShape & HiddenCursor, 0);
}

TEST_F(HelpTest, TheLongestTitleFitsBetweenTheCorners) {
  size_t longest = 0;
  const HelpTopic* widest = nullptr;
  for (const TopicCase& tc : kTopics) {
    if (tc.topic->title.size() > longest) {
      longest = tc.topic->title.size();
      widest = tc.topic;
    }
  }
  // Pins the widest topic, because the framed text below is written out for it; a longer title
  // elsewhere stops the test here. It also rules out a null pointer before the dereference.
  ASSERT_EQ(widest, &kHelpPlayerNames);
  EXPECT_THROW(ShowHelp(*widest), ScriptExhausted);
  const std::string framed = " Help (Input Players' Names) ";
  EXPECT_EQ(TextAt(6, 21, static_cast<int>(framed.size())), framed);
  // The framed title is 29 characters, so it ends at column 21 + 29 - 1 = 49, well before the
  // corner at 62.
  EXPECT_LT(21 + static_cast<int>(framed.size()) - 1, 62);
  EXPECT_EQ(ReadChar(6, 19), 219);
  EXPECT_EQ(ReadChar(6, 62), 219);
  EXPECT_EQ(ReadChar(6, 61), 223);
}

// ---------------------------------------------------------------------------
// What closes the window.

struct CloseCase {
  // Also becomes the last part of the generated test's name, so it must be unique and hold only
  // characters that GoogleTest accepts there.
  const char* name;
  std::function<void(ScriptedPlatform&)> script;
  // When false, ShowHelp must use up the whole script and still be waiting.
  bool closes;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in place of the
// struct's raw bytes.
void PrintTo(const CloseCase& cc, std::ostream* os) { *os << cc.name; }

// HelpTest already derives from a test fixture, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class HelpCloseTest : public HelpTest, public ::testing::WithParamInterface<CloseCase> {};

TEST_P(HelpCloseTest, ClosesOnlyOnEnterOrALeftClickOnTheWindowOrTheLegend) {
  const CloseCase& cc = GetParam();
  EnableMouse();
  PushWindow(1, 1, 2, 2);  // something already open underneath
  InstallBar(PromptBar);
  // Taken after the lower window and the bar are in place, since closing must restore the entire
  // page, bar row included.
  const auto before = video.pages[0];
  cc.script(sys);
  // A value other than 0, so that the check after closing proves ShowHelp cleared it.
  LastKey = 99;
  if (cc.closes) {
    ASSERT_NO_THROW(ShowHelp(kHelpTopTen));
    EXPECT_EQ(LastKey, 0);
    EXPECT_EQ(windowStack.depth, 1);
    EXPECT_EQ(video.pages[0], before);
    EXPECT_EQ(commandBar.currentBar, PromptBar);
  } else {
    EXPECT_THROW(ShowHelp(kHelpTopTen), ScriptExhausted);
    EXPECT_EQ(windowStack.depth, 2);
    EXPECT_TRUE(ScreenHas(" Help (Top Ten Scores) "));
    // Shows that the scripted input was read and ignored, not left unread.
    EXPECT_TRUE(sys.ScriptDone());
  }
}

// The clicks sit on the boundaries. Corners (6, 19) and (19, 62) belong to the window, while
// shadow row 20 and shadow column 63 do not. The legend is 17 characters from column 32, so it
// ends at 48 and a click at 49 misses it.
INSTANTIATE_TEST_SUITE_P(
    Help, HelpCloseTest,
    ::testing::Values(CloseCase{"Enter", [](ScriptedPlatform& s) { s.Press(kEnter); }, true},
                      CloseCase{"EnterAfterOtherKeys",
                                [](ScriptedPlatform& s) { s.Press(kPgDn).Type("x").Press(kEnter); }, true},
                      CloseCase{"Esc", [](ScriptedPlatform& s) { s.Press(kEsc); }, false},
                      CloseCase{"PgUp", [](ScriptedPlatform& s) { s.Press(kPgUp); }, false},
                      CloseCase{"PgDn", [](ScriptedPlatform& s) { s.Press(kPgDn); }, false},
                      CloseCase{"F1", [](ScriptedPlatform& s) { s.Press(kF1); }, false},
                      CloseCase{"ClickOnTopLeftCorner", [](ScriptedPlatform& s) { s.Click(6, 19); }, true},
                      CloseCase{"ClickOnBottomRightCorner", [](ScriptedPlatform& s) { s.Click(19, 62); }, true},
                      CloseCase{"ClickInside", [](ScriptedPlatform& s) { s.Click(12, 40); }, true},
                      CloseCase{"ClickOnShadowRow", [](ScriptedPlatform& s) { s.Click(20, 40); }, false},
                      CloseCase{"ClickOnShadowColumn", [](ScriptedPlatform& s) { s.Click(10, 63); }, false},
                      CloseCase{"ClickLeftOfTheFrame", [](ScriptedPlatform& s) { s.Click(10, 18); }, false},
                      CloseCase{"ClickAboveTheFrame", [](ScriptedPlatform& s) { s.Click(5, 30); }, false},
                      CloseCase{"RightClickInside", [](ScriptedPlatform& s) { s.Click(12, 40, 2); }, false},
                      CloseCase{"BothButtonsInside", [](ScriptedPlatform& s) { s.Click(12, 40, 3); }, false},
                      CloseCase{"ClickOnDoneWithHelp", [](ScriptedPlatform& s) { s.Click(25, 40); }, true},
                      CloseCase{"ClickOnEnterPicture", [](ScriptedPlatform& s) { s.Click(25, 32); }, true},
                      CloseCase{"ClickBesideTheLegend", [](ScriptedPlatform& s) { s.Click(25, 49); }, false},
                      CloseCase{"ClickOffThenEnter", [](ScriptedPlatform& s) { s.Click(22, 70).Press(kEnter); }, true}),
    [](const ::testing::TestParamInfo<CloseCase>& info) { return std::string(info.param.name); });

TEST_F(HelpTest, ThePreviousBarComesBackRebuilt) {
  InstallBar(TurnBar);
  EXPECT_EQ(TextAt(25, 34, 5), "Sound");
  // An option changed while the bar was up; the bar after help shows it.
  settings.soundOn = false;
  settings.fastMode = true;
  // Copied while the bar still shows the old settings. Row 25 is expected to differ afterwards, so
  // the final loop compares only the first 24 rows.
  const auto before = video.pages[0];
  sys.Press(kEnter);
  ShowHelp(kHelpPushStop);
  EXPECT_EQ(commandBar.currentBar, TurnBar);
  EXPECT_EQ(TextAt(25, 34, 5), "sound");
  EXPECT_EQ(TextAt(25, 40, 4), "Fast");
  // The key stays a capital S although the label at that column now begins with a small one.
  EXPECT_EQ(commandBar.barKeys[34], 'S');
  EXPECT_EQ(commandBar.barKeys[32], 'A');
  // Everything above the bar is as it was, characters and attributes.
  for (int i = 0; i < 24 * 80 * 2; ++i) ASSERT_EQ(video.pages[0][i], before[i]) << i / 2;
}

TEST_F(HelpTest, ThePointerEndsAsItWas) {
  EnableMouse();
  mouse.pointerWanted = true;
  sys.Press(kPgUp).Click(12, 30, 2).Press(kEnter);  // a key, a right click inside
  // Read before the call, so the test asks for the same state afterwards and not for a fixed one.
  const int shown = sys.mouseVisible;
  ShowHelp(kHelpYesNo);
  EXPECT_EQ(sys.mouseVisible, shown);
}

TEST_F(HelpTest, DemoModeDoesNotAnswerHelp) {
  settings.demoMode = true;
  InstallBar(PromptBar);
  // Even in demo mode ShowHelp goes on waiting for input: the empty script ends it, the clock is
  // still at 0 and the window is still open.
  EXPECT_THROW(ShowHelp(kHelpRoundPrompt), ScriptExhausted);
  EXPECT_EQ(sys.now, 0u);
  EXPECT_EQ(windowStack.depth, 1);
  EXPECT_EQ(TextAt(25, 31, 20), "(Demo Mode) Esc-Exit");
}

}  // namespace
}  // namespace dd::test
