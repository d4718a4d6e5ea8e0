// The ways the program's terminal can end or misbehave around it: the
// terminal closed under it, a stop at the imitation prompt, Ctrl-S.
#include <limits.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "e2e/program_fixture.h"

namespace dd::e2e {
namespace {

using Rows = std::vector<std::string>;

std::string RealPath(const std::string& path) {
  char buf[PATH_MAX];
  return realpath(path.c_str(), buf) != nullptr ? std::string(buf) : path;
}

bool Gone(int pid) {
  if (kill(pid, 0) != 0) return true;
  const std::string stat = ReadText("/proc/" + std::to_string(pid) + "/stat");
  const size_t close = stat.rfind(')');
  return close == std::string::npos || close + 2 >= stat.size() || stat[close + 2] == 'Z';
}

// The terminal's modes echo typed characters (stty shows "echo", not "-echo").
bool TerminalEchoes(const std::string& tty) {
  const RunResult r = RunProgram({"sh", "-c", "stty -a < " + ShellQuote(tty)});
  std::string flags = " " + r.out + " ";
  std::replace(flags.begin(), flags.end(), '\n', ' ');
  std::replace(flags.begin(), flags.end(), ';', ' ');
  return r.status == 0 && flags.find(" echo ") != std::string::npos;
}

class LifecycleE2eTest : public ProgramTest {
 protected:
  // Fast mode, through the title screens, the players entered.
  void StartGame(const std::vector<std::string>& names) {
    ASSERT_NO_FATAL_FAILURE(Start({"F"}, "Presents"));
    ASSERT_NO_FATAL_FAILURE(PassTitleScreens());
    ASSERT_NO_FATAL_FAILURE(EnterPlayers(names, false));
  }
};

// Closing the terminal ends the program as a hang-up does: a finished game
// whose entry could not be saved when it was made (its folder was missing)
// is saved on the way out, although nobody answered "Play again?".
class CloseTheTerminalTest : public LifecycleE2eTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(CloseTheTerminalTest, SavesTheTopTenThatWasDue) {
  const std::string scoresFile = ScoresInMissingFolder();
  ASSERT_NO_FATAL_FAILURE(StartGame({"Ann"}));
  for (int round = 1; round <= 5; ++round) ASSERT_NO_FATAL_FAILURE(PlayLonePlayerRound(round, 0));
  ASSERT_NO_FATAL_FAILURE(EnterAt("Top Ten Scores!"));
  ASSERT_NO_FATAL_FAILURE(EnterAt("Stats after game  1"));
  ASSERT_TRUE(Tty().WaitForText("Play again?")) << Pane();
  const int pid = ProgramPid();
  ASSERT_GT(pid, 0);
  ASSERT_EQ(ReadText(scoresFile), "") << "saved where there is no folder";
  ASSERT_NO_FATAL_FAILURE(MakeScoresFolder());

  // The pty goes away with the pane.
  Tty().Tmux({GetParam(), "-t", "e2e"});
  const auto deadline = std::chrono::steady_clock::now() + kLongPatience;
  while (!Gone(pid) && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(20ms);
  ASSERT_TRUE(Gone(pid)) << "the program outlived its terminal";
  const std::string scores = ReadText(scoresFile);
  ASSERT_EQ(scores.size(), 240u);
  EXPECT_EQ(scores.substr(2, 4), std::string(1, '\x03') + "Ann");
}

INSTANTIATE_TEST_SUITE_P(Ways, CloseTheTerminalTest, ::testing::Values("kill-pane", "kill-window"),
                         [](const auto& info) { return std::string(info.param) == "kill-pane" ? "Pane" : "Window"; });

// The imitation prompt sets colours of its own. A stop there gives the
// shell its own colours back: what it writes next is in the default pen.
TEST_F(LifecycleE2eTest, StopAtTheImitationPromptLeavesNoColourBehind) {
  ASSERT_NO_FATAL_FAILURE(StartGame({"Ann"}));
  ASSERT_TRUE(Tty().WaitForText(RoundPrompt(1))) << Pane();
  Tty().SendText("b");
  ASSERT_TRUE(Tty().WaitFor([&](const std::string& s) { return Has(s, RealPath(WorkDir()) + ">"); })) << Pane();
  Tty().SendText("dir");
  Tty().SendKeys({"Enter"});
  ASSERT_TRUE(Tty().WaitForText("Bad command or file name")) << Pane();
  const int pid = ProgramPid();
  ASSERT_GT(pid, 0);
  ASSERT_EQ(kill(pid, SIGTERM), 0);
  ASSERT_NO_FATAL_FAILURE(ExpectBackAtTheShell(128 + SIGTERM));

  // Every character the shell wrote after the program: its prompts, the
  // echoed command and its output.
  const std::vector<std::vector<CellStyle>> rows = ParseStyledCapture(StyledCapture());
  int checked = 0;
  bool afterProgram = false;
  for (size_t r = 0; r < rows.size(); ++r) {
    std::string text;
    for (const CellStyle& c : rows[r]) text += c.text;
    // The first prompt follows the imitation prompt's own text on its row.
    size_t from = 0;
    if (!afterProgram && Has(text, kShellPrompt)) {
      afterProgram = true;
      from = static_cast<size_t>(ColumnOf(text, kShellPrompt) - 1);
    }
    if (!afterProgram) continue;
    for (size_t c = from; c < rows[r].size(); ++c) {
      const CellStyle& cell = rows[r][c];
      if (cell.text == " ") continue;
      ++checked;
      EXPECT_EQ(cell.foreground, "default") << "row " << r + 1 << ", column " << c + 1 << ": " << text;
      EXPECT_EQ(cell.background, "default") << "row " << r + 1 << ", column " << c + 1 << ": " << text;
      EXPECT_FALSE(cell.bold || cell.blink || cell.reverse) << "row " << r + 1 << ", column " << c + 1;
    }
  }
  EXPECT_GT(checked, 20) << Tty().Capture();
}

// Ctrl-S is a key while the game runs, not the terminal's stop of output.
TEST_F(LifecycleE2eTest, CtrlSDoesNotFreezeThePicture) {
  ASSERT_NO_FATAL_FAILURE(Start({"F"}, "Presents"));
  ASSERT_NO_FATAL_FAILURE(PassTitleScreens());
  ASSERT_TRUE(WaitForLines([](const Rows& lines) { return Cells(RowOf(lines, 10), 21, 3) == " 1:"; })) << Pane();
  Tty().SendKeys({"C-s"});
  Tty().SendText("Zoe");
  EXPECT_TRUE(WaitForLines([](const Rows& lines) { return Has(Cells(RowOf(lines, 10), 24, 10), "Zoe"); }))
      << "the typing does not show\n"
      << Pane();
  Tty().SendKeys({"C-q", "Escape"});
  ASSERT_TRUE(Tty().WaitForText("Exit Dicedare?")) << Pane();
  Tty().SendText("y");
  ExpectBackAtTheShell(0);
}

// Suspended at the imitation prompt while the shell turns echo off, the
// console echoes again once resumed.
TEST_F(LifecycleE2eTest, ResumeAtTheImitationPromptBringsBackItsModes) {
  ASSERT_NO_FATAL_FAILURE(StartUnderJobControl({"F"}, "Presents"));
  ASSERT_NO_FATAL_FAILURE(PassTitleScreens());
  ASSERT_NO_FATAL_FAILURE(EnterPlayers({"Ann"}, false));
  ASSERT_TRUE(Tty().WaitForText(RoundPrompt(1))) << Pane();
  Tty().SendText("b");
  ASSERT_TRUE(Tty().WaitFor([&](const std::string& s) { return Has(s, RealPath(WorkDir()) + ">"); })) << Pane();
  Tty().SendKeys({"C-z"});
  ASSERT_TRUE(WaitUntilProgramStopped()) << Tty().Capture();
  ASSERT_TRUE(Tty().WaitForText(kShellPrompt)) << Pane();
  Tty().SendText("stty -echo; fg");
  Tty().SendKeys({"Enter"});
  // Resumed, the program puts its console's modes back: echo is on again.
  const std::string tty = Tty().Query("#{pane_tty}");
  ASSERT_TRUE(Tty().WaitFor([&](const std::string&) { return TerminalEchoes(tty); })) << Pane();
  Tty().SendText("echoed-again");
  EXPECT_TRUE(Tty().WaitForText("echoed-again")) << Pane();
  Tty().SendKeys({"Enter"});
  Tty().SendText("JX");
  Tty().SendKeys({"Enter"});
  ASSERT_TRUE(Tty().WaitForText(RoundPrompt(1))) << Pane();
  Tty().SendKeys({"Escape"});
  ASSERT_TRUE(Tty().WaitForText("Exit Dicedare?")) << Pane();
  Tty().SendText("y");
  ExpectBackAtTheShell(0);
}

// DCDARE.SCR as a symbolic link to another file: that file's bytes are not
// shown as the table, and the save at the end refuses, saying so on
// standard error once the terminal is back, with the link and its target
// left as they were.
TEST_F(LifecycleE2eTest, AScoreFileThatIsALinkIsNeitherReadNorReplaced) {
  std::string secret(240, '\0');
  secret[0] = static_cast<char>(200);
  secret.replace(2, 7, std::string(1, '\x06') + "Secret");
  {
    FILE* f = std::fopen(NoteFile("secret").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(std::fwrite(secret.data(), 1, secret.size(), f), secret.size());
    std::fclose(f);
  }
  ASSERT_EQ(symlink(NoteFile("secret").c_str(), WorkFile("DCDARE.SCR").c_str()), 0);

  ASSERT_NO_FATAL_FAILURE(StartGame({"Ann"}));
  ASSERT_TRUE(Tty().WaitForText(RoundPrompt(1))) << Pane();
  Tty().SendText("T");
  ASSERT_TRUE(Tty().WaitForText("Top Ten Scores!")) << Pane();
  EXPECT_FALSE(Has(Tty().Capture(), "Secret")) << Pane();
  Tty().SendKeys({"Enter"});
  ASSERT_TRUE(WaitForGone("Top Ten Scores!")) << Pane();
  for (int round = 1; round <= 5; ++round) ASSERT_NO_FATAL_FAILURE(PlayLonePlayerRound(round, 0));
  ASSERT_NO_FATAL_FAILURE(EnterAt("Top Ten Scores!"));
  ASSERT_NO_FATAL_FAILURE(EnterAt("Stats after game  1"));
  ASSERT_TRUE(Tty().WaitForText("Play again?")) << Pane();
  Tty().SendText("n");
  ASSERT_NO_FATAL_FAILURE(ExpectBackAtTheShell(0));
  const Rows lines = Lines();
  int thanks = 0;
  int message = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (thanks == 0 && Has(lines[i], "Thanks you for playing Dicedare!")) thanks = static_cast<int>(i) + 1;
    if (message == 0 && Has(lines[i], "were not saved")) message = static_cast<int>(i) + 1;
  }
  EXPECT_GT(message, thanks) << Tty().Capture();
  std::string joined = Tty().Capture();  // the message may wrap
  joined.erase(std::remove(joined.begin(), joined.end(), '\n'), joined.end());
  // The file named once, and the reason after it.
  EXPECT_TRUE(Has(joined, "not saved to DCDARE.SCR (not a regular file (a symbolic link))")) << Tty().Capture();
  struct stat st {};
  ASSERT_EQ(lstat(WorkFile("DCDARE.SCR").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(ReadText(NoteFile("secret")), secret);
}

}  // namespace
}  // namespace dd::e2e
