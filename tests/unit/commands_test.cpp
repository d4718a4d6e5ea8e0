/*
 * Checks what the command keys do once a prompt has returned them. A test puts a key into LastKey
 * and calls DispatchCommandKey or DispatchTurnKey, which open a question or table; a poll hook,
 * set beforehand, supplies the answer while that window waits. A handled key leaves LastKey at 0,
 * and an unhandled one stays there for the caller.
 */
#include "game/commands.h"

#include <gtest/gtest.h>

#include "game/dice.h"
#include "game/session.h"
#include "support/game_fixture.h"
#include "ui/attributes.h"
#include "ui/command_bar.h"
#include "ui/windows.h"

namespace dd::test {
namespace {

class CommandsTest : public GameWorldTest {
 protected:
  void SetUp() override {
    GameWorldTest::SetUp();
    StartPass();
    SetPlayers({{"Ann"}, {"Bob"}});
  }
  // Answers the first Yes/No question with `answer`, noting where its text stood.
  void Answer(std::string answer) {
    questionRow = questionCol = 0;
    // The hook outlives this call, so it holds its own copy of the answer. It waits until the
    // Yes/No bar is up, and a questionRow other than 0 keeps it from answering twice.
    sys.onPoll = [this, answer] {
      if (!sys.ScriptDone() || commandBar.currentBar != YesNoBar || questionRow != 0) return;
      // The box's top-left corner: the first double-line corner on screen.
      for (int r = 1; r <= 24 && questionRow == 0; ++r) {
        for (int c = 1; c <= 80; ++c) {
          if (ReadChar(r, c) == 201) {
            questionRow = r;
            questionCol = c;
            // The text starts one row below the corner and two columns to its right. The 60
            // columns may run past the box, so the tests compare just the leading part.
            questionText = TextAt(r + 1, c + 2, 60);
            break;
          }
        }
      }
      sys.Type(answer);
    };
  }
  int questionRow = 0, questionCol = 0;
  std::string questionText;
};

struct OptionCase {
  char key;
  bool Settings::*field;
  std::string question;
  int row;
};

TEST_F(CommandsTest, OptionQuestionsAskStoreAndKeepWithEnter) {
  const OptionCase cases[] = {
      {'s', &Settings::soundOn, "   Sounds on?   ", 5},
      {'F', &Settings::fastMode, "  Fast mode on?  ", 5},
      {'d', &Settings::demoMode, "  Demo mode on?  ", 5},
      {'r', &Settings::roundPrompt, "  \"Press \x11\xd9 to start round\" messages?", 10},
      {'N', &Settings::nextPlayerPrompt, "  \"Press \x11\xd9 for next player's turn\" messages?", 5},
  };
  for (const OptionCase& c : cases) {
    SCOPED_TRACE(c.question);
    // The true pass comes last and ends with "n", so each option is off again before the next one
    // is tried; demo mode is thus not left on.
    for (const bool start : {false, true}) {
      settings.*c.field = start;
      Answer("\r");
      LastKey = static_cast<KeyCode>(c.key);
      DispatchCommandKey();
      EXPECT_EQ(settings.*c.field, start) << "Enter keeps the value";
      EXPECT_EQ(LastKey, 0);
      EXPECT_EQ(questionRow, c.row);
      // The box is four columns wider than its text: 16 characters for the sound question make a
      // box of 20.
      EXPECT_EQ(questionCol, CenterCol(static_cast<uint8_t>(c.question.size() + 4)));
      EXPECT_EQ(questionText.substr(0, c.question.size()), c.question);
      Answer(start ? "n" : "y");
      LastKey = static_cast<KeyCode>(c.key);
      DispatchCommandKey();
      EXPECT_EQ(settings.*c.field, !start);
    }
  }
  EXPECT_EQ(windowStack.depth, 0);
}

TEST_F(CommandsTest, PipsReloadTheFacesEvenWhenUnchanged) {
  Answer("N");
  LastKey = 'p';
  DispatchTurnKey();
  EXPECT_FALSE(settings.pipsOnDice);
  EXPECT_EQ(activeFaces, NumeralFaces);
  EXPECT_EQ(questionText.substr(0, 24), "  Pips (dots) on dice?  ");
  // The answer keeps the setting at false, so the numeral faces can come back only if they are
  // reloaded without regard to a change.
  activeFaces = PipFaces;  // as if something else had changed them
  Answer("\r");
  LastKey = 'P';
  DispatchTurnKey();
  EXPECT_FALSE(settings.pipsOnDice);
  EXPECT_EQ(activeFaces, NumeralFaces);
  // At an ordinary prompt P is not a command.
  LastKey = 'P';
  DispatchCommandKey();
  EXPECT_EQ(LastKey, 'P');
}

TEST_F(CommandsTest, OtherKeysAreLeftForTheCaller) {
  for (const KeyCode k : {KeyCode{'X'}, KeyCode{'a'}, kUp, kEnter, KeyCode{'1'}}) {
    LastKey = k;
    DispatchCommandKey();
    EXPECT_EQ(LastKey, k);
  }
  EXPECT_EQ(windowStack.depth, 0);
}

TEST_F(CommandsTest, AllScoresFromATurnKey) {
  bool shown = false;
  sys.onPoll = [&] {
    if (sys.ScriptDone()) {
      // Looked at before Enter is queued, while the table is still on screen; Enter then closes it
      // so that the dispatch can return.
      shown = ScreenHas("Player     Round1");
      sys.Press(kEnter);
    }
  };
  LastKey = 'A';
  DispatchTurnKey();
  EXPECT_TRUE(shown);
  EXPECT_EQ(LastKey, 0);
}

TEST_F(CommandsTest, EscAnsweredNoReturnsAndYesLeaves) {
  Answer("N");
  LastKey = kEsc;
  DispatchCommandKey();
  EXPECT_EQ(LastKey, 0);
  EXPECT_EQ(questionText.substr(0, 14), "Exit Dicedare?");
  EXPECT_EQ(questionRow, 5);
  Answer("Y");
  LastKey = kEsc;
  // Leaving the program shows up as a ProgramStopped exception, so returning normally from the
  // dispatch is the failure here.
  try {
    DispatchCommandKey();
    FAIL() << "did not leave";
  } catch (const ProgramStopped& stop) { EXPECT_EQ(stop.code, 0); }
  EXPECT_TRUE(ScreenHas("Thanks you for playing Dicedare!"));
}

TEST_F(CommandsTest, ExitQuestionDefaultsToNo) {
  Answer("\r");
  LastKey = kEsc;
  DispatchCommandKey();
  EXPECT_EQ(LastKey, 0);
}

}  // namespace
}  // namespace dd::test
