/*
 * Drives the one-line text editor, its helpers ShowField and TrimText, and StepUp and StepDown,
 * against a scripted keyboard, mouse and clock. A test queues its input first and then calls the
 * editor, which runs until an ending key, a click off the legends or the demo timeout. If the
 * script runs dry at a wait, ScriptExhausted unwinds the edit, which lets a test look at the
 * screen in mid-edit. Results come back through the returned text and through shared state:
 * LastKey, the cursor and cells of the screen, the recorded tones and the simulated time. That
 * state lives on between edits within one test, so loops clear the tones and measure time from a
 * noted start.
 */
#include "ui/line_editor.h"

#include <gtest/gtest.h>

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

// The field starts away from the left edge, so the cell before it, column 10, can be checked for
// stray writes.
constexpr uint8_t kRow = 5;
constexpr uint8_t kCol = 11;
constexpr uint8_t kAttr = 0x1F;

// Holds the common way to run one edit. Cursor positions are counted from 1 within the field, so
// screen column 14 is position 4 when the field begins at column 11; a test that moves the field
// must pass the same column to Edit and to CursorPos.
class LineEditorTest : public GameTest {
 protected:
  // Must run before Edit, since the editor takes its keys from this queue and does not return to
  // the test between them.
  void Script(const std::vector<KeyCode>& keys) {
    for (KeyCode k : keys) sys.Press(k);
  }
  // Runs the editor; the text it returns.
  std::string Edit(const std::string& initial, uint8_t width, char mode = 'X', bool trimLeft = false,
                   bool trimRight = false, const HelpTopic& topic = kHelpPlayerNames, uint8_t column = kCol) {
    // Starts out filled so that an editor that forgot to store its result would be noticed, above
    // all where the expected text is empty.
    std::string text = "left over";
    EditLine(kRow, column, width, kAttr, mode, trimLeft, trimRight, initial, text, topic, NamesBar);
    return text;
  }
  // The field position of the cursor as last placed.
  static int CursorPos(uint8_t column = kCol) { return video.cursorCol[0] - column + 1; }
};

// One row of the table below: the arguments of an edit, the keys fed to it and the state expected
// after it returns.
struct EditCase {
  const char* name;
  // May be longer than the field, but is cut to 80 characters: 85 go in and 80 come out in
  // InitialCutTo80.
  std::string initial;
  // Limits what is shown and where the cursor can go, not the length of the text: a field of 5 can
  // return ABCDyxE.
  uint8_t width;
  // N drops everything but digits without ending the edit, U turns letters into capitals and X
  // takes characters as typed.
  char mode;
  // Trimming happens when the edit ends, whichever key ends it, and does not move the cursor: two
  // blanks, Bob and a blank leave it at 7 although the result is Bob.
  bool trimLeft, trimRight;
  std::vector<KeyCode> keys;
  std::string text;  // the result
  // Can lie beyond the text. In AB CD with width 10, Ctrl-Right goes from 1 to 4 and then to 10; a
  // character typed there is still joined to the text as AB CDX, and a Backspace there just steps
  // back to 9.
  int pos;           // the cursor when the edit ended
  // Callers tell the ways out apart by this key, so Esc, F2 or an arrow must come through
  // unchanged, and so must codes the editor does not take as text, such as 9, 127 and 130.
  KeyCode key;       // the key that ended it
  // Stands last with a default so that most rows can omit it. The 80-wide fields pass 1, because
  // they fill the whole screen row.
  uint8_t column = kCol;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// EditCase; without it a failure would print the raw bytes of the struct.
void PrintTo(const EditCase& ec, std::ostream* os) { *os << ec.name; }

class EditCaseTest : public LineEditorTest, public ::testing::WithParamInterface<EditCase> {};

// Runs once for each row of the table, with a fresh fixture each time, so no row depends on the
// one before it.
TEST_P(EditCaseTest, Edits) {
  const EditCase& ec = GetParam();
  Script(ec.keys);
  const std::string text = Edit(ec.initial, ec.width, ec.mode, ec.trimLeft, ec.trimRight, kHelpPlayerNames, ec.column);
  EXPECT_EQ(text, ec.text);
  EXPECT_EQ(CursorPos(ec.column), ec.pos);
  EXPECT_EQ(video.cursorRow[0], kRow);
  EXPECT_EQ(LastKey, ec.key);
  // An edit that ended too early would leave keys in the script, even if its text happened to
  // match.
  EXPECT_TRUE(sys.ScriptDone());
  EXPECT_NE(video.cursorShape & HiddenCursor, 0);  // hidden on return
}

// 80 is the longest text the editor keeps, and these strings probe that limit from both ends.
const std::string k80(80, 'a');
// Inserting x before 80 letters would make 81, so the last one falls off and x with 79 letters
// remains.
const std::string kX79 = "x" + std::string(79, 'a');
// Overwriting at position 80 replaces the last letter, so nothing is pushed out.
const std::string kA79X = std::string(79, 'a') + "x";

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    LineEditor, EditCaseTest,
    ::testing::Values(
        // Typing, overwrite and insert.
        EditCase{"TypeIntoEmpty", "", 10, 'X', false, false, {'B', 'o', 'b', kEnter}, "Bob", 4, kEnter},
        EditCase{"OverwriteReplaces", "ABC", 10, 'X', false, false, {'x', kEnter}, "xBC", 2, kEnter},
        EditCase{"InsertPushesRight", "ABC", 10, 'X', false, false, {kIns, 'x', kEnter}, "xABC", 2, kEnter},
        EditCase{"InsTwiceIsOverwrite", "ABC", 10, 'X', false, false, {kIns, kIns, 'x', kEnter}, "xBC", 2, kEnter},
        EditCase{"EndThenTypeAppends", "ABC", 10, 'X', false, false, {kEnd, 'x', kEnter}, "ABCx", 5, kEnter},
        EditCase{"OverwriteLastColumnOfFullField",
                 "ABCDE",
                 5,
                 'X',
                 false,
                 false,
                 {kEnd, 'x', 'y', kEnter},
                 "ABCDy",
                 5,
                 kEnter},
        EditCase{"InsertLastColumnOfFullField",
                 "ABCDE",
                 5,
                 'X',
                 false,
                 false,
                 {kIns, kEnd, 'x', 'y', kEnter},
                 "ABCDyxE",
                 5,
                 kEnter},
        EditCase{"TypeBeyondEndAppends",
                 "AB CD",
                 10,
                 'X',
                 false,
                 false,
                 {kCtrlRight, kCtrlRight, 'X', kEnter},
                 "AB CDX",
                 10,
                 kEnter},
        EditCase{"InsertAt80DropsTheLast", k80, 80, 'X', false, false, {kIns, 'x', kEnter}, kX79, 2, kEnter, 1},
        EditCase{"OverwriteAt80KeepsTheLength", k80, 80, 'X', false, false, {kEnd, 'x', kEnter}, kA79X, 80, kEnter, 1},
        EditCase{"InitialCutTo80", k80 + "bbbbb", 80, 'X', false, false, {kEnter}, k80, 1, kEnter, 1},
        // Cursor movement.
        EditCase{"Home", "ABC", 10, 'X', false, false, {kEnd, kHome, kEnter}, "ABC", 1, kEnter},
        EditCase{"EndGoesPastTheLastCharacter", "ABC", 10, 'X', false, false, {kEnd, kEnter}, "ABC", 4, kEnter},
        EditCase{"EndOfAFullFieldStaysInIt", "ABCDE", 5, 'X', false, false, {kEnd, kEnter}, "ABCDE", 5, kEnter},
        EditCase{"RightMoves", "ABC", 10, 'X', false, false, {kRight, kEnter}, "ABC", 2, kEnter},
        EditCase{"RightStopsOnTheLastCharacter",
                 "AB",
                 10,
                 'X',
                 false,
                 false,
                 {kRight, kRight, kRight, kEnter},
                 "AB",
                 2,
                 kEnter},
        EditCase{"LeftMoves", "ABC", 10, 'X', false, false, {kEnd, kLeft, kEnter}, "ABC", 3, kEnter},
        EditCase{"LeftStopsAt1", "AB", 10, 'X', false, false, {kLeft, kEnter}, "AB", 1, kEnter},
        EditCase{"CtrlRightToNextWord", "AB CD", 10, 'X', false, false, {kCtrlRight, kEnter}, "AB CD", 4, kEnter},
        EditCase{"CtrlRightAfterLastWordToFieldEnd",
                 "AB CD",
                 10,
                 'X',
                 false,
                 false,
                 {kCtrlRight, kCtrlRight, kEnter},
                 "AB CD",
                 10,
                 kEnter},
        EditCase{"CtrlLeftBackToWord",
                 "AB CD",
                 10,
                 'X',
                 false,
                 false,
                 {kCtrlRight, kCtrlRight, kCtrlLeft, kEnter},
                 "AB CD",
                 4,
                 kEnter},
        EditCase{"CtrlLeftToTheStart",
                 "AB CD",
                 10,
                 'X',
                 false,
                 false,
                 {kCtrlRight, kCtrlRight, kCtrlLeft, kCtrlLeft, kEnter},
                 "AB CD",
                 1,
                 kEnter},
        EditCase{"CtrlLeftAt1Stays", "AB CD", 10, 'X', false, false, {kCtrlLeft, kEnter}, "AB CD", 1, kEnter},
        EditCase{"CtrlRightOverLeadingBlanks", "  AB", 10, 'X', false, false, {kCtrlRight, kEnter}, "  AB", 3, kEnter},
        EditCase{
            "CtrlRightAtFieldEndStays", "ABCDE", 5, 'X', false, false, {kEnd, kCtrlRight, kEnter}, "ABCDE", 5, kEnter},
        EditCase{"CtrlRightWordBeyondTheField",
                 "ABCDEF GH",
                 5,
                 'X',
                 false,
                 false,
                 {kCtrlRight, kEnter},
                 "ABCDEF GH",
                 5,
                 kEnter},
        EditCase{"CtrlLeftInsideAWord",
                 "AB CDE",
                 10,
                 'X',
                 false,
                 false,
                 {kEnd, kLeft, kCtrlLeft, kEnter},
                 "AB CDE",
                 4,
                 kEnter},
        // Deleting.
        EditCase{"BackspaceAt1", "AB", 10, 'X', false, false, {kBackspace, kEnter}, "AB", 1, kEnter},
        EditCase{"BackspaceAtEnd", "ABC", 10, 'X', false, false, {kEnd, kBackspace, kEnter}, "AB", 3, kEnter},
        EditCase{"BackspaceInside", "ABC", 10, 'X', false, false, {kRight, kBackspace, kEnter}, "BC", 1, kEnter},
        EditCase{"BackspaceBeyondTheText",
                 "AB CD",
                 10,
                 'X',
                 false,
                 false,
                 {kCtrlRight, kCtrlRight, kBackspace, kEnter},
                 "AB CD",
                 9,
                 kEnter},
        EditCase{"DelAtCursor", "ABC", 10, 'X', false, false, {kRight, kDel, kEnter}, "AC", 2, kEnter},
        EditCase{"DelAfterTheTextDoesNothing", "ABC", 10, 'X', false, false, {kEnd, kDel, kEnter}, "ABC", 4, kEnter},
        // Character modes.
        EditCase{"ModeNTakesDigitsOnly",
                 "",
                 10,
                 'N',
                 false,
                 false,
                 {'1', 'a', '2', ' ', '-', '3', kEnter},
                 "123",
                 4,
                 kEnter},
        EditCase{
            "ModeUCapitals", "", 10, 'U', false, false, {'a', 'b', 'Z', '1', ' ', '~', kEnter}, "ABZ1 ~", 7, kEnter},
        EditCase{"ModeXAsTyped", "", 10, 'X', false, false, {'a', 'B', '~', ' ', kEnter}, "aB~ ", 5, kEnter},
        // Trimming when the edit ends.
        EditCase{"TrimBoth", "", 10, 'X', true, true, {' ', ' ', 'B', 'o', 'b', ' ', kEnter}, "Bob", 7, kEnter},
        EditCase{"TrimLeftOnly", "", 10, 'X', true, false, {' ', ' ', 'B', 'o', 'b', ' ', kEnter}, "Bob ", 7, kEnter},
        EditCase{"TrimRightOnly", "", 10, 'X', false, true, {' ', ' ', 'B', 'o', 'b', ' ', kEnter}, "  Bob", 7, kEnter},
        EditCase{"NoTrim", "", 10, 'X', false, false, {' ', ' ', 'B', 'o', 'b', ' ', kEnter}, "  Bob ", 7, kEnter},
        EditCase{"BlanksBecomeEmpty", "   ", 10, 'X', true, true, {kEnter}, "", 1, kEnter},
        EditCase{"TextBeyondTheFieldIsTrimmedToo", "ABCD   ", 4, 'X', false, true, {kEnter}, "ABCD", 1, kEnter},
        EditCase{"TrimOnOtherEndingKeys", " Al ", 10, 'X', true, true, {kEsc}, "Al", 1, kEsc},
        // Keys that end the edit.
        EditCase{"Esc", "AB", 10, 'X', false, false, {'x', kEsc}, "xB", 2, kEsc},
        EditCase{"F2", "AB", 10, 'X', false, false, {kF2}, "AB", 1, kF2},
        EditCase{"F3", "AB", 10, 'X', false, false, {kRight, kF3}, "AB", 2, kF3},
        EditCase{"Up", "AB", 10, 'X', false, false, {kUp}, "AB", 1, kUp},
        EditCase{"PgDn", "AB", 10, 'X', false, false, {kPgDn}, "AB", 1, kPgDn},
        EditCase{"Tab", "AB", 10, 'X', false, false, {9}, "AB", 1, 9},
        EditCase{"Char127", "AB", 10, 'X', false, false, {127}, "AB", 1, 127},
        EditCase{"Char130", "AB", 10, 'X', false, false, {130}, "AB", 1, 130},
        EditCase{"ModeNEndsOnEnterToo", "12", 10, 'N', false, false, {kEnter}, "12", 1, kEnter}),
    [](const ::testing::TestParamInfo<EditCase>& info) { return std::string(info.param.name); });

TEST_F(LineEditorTest, TheFieldShowsTheTextWhileEditing) {
  // Marks the whole row, so that a write outside the field's five cells shows up as a missing
  // mark.
  FillArea(kRow, 1, 1, 80, 0x07, '#');
  // End stops at position 5, as the field is full. Inserting x there gives ABCDxE with the cursor
  // still at 5, and y goes in before x, giving ABCDyxE. There is no ending key, so the next wait
  // throws.
  Script({kIns, kEnd, 'x', 'y'});
  EXPECT_THROW(Edit("ABCDE", 5), ScriptExhausted);
  // The text is "ABCDyxE"; the field shows its first five characters.
  EXPECT_EQ(TextAt(kRow, kCol, 5), "ABCDy");
  // Columns 10 and 16 enclose the field, and the two hidden characters x and E must not spill into
  // the second.
  EXPECT_EQ(TextAt(kRow, kCol - 1, 1), "#");
  EXPECT_EQ(TextAt(kRow, kCol + 5, 1), "#");
  // While waiting the cursor is shown, on the last column.
  EXPECT_EQ(video.cursorShape & HiddenCursor, 0);
  EXPECT_EQ(CursorPos(), 5);
  EXPECT_EQ(video.cursorRow[0], kRow);
}

// Ins toggles between two cursor shapes; typing and moving must leave the chosen one alone.
TEST_F(LineEditorTest, CursorShapeFollowsInsertMode) {
  struct ShapeCase {
    std::vector<KeyCode> keys;
    uint16_t shape;
  };
  const std::vector<ShapeCase> cases = {
      {{kEnter}, screen.normalCursor},
      {{kIns, kEnter}, screen.halfCursor},
      {{kIns, kIns, kEnter}, screen.normalCursor},
      {{kIns, 'a', kHome, kEnter}, screen.halfCursor},
  };
  // With equal shapes the comparisons below would pass whatever the editor did.
  ASSERT_NE(screen.normalCursor, screen.halfCursor);
  for (const ShapeCase& sc : cases) {
    // The number of keys, 1 to 4, differs from case to case and so names the one that failed.
    SCOPED_TRACE(sc.keys.size());
    // clang-format on
    // A shape left over from an earlier edit does not carry over.
    SetCursorShape(screen.halfCursor);
    Script(sc.keys);
    Edit("AB", 10);
    // The editor hides the cursor on return, so bits 13 and 14 are cleared before the rest is
    // compared.
    EXPECT_EQ(video.cursorShape & ~0x6000, sc.shape);
  }
  // A new edit starts in overwrite mode again.
  Script({'x', kEnter});
  // The last case above ended in insert mode; had that survived, the result would be xAB.
  EXPECT_EQ(Edit("AB", 10), "xB");
}

// A cursor key that cannot move gives one beep for each press, while Backspace at position 1 does
// nothing silently.
TEST_F(LineEditorTest, RefusalsBeepOnlyWithSound) {
  struct BeepCase {
    const char* name;
    std::string initial;
    std::vector<KeyCode> keys;
    int beeps;
  };
  const std::vector<BeepCase> cases = {
      {"RightInEmptyText", "", {kRight, kEnter}, 1},      {"RightOnLastCharacter", "AB", {kRight, kRight, kEnter}, 1},
      {"RightAfterEnd", "AB", {kEnd, kRight, kEnter}, 1}, {"LeftAt1", "AB", {kLeft, kEnter}, 1},
      {"LeftTwiceAt1", "AB", {kLeft, kLeft, kEnter}, 2},  {"RightInside", "ABC", {kRight, kEnter}, 0},
      {"LeftInside", "ABC", {kEnd, kLeft, kEnter}, 0},    {"BackspaceAt1IsSilent", "AB", {kBackspace, kEnter}, 0},
  };
  for (const BeepCase& bc : cases) {
    for (bool sound : {true, false}) {
      SCOPED_TRACE(testing::Message() << bc.name << (sound ? " sound on" : " sound off"));
      settings.soundOn = sound;
      // The fixture lives through the whole loop, so tones of the previous case would otherwise be
      // counted again.
      sys.tones.clear();
      // The simulated clock is not reset between cases, so expected times are offsets from here.
      const uint64_t start = sys.now;
      Script(bc.keys);
      Edit(bc.initial, 10);
      if (sound) {
        std::vector<ToneEvent> expected;
        for (int i = 0; i < bc.beeps; ++i) {
          // Each beep is a tone of 220 and, 100 later, a 0 that ends it. Two beeps give events at
          // 0, 100, 100 and 200 from the start: the second tone begins at the moment the first
          // ends.
          expected.push_back({start + 100u * i, 220});
          expected.push_back({start + 100u * i + 100, 0});
        }
        EXPECT_EQ(sys.tones, expected);
        // The beep holds up the edit while it sounds, so time moves on by its full length.
        EXPECT_EQ(sys.now - start, 100u * bc.beeps);
      } else {
        EXPECT_TRUE(sys.tones.empty());
        // With sound off the waiting is skipped as well, not just the tone.
        EXPECT_EQ(sys.now, start);
      }
    }
  }
}

// The text typed so far is kept, LastKey is 0 because no key ended the edit, and the button state
// is left for the caller to read.
TEST_F(LineEditorTest, AClickOffTheLegendsEndsTheEdit) {
  EnableMouse();
  sys.Type("ab").Click(3, 3);
  EXPECT_EQ(Edit("", 10), "ab");
  EXPECT_EQ(LastKey, 0);
  EXPECT_EQ(mouse.buttons, 1);
}

// Clicks on letters type into the field, and clicks on the other legends end the edit just as
// their keys would.
TEST_F(LineEditorTest, AClickOnALegendActsAsItsKey) {
  EnableMouse();
  // Names bar with a mouse: letters A..Z in columns 32..57, Enter-Done 59..65,
  // F2-Color 15..22.
  sys.Click(25, 34);
  // A is at column 32, so column 34 gives C and column 57 gives Z. The clicks are set apart in
  // time, so that they arrive as separate ones.
  sys.At(10).Click(25, 57);
  sys.At(20).Click(25, 60);
  EXPECT_EQ(Edit("", 10, 'X'), "CZ");
  EXPECT_EQ(LastKey, kEnter);

  // Script times count on the one running clock, so this click must come later than those of the
  // first edit.
  sys.At(30).Click(25, 16);
  EXPECT_EQ(Edit("CZ", 10), "CZ");
  EXPECT_EQ(LastKey, kF2);
}

// Help opens on top of the edit. The first half stops inside help to see its window, the second
// closes it and types on.
TEST_F(LineEditorTest, F1OpensHelpAndTheEditGoesOn) {
  FillArea(1, 1, 25, 80, 0x07, '.');
  sys.Press(kF1);
  // Help itself waits for a key here, finds none and throws, which leaves its window open.
  EXPECT_THROW(Edit("", 10), ScriptExhausted);
  EXPECT_TRUE(ScreenHas(" Help (Input Players' Names) "));
  // The exception skipped the closing of the window, so the stack is emptied by hand before the
  // next edit.
  windowStack.depth = 0;

  // The first Enter must be used up by help. If it reached the editor, the edit would end with an
  // empty text instead of a.
  sys.Press(kF1).Press(kEnter).Type("a").Press(kEnter);
  EXPECT_EQ(Edit("", 10), "a");
  EXPECT_EQ(LastKey, kEnter);
  EXPECT_EQ(windowStack.depth, 0);
}

// With NoHelp as its topic, F1 is one more key that ends the edit and is passed to the caller.
TEST_F(LineEditorTest, F1WithoutHelpEndsTheEdit) {
  sys.Press(kF1);
  EXPECT_EQ(Edit("AB", 10, 'X', false, false, NoHelp), "AB");
  EXPECT_EQ(LastKey, kF1);
}

TEST_F(LineEditorTest, DemoModeAcceptsTheTextAfterASecond) {
  settings.demoMode = true;
  // No key is scripted. The editor waits until the clock reaches 1000 and then acts as if Enter
  // had been pressed, trimming included.
  EXPECT_EQ(Edit(" Zed", 10, 'X', true, true), "Zed");
  EXPECT_EQ(LastKey, kEnter);
  EXPECT_EQ(sys.now, 1000u);
}

TEST_F(LineEditorTest, DemoModeTakesATypedLetterOnceThenAcceptsTheText) {
  // A letter typed during a demo once repeated until the next key came.
  settings.demoMode = true;
  // Each key starts the second anew: counted from the beginning the edit would end at 1000,
  // counted from x at 1200.
  sys.At(200).Type("x").At(400).Type("y");
  EXPECT_EQ(Edit("", 10), "xy");
  EXPECT_EQ(LastKey, kEnter);
  EXPECT_EQ(sys.now, 1400u);  // a second after the last key
}

// Edit passes two separate strings, so EditLine is called directly here. The editor must take in
// the initial text before it writes the result, or Ann would be lost.
TEST_F(LineEditorTest, TheResultMayBeTheInitialVariable) {
  std::string name = "Ann";
  sys.Press(kEnd).Type("e").Press(kEnter);
  EditLine(kRow, kCol, 10, kAttr, 'X', false, false, name, name, kHelpPlayerNames, NamesBar);
  EXPECT_EQ(name, "Anne");
}

TEST_F(LineEditorTest, ShowFieldPadsOrCuts) {
  FillArea(kRow, 1, 1, 80, 0x07, '#');
  ShowField(kRow, kCol, 6, kAttr, "AB");
  // Eight cells from column 10: the mark before the field, AB with four blanks of padding, and the
  // mark after it.
  EXPECT_EQ(TextAt(kRow, kCol - 1, 8), "#AB    #");
  for (int c = kCol; c < kCol + 6; ++c) EXPECT_EQ(AttrAt(kRow, c), kAttr) << c;
  // The colour must stop where the padding stops.
  EXPECT_EQ(AttrAt(kRow, kCol + 6), 0x07);

  ShowField(kRow, kCol, 3, 0x2E, "ABCDEF");
  // Three characters are cut off. The blanks after ABC are the padding of the first call, which
  // the narrower field must not touch.
  EXPECT_EQ(TextAt(kRow, kCol, 6), "ABC   ");
  EXPECT_EQ(AttrAt(kRow, kCol + 2), 0x2E);
  EXPECT_EQ(AttrAt(kRow, kCol + 3), kAttr);

  // An empty text still paints the field, which wipes the ABC left there.
  ShowField(kRow, kCol, 4, 0x30, "");
  EXPECT_EQ(TextAt(kRow, kCol, 4), "    ");
  EXPECT_EQ(AttrAt(kRow, kCol), 0x30);
}

// Needs no fixture, as TrimText works on its arguments alone. Blanks and NULs are stripped in any
// mixture up to the first other character; those inside the text stay.
TEST(TrimTextTest, RemovesBlanksAndNulsAtTheChosenEnds) {
  struct TrimCase {
    std::string in;
    bool left, right;
    std::string out;
  };
  using namespace std::string_literals;
  // The s suffix keeps the length of a literal that holds NULs; without it the string would end at
  // the first one, and the NUL cases would test an empty or shortened input.
  const std::vector<TrimCase> cases = {
      {"  Bob ", true, true, "Bob"},
      {"  Bob ", true, false, "Bob "},
      {"  Bob ", false, true, "  Bob"},
      {"  Bob ", false, false, "  Bob "},
      {"   ", true, true, ""},
      {"   ", true, false, ""},
      {"   ", false, true, ""},
      {"", true, true, ""},
      {"\0 \0A B\0 \0"s, true, true, "A B"},
      {"\0A"s, true, false, "A"},
      {"A\0"s, false, true, "A"},
      {"A\0"s, true, false, "A\0"s},
      {"a  b", true, true, "a  b"},
  };
  for (const TrimCase& tc : cases) {
    SCOPED_TRACE(testing::Message() << '"' << tc.in << '"' << tc.left << tc.right);
    EXPECT_EQ(TrimText(tc.in, tc.left, tc.right), tc.out);
  }
}

class StepTest : public GameTest {};

// Both limits belong to the range. A step that would pass one is refused with a beep and leaves
// the value as it was, unless wrapping is on, when it goes round silently.
TEST_F(StepTest, StepUpAndDownWithAndWithoutWrap) {
  struct StepCase {
    bool up;
    int16_t value, step, low, high;
    bool wrap;
    int16_t expected;
    bool beeps;
  };
  // Without wrap, 9 step 2 in 1..10 stays 9 and is not pulled up to 10. With wrap, 9 step 3 gives
  // 10 - 9 + 1 = 2, and going down, 2 step 3 gives 10 - (2 - 1) = 9.
  const std::vector<StepCase> cases = {
      {true, 5, 1, 1, 10, false, 6, false},  {true, 9, 1, 1, 10, false, 10, false},
      {true, 10, 1, 1, 10, false, 10, true}, {true, 9, 2, 1, 10, false, 9, true},
      {true, 10, 1, 1, 10, true, 1, false},  {true, 14, 1, 8, 14, true, 8, false},  // F2 colour: after 14 comes 8
      {true, 13, 1, 8, 14, true, 14, false}, {true, 9, 3, 1, 10, true, 2, false},   // high - value + low
      {false, 5, 1, 1, 10, false, 4, false}, {false, 2, 1, 1, 10, false, 1, false},
      {false, 1, 1, 1, 10, false, 1, true},  {false, 1, 1, 1, 10, true, 10, false},
      {false, 8, 1, 8, 14, true, 14, false}, {false, 2, 3, 1, 10, true, 9, false},  // high - (value - low)
      {false, 3, 5, 1, 10, false, 3, true},
  };
  for (const StepCase& sc : cases) {
    SCOPED_TRACE(testing::Message() << (sc.up ? "up " : "down ") << sc.value << " step " << sc.step << " in " << sc.low
                                    << ".." << sc.high << (sc.wrap ? " wrap" : ""));
    sys.tones.clear();
    const uint64_t start = sys.now;
    // The step functions change their argument in place, so they get a copy and the case stays
    // intact for the messages.
    int16_t v = sc.value;
    if (sc.up) {
      StepUp(v, sc.step, sc.low, sc.high, sc.wrap);
    } else {
      StepDown(v, sc.step, sc.low, sc.high, sc.wrap);
    }
    EXPECT_EQ(v, sc.expected);
    if (sc.beeps) {
      EXPECT_EQ(sys.tones, (std::vector<ToneEvent>{{start, 220}, {start + 100, 0}}));
    } else {
      EXPECT_TRUE(sys.tones.empty());
    }
  }
}

}  // namespace
}  // namespace dd::test
