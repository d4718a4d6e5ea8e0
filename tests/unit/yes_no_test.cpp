/*
 * Puts the Yes/No question on the screen with scripted keys and clicks, then checks the answer,
 * the virtual time used and what is left on the page. Tests that script a final answer let
 * AskYesNo return and look for a closed window and an untouched background. Those that want to see
 * the open box let the script run dry: the ScriptExhausted throw leaves the box painted and its
 * level on the window stack. The tests share the global page, palette, settings and window stack,
 * so a test that asks more than once resets the depth itself.
 */
#include "ui/yes_no.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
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
#include "ui/help.h"
#include "ui/keys.h"
#include "ui/windows.h"

namespace dd::test {
namespace {

// "Play again?" centred at row 10: box columns 33..47, mid 38, the choices on
// row 12, Yes in 36..40 and No in 41..44.
constexpr uint8_t kRow = 10;
// Two rows below kRow: the frame's top edge is row 10, the question row 11, the choices row 12.
constexpr int kChoiceRow = 12;
const std::string kQuestion = "Play again?";

class YesNoTest : public GameTest {
 protected:
  void SetUp() override {
    GameTest::SetUp();
    PaintDistinct();
  }
  // Rows 1..24: the bar row belongs to whatever bar was installed last.
  static bool AboveBarEquals(const std::array<uint8_t, kPageBytes>& before) {
    // 24 rows of 80 cells at two bytes each, character then attribute, make 3840 bytes, so a wrong
    // colour fails the comparison as much as a wrong character.
    return std::equal(before.begin(), before.begin() + 24 * 80 * 2, video.pages[0].begin());
  }
};

struct AnswerCase {
  const char* name;
  // Runs before the question is asked and only queues input; AskYesNo takes it from there.
  std::function<void(ScriptedPlatform&)> script;
  bool defaultAnswer;
  bool expected;
  uint64_t ms;  // virtual time the question took
};

// GoogleTest finds this overload by argument-dependent lookup and shows the case's name in a
// failure instead of the raw bytes of the struct.
void PrintTo(const AnswerCase& ac, std::ostream* os) { *os << ac.name; }

class YesNoAnswerTest : public YesNoTest, public ::testing::WithParamInterface<AnswerCase> {};

// Each case queues its input and then lets AskYesNo run to its return. In the table, an answer by
// letter or by click takes 100 ms and one by Enter none: LeftThenEnter moves from No to Yes and
// ends at 0, EscThenN ignores Esc and ends at 100.
TEST_P(YesNoAnswerTest, Answers) {
  const AnswerCase& ac = GetParam();
  EnableMouse();
  const auto before = video.pages[0];
  ac.script(sys);
  // Starting from the opposite of the default means a case that expects the default passes only if
  // AskYesNo writes the answer.
  bool answer = !ac.defaultAnswer;
  // Any value but 0 will do here; it makes the later check show that AskYesNo cleared LastKey.
  LastKey = 99;
  AskYesNo(kRow, kCentred, kQuestion, ac.defaultAnswer, answer);
  EXPECT_EQ(answer, ac.expected);
  EXPECT_EQ(sys.now, ac.ms);
  EXPECT_EQ(LastKey, 0);
  EXPECT_EQ(windowStack.depth, 0);
  EXPECT_TRUE(AboveBarEquals(before));
  // Every key was taken; only the release of a click may be left.
  int16_t buttons = 0, col = 0, row = 0;
  // The values read are not used. The call gives the script the chance to hand over a click's
  // leftover release, which would otherwise still count as pending in the check below.
  MouseStatus(buttons, col, row);
  EXPECT_TRUE(sys.ScriptDone());
}

using S = ScriptedPlatform;

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    YesNo, YesNoAnswerTest,
    ::testing::Values(
        AnswerCase{"EnterKeepsDefaultYes", [](S& s) { s.Press(kEnter); }, true, true, 0},
        AnswerCase{"EnterKeepsDefaultNo", [](S& s) { s.Press(kEnter); }, false, false, 0},
        AnswerCase{"LowerY", [](S& s) { s.Type("y"); }, false, true, 100},
        AnswerCase{"UpperY", [](S& s) { s.Type("Y"); }, false, true, 100},
        AnswerCase{"LowerN", [](S& s) { s.Type("n"); }, true, false, 100},
        AnswerCase{"UpperN", [](S& s) { s.Type("N"); }, true, false, 100},
        AnswerCase{"YAgainstYesDefault", [](S& s) { s.Type("y"); }, true, true, 100},
        AnswerCase{"LeftThenEnter", [](S& s) { s.Press(kLeft).Press(kEnter); }, false, true, 0},
        AnswerCase{"RightThenEnter", [](S& s) { s.Press(kRight).Press(kEnter); }, true, false, 0},
        AnswerCase{"Keypad4ThenEnter", [](S& s) { s.Type("4\r"); }, false, true, 0},
        AnswerCase{"Keypad6ThenEnter", [](S& s) { s.Type("6\r"); }, true, false, 0},
        AnswerCase{"BackAndForth", [](S& s) { s.Press(kRight).Press(kLeft).Press(kRight).Press(kEnter); }, true, false,
                   0},
        AnswerCase{"EscDoesNotClose", [](S& s) { s.Press(kEsc).Press(kEnter); }, true, true, 0},
        AnswerCase{"EscThenN", [](S& s) { s.Press(kEsc).Type("n"); }, true, false, 100},
        AnswerCase{"OtherKeysChangeNothing", [](S& s) { s.Type("x5 ").Press(kUp).Press(kF2).Press(kEnter); }, false,
                   false, 0},
        AnswerCase{"ClickYesChoiceLeftEdge", [](S& s) { s.Click(kChoiceRow, 36); }, false, true, 100},
        AnswerCase{"ClickYesChoiceRightEdge", [](S& s) { s.Click(kChoiceRow, 40); }, false, true, 100},
        AnswerCase{"ClickNoChoiceLeftEdge", [](S& s) { s.Click(kChoiceRow, 41); }, true, false, 100},
        AnswerCase{"ClickNoChoiceRightEdge", [](S& s) { s.Click(kChoiceRow, 44); }, true, false, 100},
        AnswerCase{"ClickBarY", [](S& s) { s.Click(25, 32); }, false, true, 100},
        AnswerCase{"ClickBarEs", [](S& s) { s.Click(25, 34); }, false, true, 100},
        AnswerCase{"ClickBarN", [](S& s) { s.Click(25, 36); }, true, false, 100},
        AnswerCase{"ClickBarO", [](S& s) { s.Click(25, 37); }, true, false, 100},
        AnswerCase{"ClickLeftOfYes", [](S& s) { s.Click(kChoiceRow, 35).Press(kEnter); }, true, true, 0},
        AnswerCase{"ClickRightOfNo", [](S& s) { s.Click(kChoiceRow, 45).Press(kEnter); }, false, false, 0},
        AnswerCase{"ClickOnQuestion", [](S& s) { s.Click(11, 38).Press(kEnter); }, false, false, 0},
        AnswerCase{"ClickOnBarGap", [](S& s) { s.Click(25, 35).Press(kEnter); }, false, false, 0},
        AnswerCase{"ClickOnPointLegend", [](S& s) { s.Click(25, 40).Press(kEnter); }, true, true, 0},
        AnswerCase{"ClickOnSelectLegend", [](S& s) { s.Click(25, 50).Press(kEnter); }, true, true, 0},
        AnswerCase{"RightClickOnYes", [](S& s) { s.Click(kChoiceRow, 37, 2).Press(kEnter); }, false, false, 0},
        AnswerCase{"BothButtonsOnNo", [](S& s) { s.Click(kChoiceRow, 42, 3).Press(kEnter); }, true, true, 0}),
    [](const ::testing::TestParamInfo<AnswerCase>& info) { return std::string(info.param.name); });

// With nothing scripted, AskYesNo throws at its first wait for input, so the answer seen
// afterwards was stored before any key was read.
TEST_F(YesNoTest, TheAnswerHoldsTheDefaultAsSoonAsTheBoxOpens) {
  for (bool def : {true, false}) {
    bool answer = !def;
    EXPECT_THROW(AskYesNo(kRow, kCentred, kQuestion, def, answer), ScriptExhausted);
    EXPECT_EQ(answer, def);
    // The throw skipped the closing of the box, so its level is dropped by hand before the next
    // round.
    windowStack.depth = 0;
  }
}

// In these cases mid is boxColumn plus half the question's length, rounded down: "Play again?" has
// 11 characters, so 33 + 5 = 38. The choices are placed relative to it.
struct GeometryCase {
  uint8_t row, column;
  std::string question;
  int boxColumn, mid;
};

TEST_F(YesNoTest, BoxGeometry) {
  const std::vector<GeometryCase> cases = {
      {10, kCentred, "Play again?", 33, 38},
      {7, kCentred, "Same players?", 32, 38},
      {5, 10, "Clear TopTenScores?", 10, 19},
      {3, 20, "Go now?", 20, 23},
  };
  for (const GeometryCase& gc : cases) {
    SCOPED_TRACE(gc.question);
    PaintDistinct();
    windowStack.depth = 0;
    // Copied after the repaint and before the question, so the cells under the shadow and beside
    // the box can be compared with what was there.
    const auto before = video.pages[0];
    const int n = static_cast<int>(gc.question.size());
    // clang-format on
    bool answer = false;
    EXPECT_THROW(AskYesNo(gc.row, gc.column, gc.question, true, answer), ScriptExhausted);

    ASSERT_EQ(windowStack.depth, 1);
    // Levels count from 1: the first window opened is in levels[1], matching a depth of 1.
    const SavedWindow& w = windowStack.levels[1];
    EXPECT_EQ(w.row, gc.row);
    EXPECT_EQ(w.column, gc.boxColumn);
    EXPECT_EQ(w.height, 5);
    // The saved area includes the shadow: four box rows plus one, and the question with its two
    // spaces and two frame columns plus one. "Play again?" gives 11 + 5 = 16, columns 33..48.
    EXPECT_EQ(w.width, n + 5);

    const int top = gc.row;
    const int left = gc.boxColumn;
    const int right = left + n + 3;
    const int bottom = top + 3;
    const Palette& p = palette;
    // Double-line frame.
    EXPECT_EQ(ReadChar(top, left), 201);
    EXPECT_EQ(ReadChar(top, right), 187);
    EXPECT_EQ(ReadChar(bottom, left), 200);
    EXPECT_EQ(ReadChar(bottom, right), 188);
    EXPECT_EQ(ReadChar(top, left + 1), 205);
    EXPECT_EQ(ReadChar(top + 1, left), 186);
    EXPECT_EQ(AttrAt(top, left), p.questionFrameAttr);
    EXPECT_EQ(AttrAt(bottom, right), p.questionFrameAttr);
    // No title: the top edge is unbroken.
    for (int c = left + 1; c < right; ++c) EXPECT_EQ(ReadChar(top, c), 205) << c;

    EXPECT_EQ(TextAt(top + 1, left + 1, n + 2), " " + gc.question + " ");
    EXPECT_EQ(AttrAt(top + 1, left + 2), p.questionTextAttr);
    EXPECT_EQ(TextAt(top + 2, gc.mid - 1, 7), "Yes  No");
    EXPECT_EQ(ReadChar(top + 2, gc.mid - 1), 'Y');
    EXPECT_EQ(ReadChar(top + 2, gc.mid + 4), 'N');
    // Both choices inside the frame.
    EXPECT_GT(gc.mid - 2, left);
    // "Go now?" is the tightest fit: its frame stands in columns 20 and 30, and the choices fill
    // 21..29.
    EXPECT_LT(gc.mid + 6, right);

    // Shadow below and to the right; characters under it stay.
    for (int c = left + 1; c <= right + 1; ++c) EXPECT_EQ(AttrAt(bottom + 1, c), p.shadowAttr) << c;
    for (int r = top + 1; r <= bottom + 1; ++r) EXPECT_EQ(AttrAt(r, right + 1), p.shadowAttr) << r;
    // Rows and columns count from 1 but the page is a flat byte array from 0. For the first case,
    // row 14 and column 35 give (13 * 80 + 34) * 2 = 2148, the character; the attribute is the
    // byte after it.
    const int shadowCell = ((bottom + 1 - 1) * 80 + (left + 2 - 1)) * 2;
    EXPECT_EQ(ReadChar(bottom + 1, left + 2), before[shadowCell]);
    // Just outside the saved window nothing changed.
    const int outside = ((top - 1) * 80 + (right + 2 - 1)) * 2;
    EXPECT_EQ(AttrAt(top, right + 2), before[outside + 1]);
    // The shadow starts one column in from the left edge, so the cell straight below the bottom
    // left corner keeps its attribute.
    EXPECT_EQ(AttrAt(bottom + 1, left), before[((bottom)*80 + left - 1) * 2 + 1]);
  }
}

// Attributes of cells mid - 2 .. mid + 6 of the choice row.
std::vector<uint8_t> ChoiceAttrs() {
  std::vector<uint8_t> out;
  // These columns fit only kQuestion centred, where mid is 38; a question with another mid needs
  // another range.
  for (int c = 36; c <= 44; ++c) out.push_back(AttrAt(kChoiceRow, c));
  return out;
}

TEST_F(YesNoTest, HighlightInColourAndMonochrome) {
  struct HighlightCase {
    bool monochrome;
    bool yes;
    // Five cells for " Yes " and then four for " No ". In colour the leading space and the initial
    // share one attribute and the rest have the other: 0x0F, 0x0F for the space and Y, then 0x0E
    // for e, s and the closing space.
    std::vector<uint8_t> attrs;  // columns 36..44
  };
  // Colour: the chosen answer white and yellow on black, the other white and
  // yellow on the grey box. Monochrome: chosen bright on black, the other
  // reverse video.
  const std::vector<HighlightCase> cases = {
      {false, true, {0x0F, 0x0F, 0x0E, 0x0E, 0x0E, 0x7F, 0x7F, 0x7E, 0x7E}},
      {false, false, {0x7F, 0x7F, 0x7E, 0x7E, 0x7E, 0x0F, 0x0F, 0x0E, 0x0E}},
      {true, true, {0x0F, 0x0F, 0x0F, 0x0F, 0x0F, 0x70, 0x70, 0x70, 0x70}},
      {true, false, {0x70, 0x70, 0x70, 0x70, 0x70, 0x0F, 0x0F, 0x0F, 0x0F}},
  };
  for (const HighlightCase& hc : cases) {
    SCOPED_TRACE(testing::Message() << (hc.monochrome ? "mono " : "colour ") << (hc.yes ? "yes" : "no"));
    settings.monochrome = hc.monochrome;
    // Has to follow the change of settings.monochrome, so that the palette matches the mode under
    // test.
    InitPalette();
    // Opened with the answer as default...
    windowStack.depth = 0;
    bool answer = false;
    EXPECT_THROW(AskYesNo(kRow, kCentred, kQuestion, hc.yes, answer), ScriptExhausted);
    EXPECT_EQ(ChoiceAttrs(), hc.attrs);
    // ...the cells beside the choices keep the box's colour...
    EXPECT_EQ(AttrAt(kChoiceRow, 35), palette.questionTextAttr);
    EXPECT_EQ(AttrAt(kChoiceRow, 45), palette.questionTextAttr);
    EXPECT_EQ(TextAt(kChoiceRow, 36, 9), " Yes  No ");
    // ...and reached by an arrow from the other default.
    windowStack.depth = 0;
    sys.Press(hc.yes ? kLeft : kRight);
    EXPECT_THROW(AskYesNo(kRow, kCentred, kQuestion, !hc.yes, answer), ScriptExhausted);
    // No Enter was pressed: the answer follows the highlight as soon as the arrow is handled.
    EXPECT_EQ(answer, hc.yes);
    EXPECT_EQ(ChoiceAttrs(), hc.attrs);
  }
}

// The script ends while the help is open, so both windows are still stacked: the question at level
// 1, the help at level 2.
TEST_F(YesNoTest, F1OpensItsHelpOverTheQuestion) {
  sys.Press(kF1);
  bool answer = false;
  EXPECT_THROW(AskYesNo(kRow, kCentred, kQuestion, false, answer), ScriptExhausted);
  EXPECT_EQ(windowStack.depth, 2);
  EXPECT_TRUE(ScreenHas(" Help (Yes/No Question) "));
}

TEST_F(YesNoTest, AfterHelpTheQuestionGoesOn) {
  const auto before = video.pages[0];
  // Enter must be used up by the help window. If it reached the question, it would accept the
  // default No and the y would never count.
  sys.Press(kF1).Press(kEnter).Type("y");
  bool answer = false;
  AskYesNo(kRow, kCentred, kQuestion, false, answer);
  EXPECT_TRUE(answer);
  EXPECT_EQ(windowStack.depth, 0);
  EXPECT_TRUE(AboveBarEquals(before));
  EXPECT_EQ(commandBar.currentBar, YesNoBar);
}

// Nothing is scripted, yet no ScriptExhausted is thrown: the question ends by itself once 1000 ms
// of virtual time have passed. The answer starts as true, so false shows that the default was
// stored.
TEST_F(YesNoTest, DemoModeAcceptsTheDefaultAfterASecond) {
  settings.demoMode = true;
  bool answer = true;
  AskYesNo(kRow, kCentred, kQuestion, false, answer);
  EXPECT_FALSE(answer);
  EXPECT_EQ(sys.now, 1000u);
  EXPECT_EQ(LastKey, 0);
}

// The question opens on top of a window already at level 1 and must close only its own, leaving a
// depth of 1 and not 0.
TEST_F(YesNoTest, OverAnotherWindowOnlyItsOwnLevelIsUsed) {
  PushWindow(1, 1, 3, 3);
  sys.Type("n");
  bool answer = true;
  AskYesNo(kRow, kCentred, kQuestion, true, answer);
  EXPECT_FALSE(answer);
  EXPECT_EQ(windowStack.depth, 1);
}

}  // namespace
}  // namespace dd::test
