// A whole game on the real binary in a real terminal, read back from the pane.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "e2e/program_fixture.h"

namespace dd::e2e {
namespace {

using Rows = std::vector<std::string>;

// A text at (row, column) of the pane.
bool At(const Rows& lines, int row, int col, const std::string& text) {
  return FromColumn(RowOf(lines, row), col).rfind(text, 0) == 0;
}

class GameE2eTest : public ProgramTest {
 protected:
  // Waits until the pane shows what pred describes; a screen drawn in
  // several writes may be caught half done.
  void ExpectPane(const std::function<bool(const Rows&)>& pred, const std::string& what) {
    EXPECT_TRUE(WaitForLines(pred)) << what << "\n" << Pane();
  }
};

TEST_F(GameE2eTest, OnePersonAgainstThePcPlaysFiveRoundsAndLeaves) {
  ASSERT_NO_FATAL_FAILURE(Start({"F"}, "Presents"));
  ASSERT_NO_FATAL_FAILURE(PassTitleScreens());
  ASSERT_NO_FATAL_FAILURE(EnterPlayers({"Ann"}, true));

  const std::string turnBar =
      " F1-Help \u2191-Push \u2193-Stop AllScores Sound Fast TopTen Info Win/Loss N R P Esc-Exit ";
  for (int round = 1; round <= 5; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    ASSERT_NO_FATAL_FAILURE(EnterAt(NextPlayerPrompt("Ann")));
    ASSERT_TRUE(Tty().WaitForText(RoundPrompt(round), kLongPatience)) << Pane();
    if (round == 1) {
      // Full blocks go out as blanks in their colour.
      ExpectPane([](const Rows& l) { return At(l, 2, 26, " \u2580 Game  1 \u2580"); }, "the tray's title");
    }
    // The Blockers window: rows 3..8 from column 3, its title on the top edge.
    ExpectPane(
        [](const Rows& l) { return At(l, 3, 3, " \u2580 Blockers \u2580") && At(l, 8, 3, " \u2584\u2584\u2584"); },
        "the Blockers window at rows 3..8, column 3");
    ExpectPane([](const Rows& l) { return At(l, 12, 4, " \u2580 Scorecard \u2580"); },
               "the scorecard's title at row 12, column 4");
    if (round == 3) {
      // The round marker stands on the line of the round being played.
      ExpectPane([](const Rows& l) { return At(l, 16, 7, "Round 3:") && Cells(RowOf(l, 16), 20, 1) == "\u2190"; },
                 "\"Round 3:\" at row 16, column 7, with the marker at column 20");
    }
    Tty().SendKeys({"Enter"});

    ASSERT_TRUE(WaitForPushStop()) << Pane();
    ExpectPane([](const Rows& l) { return At(l, 9, 4, "\u2191-Push") && At(l, 9, 17, "\u2193-Stop"); },
               "the Push and Stop buttons on row 9");
    ExpectPane([&](const Rows& l) { return Cells(RowOf(l, 25), 1, 80) == turnBar; }, "the turn bar on row 25");
    ASSERT_NO_FATAL_FAILURE(PlayTurn(round, 1));

    // Round 5 ends with the totals offered to the (empty) Top Ten.
    if (round == 5) { ASSERT_NO_FATAL_FAILURE(EnterAt("Top Ten Scores!")); }
    ASSERT_NO_FATAL_FAILURE(EnterAt(NextPlayerPrompt("PC")));
    if (round < 5) { ASSERT_NO_FATAL_FAILURE(EnterAt("End Of Round " + std::to_string(round))); }
  }
  ASSERT_NO_FATAL_FAILURE(EnterAt("Top Ten Scores!"));
  ASSERT_NO_FATAL_FAILURE(EnterAt("End Of Game  1"));
  ASSERT_NO_FATAL_FAILURE(EnterAt("Stats after game  1"));

  // "Play again?" stands in its box at row 3, column 27.
  ASSERT_TRUE(Tty().WaitForText("Play again?")) << Pane();
  ExpectPane([](const Rows& l) { return At(l, 3, 27, "\u2554") && At(l, 4, 29, "Play again?"); },
             "the box of \"Play again?\" at row 3, column 27");
  // Yes, same players, then leave from the next prompt with Esc and Y.
  Tty().SendText("y");
  ASSERT_TRUE(Tty().WaitForText("Same players?")) << Pane();
  Tty().SendText("y");
  ASSERT_TRUE(Tty().WaitForText(NextPlayerPrompt("Ann"))) << Pane();
  Tty().SendKeys({"Escape"});
  ASSERT_TRUE(Tty().WaitForText("Exit Dicedare?")) << Pane();
  Tty().SendText("y");
  ASSERT_TRUE(Tty().WaitForText("Thanks you for playing Dicedare!")) << Pane();
  ExpectBackAtTheShell(0);
}

}  // namespace
}  // namespace dd::e2e
