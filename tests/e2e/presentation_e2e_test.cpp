// What the real binary shows before and around play: the presents and title
// screens, demo mode playing on its own, and the mouse on buttons and on the
// command bar.
#include <signal.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/program_fixture.h"

namespace dd::e2e {
namespace {

using Rows = std::vector<std::string>;

bool PresentsShown(const std::string& s) { return Has(s, "Presents Presents"); }

// The title screen: its box on the right holds the version.
bool TitleShown(const std::string& s) {
  return !PresentsShown(s) && Cells(RowOf(SplitLines(s), 19), 58, 20).find("v1.1") != std::string::npos;
}

// A left click as the terminal reports it in SGR mode (1-based cells).
std::string ClickAt(int row, int col) {
  const std::string cell = std::to_string(col) + ";" + std::to_string(row);
  return "\x1b[<0;" + cell + "M\x1b[<0;" + cell + "m";
}

struct TitleCase {
  const char* name;
  std::vector<std::string> args;
  // The key for the presents screen goes in before "AnyKey-Continue" shows;
  // it waits and ends the screen once the screen takes keys.
  bool keyAhead;
};

class TitleScreensTest : public ProgramTest, public ::testing::WithParamInterface<TitleCase> {};

TEST_P(TitleScreensTest, PresentsAndTitleScreensEachEndOnAKey) {
  const TitleCase& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(Start(c.args, "Presents"));
  ASSERT_TRUE(Tty().WaitFor(PresentsShown, kLongPatience)) << Pane();
  if (c.keyAhead) {
    Tty().SendText(" ");
  } else {
    ASSERT_TRUE(Tty().WaitForText("AnyKey-Continue", kLongPatience)) << Pane();
    // The background word, each row turned one more character, and the
    // maker's box across the middle.
    const Rows lines = Lines();
    EXPECT_EQ(Cells(RowOf(lines, 3), 5, 18), "Presents Presents ");
    EXPECT_EQ(Cells(RowOf(lines, 4), 5, 18), "resents Presents P");
    // The box's corners are full blocks: blanks in the colour of its edges.
    EXPECT_EQ(Cells(RowOf(lines, 10), 6, 3), " \u2580\u2580");
    EXPECT_EQ(Cells(RowOf(lines, 16), 6, 3), " \u2584\u2584");
    EXPECT_EQ(StyleAt(10, 6).background, StyleAt(10, 7).foreground);
    EXPECT_EQ(StyleAt(16, 6).background, StyleAt(16, 7).foreground);
    EXPECT_EQ(Cells(RowOf(lines, 25), 33, 15), "AnyKey-Continue");
    Tty().SendText(" ");
  }
  ASSERT_TRUE(Tty().WaitFor(TitleShown, kLongPatience)) << Pane();
  ASSERT_TRUE(Tty().WaitForText("AnyKey-Continue", kLongPatience)) << Pane();
  EXPECT_FALSE(Has(Tty().Capture(), "Player Names")) << "the title screen ended without a key\n" << Pane();
  Tty().SendText("z");
  ASSERT_TRUE(Tty().WaitForText("Player Names", kLongPatience)) << Pane();
  // The key that ended the screen is not typed into the first name.
  EXPECT_TRUE(WaitForLines([](const Rows& l) { return Cells(RowOf(l, 10), 21, 13) == " 1:          "; })) << Pane();
  Tty().SendKeys({"Escape"});
  ASSERT_TRUE(Tty().WaitForText("Exit Dicedare?")) << Pane();
  Tty().SendText("y");
  ExpectBackAtTheShell(0);
}

INSTANTIATE_TEST_SUITE_P(Modes, TitleScreensTest,
                         ::testing::Values(TitleCase{"Fast", {"F"}, false},
                                           TitleCase{"AnimatedWithAKeyAhead", {}, true}),
                         [](const auto& info) { return std::string(info.param.name); });

class DemoModeTest : public ProgramTest {};

TEST_F(DemoModeTest, PlaysGamesByItselfAndComesBackToThePresents) {
  ASSERT_NO_FATAL_FAILURE(Start({"D", "F"}, "Presents"));
  // A fast demo answers every prompt at once, so its games flicker past too
  // quickly to be captured; what the terminal was sent shows them. A busy
  // terminal is sent only the newest picture when it can take one, so which
  // of the games' short-lived windows reach it depends on its pace; the board
  // stays up through all five games, and its demo players with it. (The five
  // games themselves are followed on the scripted platform.)
  const std::string output = NoteFile("output");
  Tty().RecordOutputTo(output);
  // No key from here on.
  const auto sent = [&](const std::string& text) { return ReadText(output).find(text) != std::string::npos; };
  const auto demoPlayerSent = [&] {
    for (const char* name : {"Vop", "Dulie", "Quenora", "Tansy", "Orrick", "Fizzo"}) {
      if (sent(name)) return true;
    }
    return false;
  };
  EXPECT_TRUE(Tty().WaitFor([&](const std::string&) { return sent("Scorecard") && demoPlayerSent(); }, 45s))
      << "no game was shown\n"
      << Pane();
  // After its games the attract loop starts again with the presents screen.
  ASSERT_TRUE(Tty().WaitFor([](const std::string& s) { return !PresentsShown(s); }, kLongPatience)) << Pane();
  EXPECT_TRUE(Tty().WaitFor(PresentsShown, 60s)) << Pane();
  const int pid = ProgramPid();
  ASSERT_GT(pid, 0);
  ASSERT_EQ(kill(pid, SIGTERM), 0);
  ExpectBackAtTheShell(128 + SIGTERM);
  // Demo games never write the Top Ten.
  struct stat st {};
  EXPECT_NE(stat(WorkFile("DCDARE.SCR").c_str(), &st), 0);
}

class MouseTest : public ProgramTest {};

TEST_F(MouseTest, ClicksOnTheBarAndOnTheButtonsActAsTheirKeys) {
  ASSERT_NO_FATAL_FAILURE(Start({"F"}, "Presents"));
  ASSERT_NO_FATAL_FAILURE(PassTitleScreens());
  ASSERT_NO_FATAL_FAILURE(EnterPlayers({"Ann"}, true));
  ASSERT_NO_FATAL_FAILURE(EnterAt(NextPlayerPrompt("Ann")));
  ASSERT_NO_FATAL_FAILURE(EnterAt(RoundPrompt(1)));
  ASSERT_TRUE(WaitForPushStop()) << Pane();
  EXPECT_EQ(Tty().Query("#{mouse_sgr_flag}"), "1");

  // "AllScores" on the turn bar opens the All Scores table.
  const int allScores = ColumnOf(Row(25), "AllScores");
  ASSERT_GT(allScores, 0) << Pane();
  Tty().SendBytes(ClickAt(25, allScores + 3));
  ASSERT_TRUE(Tty().WaitForText("Player     Round1  Round2  Round3  Round4  Round5  Total")) << Pane();
  // A click on the table closes it.
  Tty().SendBytes(ClickAt(12, 30));
  ASSERT_TRUE(WaitForGone("Round1  Round2")) << Pane();
  ASSERT_TRUE(WaitForPushStop()) << Pane();

  // "F1-Help" opens the help of the prompt; its "◄┘-Done with help" closes it.
  const int help = ColumnOf(Row(25), "F1-Help");
  ASSERT_GT(help, 0) << Pane();
  Tty().SendBytes(ClickAt(25, help + 1));
  ASSERT_TRUE(Tty().WaitForText("Help (Push/Stop)")) << Pane();
  const int done = ColumnOf(Row(25), "-Done with help");
  ASSERT_GT(done, 0) << Pane();
  Tty().SendBytes(ClickAt(25, done + 2));
  ASSERT_TRUE(WaitForGone("Help (Push/Stop)")) << Pane();
  ASSERT_TRUE(WaitForPushStop()) << Pane();

  // The Push button (row 9, columns 2..11) rolls the dice.
  const auto laneBlank = [](const Rows& lines) {
    for (int row = 17; row <= 21; ++row) {
      if (Cells(RowOf(lines, row), 27, 50).find_first_not_of(' ') != std::string::npos) return false;
    }
    return true;
  };
  ASSERT_TRUE(laneBlank(Lines())) << Pane();
  Tty().SendBytes(ClickAt(9, 6));
  ASSERT_TRUE(WaitForLines([&](const Rows& lines) { return !laneBlank(lines); })) << Pane();
  // Unless that roll lost every die, the Stop button ends the turn.
  bool over = false;
  ASSERT_TRUE(WaitForLines([&](const Rows& lines) {
    over = TurnOver(lines);
    return over || PushStopShown(lines);
  })) << Pane();
  if (!over) Tty().SendBytes(ClickAt(9, 18));
  ASSERT_TRUE(Tty().WaitForText(NextPlayerPrompt("PC"))) << Pane();
  // A click on the prompt's box counts as Enter.
  Tty().SendBytes(ClickAt(2, 40));
  EXPECT_TRUE(Tty().WaitForText("End Of Round 1", kLongPatience)) << Pane();
  ASSERT_NO_FATAL_FAILURE(LeaveWithEscAndYes());
}

}  // namespace
}  // namespace dd::e2e
