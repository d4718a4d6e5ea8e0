/*
 * Checks the command bar on row 25 and the prompt wait that reads keys and clicks against it. The
 * layout tests build the expected row from a table of legends and compare it column by column. The
 * other tests mostly queue timed input on the scripted platform, call GetCommandKey, and read the
 * outcome from LastKey, mouse, commandBar and the simulated clock sys.now, which counts
 * milliseconds. A wait that outlasts its script throws ScriptExhausted, so input has to be queued
 * before the call; some tests use that throw to inspect the screen in the middle of a wait.
 */
#include "ui/command_bar.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "game/session.h"
#include "platform/devices/mouse.h"
#include "platform/screen/screen.h"
#include "support/fixture.h"
#include "ui/attributes.h"
#include "ui/help.h"
#include "ui/keys.h"
#include "ui/windows.h"

namespace dd::test {
namespace {

constexpr int kBarRow = 25;

// Adds nothing to GameTest but a suite name of its own, and serves as the base of the
// parameterized layout tests.
class CommandBarTest : public GameTest {};

// ---------------------------------------------------------------------------
// The bars: every column of row 25 (character, attribute, click key).

struct Legend {
  int gap;  // the first legend's gap is its column
  std::string keyText;
  std::string label;
  // What a click on any column of the legend yields, key text and label alike; 0 marks a legend
  // that is drawn but gives no key.
  KeyCode code;
};

struct BarCase {
  const char* name;
  BarBuilder builder;
  bool withMouse;
  bool demo;
  bool optionsFlipped;  // every option of the bar letters set the other way
  int first, last;      // 0, 0: nothing on the bar
  std::vector<Legend> legends;
};

// Two characters, so a legend that begins with it is one column wider than one with a single
// letter or arrow.
const std::string kEnterPic = "\x11\xd9";

// Stands at columns 31..41 and 43..50, whichever builder was asked for, as the three Demo cases
// below expect.
const std::vector<Legend> kDemoLegends = {{31, "", "(Demo Mode)", 0}, {1, "Esc", "-Exit", 27}};

// The letter's case shows the option's state, upper case for on, while the click key stays the
// upper-case code: sound off draws "sound", but a click on it still gives 83, 'S'.
std::vector<Legend> TurnLegends(bool flipped) {
  return {{2, "F1", "-Help", 187},
          {1, "\x18", "-Push", 200},
          {1, "\x19", "-Stop", 208},
          {1, "A", "llScores", 65},
          {1, flipped ? "s" : "S", "ound", 83},
          {1, flipped ? "F" : "f", "ast", 70},
          {1, "T", "opTen", 84},
          {1, "I", "nfo", 73},
          {1, "W", "in/Loss", 87},
          {1, flipped ? "n" : "N", "", 78},
          {1, flipped ? "r" : "R", "", 82},
          {1, flipped ? "p" : "P", "", 80},
          {1, "Esc", "-Exit", 27}};
}

std::vector<Legend> PromptLegends(bool flipped) {
  return {{9, "F1", "-Help", 187},
          {1, kEnterPic, "-Continue", 13},
          {1, flipped ? "s" : "S", "ound", 83},
          {1, flipped ? "F" : "f", "ast", 70},
          {1, "T", "opTen", 84},
          {1, "I", "nfo", 73},
          {1, "W", "in/Loss", 87},
          {1, flipped ? "r" : "R", "", 82},
          {1, flipped ? "n" : "N", "", 78},
          {1, "Esc", "-Exit", 27}};
}

std::vector<Legend> NamesLegendsWithMouse() {
  std::vector<Legend> legends = {{7, "F1", "-Help", 187}, {1, "F2", "-Color", 188}, {1, "F3", "-Redo", 189}};
  // The letters stand without gaps after the first, so A..Z fill columns 32..57 and each column
  // has its own click key. This is how names can be entered with the mouse alone.
  for (char c = 'A'; c <= 'Z'; ++c) legends.push_back({c == 'A' ? 1 : 0, std::string(1, c), "", KeyCode(c)});
  legends.push_back({1, kEnterPic, "-Done", 13});
  legends.push_back({1, "Esc", "-Exit", 27});
  return legends;
}

std::vector<BarCase> BarCases() {
  return {
      {"NoBar", NoBar, false, false, false, 0, 0, {}},
      {"EmptyBar", EmptyBar, false, false, false, 0, 0, {}},
      {"TurnBar", TurnBar, false, false, false, 2, 79, TurnLegends(false)},
      {"TurnBarOptionsFlipped", TurnBar, false, false, true, 2, 79, TurnLegends(true)},
      {"PromptBar", PromptBar, false, false, false, 9, 72, PromptLegends(false)},
      {"PromptBarOptionsFlipped", PromptBar, false, false, true, 9, 72, PromptLegends(true)},
      {"YesNoBar",
       YesNoBar,
       false,
       false,
       false,
       24,
       56,
       {{24, "F1", "-Help", 187},
        {1, "Y", "es", 89},
        {1, "N", "o", 78},
        {1, "\x1b\x1a", "-Point", 0},
        {1, kEnterPic, "-Select", 0}}},
      {"DoneBar", DoneBar, false, false, false, 33, 47, {{33, "F1", "-Help", 187}, {1, kEnterPic, "-Done", 13}}},
      {"HelpBar", HelpBar, false, false, false, 32, 48, {{32, kEnterPic, "-Done with help", 13}}},
      {"AnyKeyBar", AnyKeyBar, false, false, false, 33, 47, {{33, "AnyKey", "-Continue", 0}}},
      {"NamesBarWithoutMouse",
       NamesBar,
       false,
       false,
       false,
       15,
       55,
       {{15, "F1", "-Help", 187},
        {1, "F2", "-Color", 188},
        {1, "F3", "-Redo", 189},
        {1, kEnterPic, "-Done", 0},
        {1, "Esc", "-Exit", 27}}},
      {"NamesBarWithMouse", NamesBar, true, false, false, 7, 74, NamesLegendsWithMouse()},
      {"DemoTurnBar", TurnBar, false, true, false, 31, 50, kDemoLegends},
      {"DemoNamesBarWithMouse", NamesBar, true, true, false, 31, 50, kDemoLegends},
      {"DemoHelpBar", HelpBar, false, true, false, 31, 50, kDemoLegends},
  };
}

// gtest finds this overload by argument-dependent lookup; without it a failing case would be
// printed as the raw bytes of the struct.
void PrintTo(const BarCase& bc, std::ostream* os) { *os << bc.name; }

class BarLayoutTest : public CommandBarTest, public ::testing::WithParamInterface<BarCase> {};

TEST_P(BarLayoutTest, DrawsItsLegendsAndClickKeys) {
  const BarCase& bc = GetParam();
  // Mouse, demo mode and options must be set before InstallBar, because the builder reads them
  // while it draws; a later change does not alter a bar that is already up.
  if (bc.withMouse) EnableMouse();
  settings.demoMode = bc.demo;
  if (bc.optionsFlipped) {
    settings.soundOn = false;
    settings.fastMode = true;
    settings.nextPlayerPrompt = false;
    settings.roundPrompt = false;
    settings.pipsOnDice = false;
  }
  // Leftovers of an earlier bar must go.
  FillArea(kBarRow, 1, 1, 80, 0x00, '#');
  // 99 is the click key of no legend here, so a column the bar failed to reset shows up in the
  // comparison below.
  commandBar.barKeys.fill(99);

  // The row's text counts from 0 and the other two from column 1, hence the col - 1 below; their
  // element 0 is unused.
  std::string text(80, ' ');
  std::vector<uint8_t> attrs(81, palette.tableAttr);
  std::vector<KeyCode> keys(81, 0);
  int col = 0;
  // With DoneBar, the gap of 33 puts "F1-Help" at columns 33..39 and leaves col at 40; the next
  // gap of 1 moves it to 41, and the seven characters of the Enter legend end at 47, the case's
  // last column.
  for (const Legend& l : bc.legends) {
    col += l.gap;
    for (char c : l.keyText) {
      text[col - 1] = c;
      attrs[col] = palette.barKeyAttr;
      keys[col++] = l.code;
    }
    for (char c : l.label) {
      text[col - 1] = c;
      attrs[col] = palette.barLabelAttr;
      keys[col++] = l.code;
    }
  }

  InstallBar(bc.builder);

  EXPECT_EQ(RowBytes(kBarRow), text);
  int first = 0;
  int last = 0;
  for (int c = 1; c <= 80; ++c) {
    SCOPED_TRACE(c);
    EXPECT_EQ(AttrAt(kBarRow, c), attrs[c]);
    EXPECT_EQ(commandBar.barKeys[c], keys[c]);
    // The ends of the bar are found by colour, not by character, so this relies on the legend
    // attributes differing from tableAttr. An empty bar leaves both at 0, which is what its case
    // lists.
    if (AttrAt(kBarRow, c) != palette.tableAttr) {
      if (first == 0) first = c;
      last = c;
    }
  }
  EXPECT_EQ(first, bc.first);
  EXPECT_EQ(last, bc.last);
  if (bc.last != 0) { EXPECT_EQ(commandBar.barNextCol, bc.last + 1); }
  // In demo mode too the bar counts as the one that was asked for.
  EXPECT_EQ(commandBar.currentBar, bc.builder);
}

// The names become part of the test names, so they must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Bars, BarLayoutTest, ::testing::ValuesIn(BarCases()),
                         [](const ::testing::TestParamInfo<BarCase>& info) { return std::string(info.param.name); });

TEST_F(CommandBarTest, ClearBarBlanksTheRowAndForgetsTheBar) {
  InstallBar(TurnBar);
  ClearBar();
  EXPECT_EQ(RowBytes(kBarRow), std::string(80, ' '));
  for (int c = 1; c <= 80; ++c) {
    EXPECT_EQ(AttrAt(kBarRow, c), palette.tableAttr) << c;
    EXPECT_EQ(commandBar.barKeys[c], 0) << c;
  }
  EXPECT_EQ(commandBar.currentBar, NoBar);
}

// ---------------------------------------------------------------------------
// Keys and clicks.

struct ClickCase {
  int row, col;
  // Bit 1 is the left button and bit 2 the right, so 3 is both. In the cases below only a plain 1
  // picks up the key of a legend.
  int16_t buttons;
  KeyCode expected;
};

TEST_F(CommandBarTest, AClickEndsTheWaitWithTheKeyOfWhatItHit) {
  // YesNoBar: F1-Help 24..30, Yes 32..34, No 36..37, <>-Point 39..46,
  // Enter-Select 48..56.
  const std::vector<ClickCase> cases = {
      {25, 32, 1, 89},                                                    // "Y"
      {25, 33, 1, 89},                                                    // "es"
      {25, 34, 1, 89},  {25, 36, 1, 78},                                  // "N"
      {25, 37, 1, 78},                                                    // "o"
      {25, 24, 1, 187},                                                   // F1 legend, NoHelp: handed back
      {25, 35, 1, 0},                                                     // the gap between Yes and No
      {25, 31, 1, 0},   {25, 42, 1, 0},                                   // a legend whose key is 0
      {25, 52, 1, 0},   {25, 1, 1, 0},   {25, 80, 1, 0}, {10, 32, 1, 0},  // off the bar
      {25, 32, 2, 0},                                                     // right button on a legend
      {25, 32, 3, 0},                                                     // both buttons
      {12, 40, 2, 0},
  };
  for (const ClickCase& cc : cases) {
    SCOPED_TRACE(testing::Message() << cc.row << "," << cc.col << " buttons " << cc.buttons);
    // A fresh mouse for every click.
    ScriptedPlatform local;
    SetPlatform(&local);
    mouse = MouseState{};
    // Cleared so that the key of the previous case cannot pass for this one's.
    LastKey = 0;
    ASSERT_TRUE(MouseDetect());
    mouse.mousePresent = true;
    local.Click(cc.row, cc.col, cc.buttons);
    // A click ends the wait even where it hits no key: LastKey is then 0 and the caller looks at
    // mouse.buttons. A wait that went on would run out of script and throw.
    ASSERT_NO_THROW(GetCommandKey(NoHelp, YesNoBar, false, KeyList{'Y', 'N', kEnter}));
    EXPECT_EQ(LastKey, cc.expected);
    EXPECT_EQ(mouse.buttons, cc.buttons);
    EXPECT_EQ(mouse.mouseRow, cc.row);
    EXPECT_EQ(mouse.mouseCol, cc.col);
    EXPECT_FALSE(local.ScriptDone());  // the release is left for the next wait
    SetPlatform(&sys);
  }
}

// The first wait takes the press at 0 as 'Y'. The button is still down when the second wait
// starts, and that must not give a second 'Y'; the release at 500 is absorbed and the wait ends
// with the 'n' at 800.
TEST_F(CommandBarTest, AButtonHeldAcrossTwoWaitsIsOneClick) {
  EnableMouse();
  sys.MouseDown(25, 32);  // on "Y", and held
  sys.At(500).MouseUp(25, 32);
  sys.At(800).Type("n");
  GetCommandKey(NoHelp, YesNoBar, false, KeyList{'Y', 'N'});
  EXPECT_EQ(LastKey, 'Y');
  LastKey = 0;
  GetCommandKey(NoHelp, YesNoBar, false, KeyList{'Y', 'N'});
  EXPECT_EQ(LastKey, 'n');
  EXPECT_EQ(sys.now, 800u);
  EXPECT_EQ(mouse.buttons, 0);
}

TEST_F(CommandBarTest, KeysArriveAsCharactersAndExtendedKeysAsScanPlus128) {
  struct KeyCase {
    std::vector<uint8_t> bytes;
    KeyCode expected;
  };
  // A 0 byte announces an extended key: 0, 72 becomes 72 + 128 = 200, which is kUp. A plain
  // character 200 gives the same code, so the two can't be told apart. Letters keep the case they
  // were typed in.
  const std::vector<KeyCase> cases = {
      {{'a'}, 97},    {{13}, kEnter},         {{27}, kEsc},     {{0, 72}, kUp}, {{0, 80}, kDown},
      {{0, 59}, kF1}, {{0, 116}, kCtrlRight}, {{0, 46}, kAltC}, {{200}, kUp},  // the keypad's character 200
  };
  for (const KeyCase& kc : cases) {
    SCOPED_TRACE(static_cast<int>(kc.expected));
    for (uint8_t b : kc.bytes) sys.RawByte(b);
    GetCommandKey(NoHelp, PromptBar, false, KeyList{kEnter});
    EXPECT_EQ(LastKey, kc.expected);
  }
  // Shows that the second byte of an extended key was consumed along with its 0 and not left to be
  // read as a character.
  EXPECT_TRUE(sys.ScriptDone());
}

TEST_F(CommandBarTest, TheWaitPollsUntilAKeyAndHasNoTimeOut) {
  sys.At(30000).Type("x");
  GetCommandKey(NoHelp, PromptBar, false, KeyList{kEnter});
  EXPECT_EQ(LastKey, 'x');
  EXPECT_EQ(sys.now, 30000u);
}

TEST_F(CommandBarTest, WithAnEmptyKeyListAComputerPlayerLooksOnce) {
  roster.currentPlayer = 2;
  roster.isComputer[2] = true;
  LastKey = 0;
  // The script is empty, so a real wait would throw. The single look returns with no key and
  // without moving the clock, which lets a computer player's turn run on.
  ASSERT_NO_THROW(GetCommandKey(NoHelp, TurnBar, false, KeyList{}));
  EXPECT_EQ(LastKey, 0);
  EXPECT_EQ(sys.now, 0u);

  sys.Type("a");
  GetCommandKey(NoHelp, TurnBar, false, KeyList{});
  EXPECT_EQ(LastKey, 'a');
}

// The same empty list as above, but the current player is no computer, so the call waits until the
// key arrives at 250.
TEST_F(CommandBarTest, WithAnEmptyKeyListAPersonWaitsForAKey) {
  roster.currentPlayer = 1;
  sys.At(250).Type("b");
  GetCommandKey(NoHelp, NamesBar, true, KeyList{});
  EXPECT_EQ(LastKey, 'b');
  EXPECT_EQ(sys.now, 250u);
}

TEST_F(CommandBarTest, TheCursorIsShownOnlyWhenAsked) {
  sys.Type("ab");
  GetCommandKey(NoHelp, PromptBar, true, KeyList{kEnter});
  EXPECT_EQ(video.cursorShape & HiddenCursor, 0);
  GetCommandKey(NoHelp, PromptBar, false, KeyList{kEnter});
  EXPECT_NE(video.cursorShape & HiddenCursor, 0);
}

TEST_F(CommandBarTest, ThePointerIsShownWhileWaitingAndHiddenAfter) {
  EnableMouse();
  mouse.pointerWanted = true;
  // The throw cuts the wait short before it can hide the pointer, which leaves the waiting state
  // to be checked.
  EXPECT_THROW(GetCommandKey(NoHelp, PromptBar, false, KeyList{kEnter}), ScriptExhausted);
  EXPECT_EQ(sys.mouseVisible, 1);

  // The interrupted wait left the count at 1, so it is set back before a wait that runs to its
  // end.
  sys.mouseVisible = 0;
  sys.Type("x");
  GetCommandKey(NoHelp, PromptBar, false, KeyList{kEnter});
  EXPECT_EQ(sys.mouseVisible, 0);
}

// ---------------------------------------------------------------------------
// Demo mode.

TEST_F(CommandBarTest, DemoModeAnswersEnterAfterOneSecond) {
  settings.demoMode = true;
  GetCommandKey(kHelpRoundPrompt, PromptBar, false, KeyList{kEnter});
  EXPECT_EQ(LastKey, kEnter);
  EXPECT_EQ(sys.now, 1000u);
  EXPECT_EQ(commandBar.currentBar, PromptBar);
  EXPECT_EQ(TextAt(kBarRow, 31, 20), "(Demo Mode) Esc-Exit");
}

TEST_F(CommandBarTest, DemoModeInFastModeAnswersAtOnceButShowsThePrompt) {
  settings.demoMode = true;
  settings.fastMode = true;
  GetCommandKey(kHelpRoundPrompt, PromptBar, false, KeyList{kEnter});
  EXPECT_EQ(LastKey, kEnter);
  // No time passes, but the screen is presented once, so the prompt still reaches the user.
  EXPECT_EQ(sys.now, 0u);
  EXPECT_EQ(sys.presents, 1);
}

TEST_F(CommandBarTest, DemoModeReturnsAKeyThatWasPressed) {
  settings.demoMode = true;
  sys.Press(kEsc);
  GetCommandKey(kHelpRoundPrompt, PromptBar, false, KeyList{kEnter});
  EXPECT_EQ(LastKey, kEsc);
  EXPECT_EQ(sys.now, 0u);
}

TEST_F(CommandBarTest, DemoModeReturnsAKeyPressedDuringThePause) {
  settings.demoMode = true;
  sys.At(500).Press(kEsc);
  GetCommandKey(kHelpRoundPrompt, PromptBar, false, KeyList{kEnter});
  EXPECT_EQ(LastKey, kEsc);
  EXPECT_GE(sys.now, 500u);
  // The pause looks for input in small steps, so the key may be noticed up to 10 ms late, but the
  // rest of the second is not waited out.
  EXPECT_LE(sys.now, 510u);
  // The next prompt waits its own second again.
  LastKey = 0;
  GetCommandKey(kHelpRoundPrompt, PromptBar, false, KeyList{kEnter});
  EXPECT_EQ(LastKey, kEnter);
  EXPECT_GE(sys.now, 1500u);
}

TEST_F(CommandBarTest, DemoModeNeverHandsBackAKeyTwice) {
  // A command key left in LastKey by its caller while a window of its own
  // asks a question: the question must get its own answer, not the key.
  for (const bool fast : {false, true}) {
    SCOPED_TRACE(fast ? "fast" : "slow");
    settings.demoMode = true;
    settings.fastMode = fast;
    const uint64_t start = sys.now;
    // The clock runs on between the two passes: the slow one ends at 1000, so the fast one must
    // queue its key at that time rather than at 0.
    sys.At(start).Type("s");
    GetCommandKey(kHelpRoundPrompt, PromptBar, false, KeyList{kEnter});
    EXPECT_EQ(LastKey, 's');
    EXPECT_EQ(sys.now, start);
    // LastKey is deliberately not cleared. What the key opened gets its
    // second, in a fast demo too.
    GetCommandKey(kHelpYesNo, YesNoBar, false, KeyList{'Y', 'N', kEnter});
    EXPECT_EQ(LastKey, kEnter);
    EXPECT_EQ(sys.now, start + 1000);
  }
}

TEST_F(CommandBarTest, AFastDemoGivesTheUserASecondToAnswerWhatTheirKeyOpened) {
  settings.demoMode = true;
  settings.fastMode = true;
  sys.Press(kEsc).At(400).Type("y");
  GetCommandKey(kHelpPushStop, TurnBar, false, KeyList{kEnter});
  EXPECT_EQ(LastKey, kEsc);
  LastKey = 0;
  // The exit question: the user's y comes within the second.
  GetCommandKey(kHelpYesNo, YesNoBar, false, KeyList{'Y', 'N', kEnter});
  EXPECT_EQ(LastKey, 'y');
  EXPECT_EQ(sys.now, 400u);
  LastKey = 0;
  // A question nobody answers takes its second, and then the demo runs
  // fast again.
  GetCommandKey(kHelpYesNo, YesNoBar, false, KeyList{'Y', 'N', kEnter});
  EXPECT_EQ(LastKey, kEnter);
  // The 'y' taken at 400 earns the next question its second, as the Esc did for the first, so
  // Enter comes at 400 + 1000.
  EXPECT_EQ(sys.now, 1400u);
  GetCommandKey(kHelpPushStop, TurnBar, false, KeyList{kEnter});
  EXPECT_EQ(LastKey, kEnter);
  EXPECT_EQ(sys.now, 1400u);
}

TEST_F(CommandBarTest, DemoModeNeverHandsBackAClickTwice) {
  settings.demoMode = true;
  settings.fastMode = true;
  EnableMouse();
  // Row 12 is off the bar, so the click ends the first wait with LastKey 0 and button 1. The
  // second wait must take up the release and answer Enter instead of reporting the same click
  // again.
  sys.Click(12, 40);
  GetCommandKey(kHelpRoundPrompt, PromptBar, false, KeyList{kEnter});
  EXPECT_EQ(LastKey, 0);
  EXPECT_EQ(mouse.buttons, 1);
  GetCommandKey(kHelpRoundPrompt, PromptBar, false, KeyList{kEnter});
  EXPECT_EQ(LastKey, kEnter);
  EXPECT_EQ(mouse.buttons, 0);
  EXPECT_TRUE(sys.ScriptDone());
}

TEST_F(CommandBarTest, AKeyTypedWhileAReleaseIsLostIsActedOn) {
  EnableMouse();
  sys.MouseDown(12, 40);  // the release never comes
  GetCommandKey(NoHelp, PromptBar, false, KeyList{kEnter});
  EXPECT_EQ(mouse.buttons, 1);
  // The button still counts as held from the first wait. The key at 400 has to end this wait all
  // the same, with the button state dropped to 0.
  sys.At(400).Type("t").At(900).Type("u");
  GetCommandKey(NoHelp, PromptBar, false, KeyList{kEnter});
  EXPECT_EQ(LastKey, 't');
  EXPECT_EQ(mouse.buttons, 0);  // not taken for a second click
  EXPECT_EQ(sys.now, 400u);
  GetCommandKey(NoHelp, PromptBar, false, KeyList{kEnter});
  EXPECT_EQ(LastKey, 'u');
  EXPECT_EQ(mouse.buttons, 0);
}

TEST_F(CommandBarTest, DemoModeTakesAClickOnTheDemoBar) {
  settings.demoMode = true;
  mouse.mousePresent = MouseDetect();
  // "Esc-Exit" of the demo bar stands at columns 43..50.
  sys.At(300).Click(kBarRow, 45);
  // The click is looked up in the bar on screen: column 45 belongs to "Esc-Exit" here, while on
  // the ordinary PromptBar it is the last column of "TopTen".
  GetCommandKey(kHelpRoundPrompt, PromptBar, false, KeyList{kEnter});
  EXPECT_EQ(LastKey, kEsc);
  EXPECT_LE(sys.now, 310u);
}

// ---------------------------------------------------------------------------
// Help from the prompt.

TEST_F(CommandBarTest, F1WithoutHelpIsHandedBack) {
  sys.Press(kF1);
  GetCommandKey(NoHelp, TurnBar, false, KeyList{kUp, kDown});
  EXPECT_EQ(LastKey, kF1);
  EXPECT_EQ(windowStack.depth, 0);
}

TEST_F(CommandBarTest, F1WithATopicOpensHelp) {
  sys.Press(kF1);
  // F1 is used up by opening help, which then waits for a key of its own; the throw leaves the
  // window open for the checks below.
  EXPECT_THROW(GetCommandKey(kHelpPushStop, TurnBar, false, KeyList{kUp, kDown}), ScriptExhausted);
  EXPECT_EQ(windowStack.depth, 1);
  EXPECT_TRUE(ScreenHas(" Help (Push/Stop) "));
  EXPECT_EQ(commandBar.currentBar, HelpBar);
}

TEST_F(CommandBarTest, AfterHelpThePromptWaitsAgain) {
  // Installed first so that the saved page already holds the bar; any difference afterwards comes
  // from what help failed to restore.
  InstallBar(TurnBar);
  const auto before = video.pages[0];
  // Enter closes the help window and is not handed to the caller; the 'x' answers the prompt
  // itself.
  sys.Press(kF1).Type("\r").Type("x");
  GetCommandKey(kHelpPushStop, TurnBar, false, KeyList{kUp, kDown});
  EXPECT_EQ(LastKey, 'x');
  EXPECT_EQ(video.pages[0], before);
  EXPECT_EQ(commandBar.currentBar, TurnBar);
  EXPECT_EQ(windowStack.depth, 0);
}

TEST_F(CommandBarTest, HelpOpenedAndClosedByClicksThenThePromptWaitsAgain) {
  EnableMouse();
  InstallBar(PromptBar);
  sys.Click(kBarRow, 10);    // the "F1-Help" legend, 9..15
  sys.At(100).Click(6, 19);  // the help frame's corner
  sys.At(200).Type("x");
  GetCommandKey(kHelpRoundPrompt, PromptBar, false, KeyList{kEnter});
  EXPECT_EQ(LastKey, 'x');
  EXPECT_EQ(windowStack.depth, 0);
  EXPECT_EQ(mouse.buttons, 0);
  EXPECT_TRUE(sys.ScriptDone());
}

// ---------------------------------------------------------------------------
// Redrawing.

TEST_F(CommandBarTest, TheBarIsRedrawnOnlyWhenTheBuilderDiffers) {
  InstallBar(PromptBar);
  EXPECT_EQ(TextAt(kBarRow, 29, 1), "S");
  // The bar depends on the settings but is compared by builder alone, so a changed option is not
  // visible until another bar has been installed in between.
  settings.soundOn = false;
  sys.Type("a");
  GetCommandKey(NoHelp, PromptBar, false, KeyList{kEnter});
  EXPECT_EQ(TextAt(kBarRow, 29, 1), "S");  // same bar: left as it was

  // Any other bar in between makes the prompt rebuild its own.
  InstallBar(YesNoBar);
  sys.Type("a");
  GetCommandKey(NoHelp, PromptBar, false, KeyList{kEnter});
  EXPECT_EQ(TextAt(kBarRow, 29, 5), "sound");
  EXPECT_EQ(commandBar.barKeys[29], 'S');
}

TEST_F(CommandBarTest, ADifferentBuilderReplacesTheBar) {
  InstallBar(TurnBar);
  sys.Type("a");
  GetCommandKey(NoHelp, DoneBar, false, KeyList{kEnter});
  EXPECT_EQ(commandBar.currentBar, DoneBar);
  EXPECT_EQ(TextAt(kBarRow, 33, 15), "F1-Help \x11\xd9-Done");
  // Columns 2..8 held the "F1-Help" of TurnBar. DoneBar starts at 33, so both the text and the
  // click keys there must be gone.
  EXPECT_EQ(TextAt(kBarRow, 2, 7), "       ");
  EXPECT_EQ(commandBar.barKeys[2], 0);
}

}  // namespace
}  // namespace dd::test
