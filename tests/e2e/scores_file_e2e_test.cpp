// DICEDARE_SCORES on the real binary: the Top Ten is read from the file it
// names and written back there, and DCDARE.SCR in the working directory is
// neither read nor made.
#include <stdlib.h>

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "e2e/program_fixture.h"

namespace dd::e2e {
namespace {

using Rows = std::vector<std::string>;

void WriteBytes(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

class ScoresFileE2eTest : public ProgramTest {
 protected:
  void TearDown() override {
    unsetenv("DICEDARE_SCORES");
    ProgramTest::TearDown();
  }
};

TEST_F(ScoresFileE2eTest, TheFileNamedByDicedareScoresIsReadAndWritten) {
  const std::string chosen = NoteFile("one-table.scr");
  WriteBytes(chosen, ScoreRecord(123, "Zed", " 1/02/2026") + std::string(9 * 24, '\0'));
  // A table in the working directory that must stay out of the game.
  const std::string local = ScoreRecord(456, "Local", " 3/04/2026") + std::string(9 * 24, '\0');
  WriteBytes(WorkFile("DCDARE.SCR"), local);
  // The private tmux server, and so the game, inherit the environment.
  ASSERT_EQ(setenv("DICEDARE_SCORES", chosen.c_str(), 1), 0);

  ASSERT_NO_FATAL_FAILURE(Start({"F"}, "Presents"));
  ASSERT_NO_FATAL_FAILURE(PassTitleScreens());
  ASSERT_NO_FATAL_FAILURE(EnterPlayers({"Ann"}, false));
  ASSERT_TRUE(Tty().WaitForText(RoundPrompt(1))) << Pane();
  Tty().SendText("T");
  ASSERT_TRUE(Tty().WaitForText("Top Ten Scores!")) << Pane();
  EXPECT_TRUE(WaitForLines([](const Rows& l) { return Has(RowOf(l, 6), "Zed") && Has(RowOf(l, 6), "123"); })) << Pane();
  EXPECT_FALSE(Has(Tty().Capture(), "Local")) << Pane();

  // Alt-C clears the table; the emptied table is due at the end.
  Tty().SendKeys({"M-c"});
  ASSERT_TRUE(Tty().WaitForText("Clear TopTenScores?")) << Pane();
  Tty().SendText("y");
  ASSERT_TRUE(WaitForGone("Zed")) << Pane();
  Tty().SendKeys({"Enter"});
  ASSERT_TRUE(WaitForGone("Top Ten Scores!")) << Pane();
  Tty().SendKeys({"Escape"});
  ASSERT_TRUE(Tty().WaitForText("Exit Dicedare?")) << Pane();
  Tty().SendText("y");
  ASSERT_NO_FATAL_FAILURE(ExpectBackAtTheShell(0));

  EXPECT_EQ(ReadText(chosen), std::string(240, '\0')) << "the named file holds the emptied table";
  EXPECT_EQ(ReadText(WorkFile("DCDARE.SCR")), local) << "the working directory's table is untouched";
}

}  // namespace
}  // namespace dd::e2e
