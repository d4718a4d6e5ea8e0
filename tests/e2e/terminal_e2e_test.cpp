// The game on a real (tmux) terminal: the glyphs and colours it draws, the
// keys it receives, and that every way out gives the terminal back.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <thread>
#include <vector>

#include "e2e/program_fixture.h"

namespace dd::e2e {
namespace {

const std::string kBinary = DICEDARE_BINARY;

using Rows = std::vector<std::string>;

// The dice lane of the tray: rows 17..21, inside columns 27..76.
bool LaneBlank(const Rows& lines) {
  for (int row = 17; row <= 21; ++row) {
    if (Cells(RowOf(lines, row), 27, 50).find_first_not_of(' ') != std::string::npos) return false;
  }
  return true;
}

long FileSize(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 ? static_cast<long>(st.st_size) : -1;
}

class TerminalE2eTest : public ProgramTest {
 protected:
  // Fast mode, through the title screens, the players entered.
  void StartGame(const std::vector<std::string>& names, bool againstPc) {
    ASSERT_NO_FATAL_FAILURE(Start({"F"}, "Presents"));
    ASSERT_NO_FATAL_FAILURE(PassTitleScreens());
    ASSERT_NO_FATAL_FAILURE(EnterPlayers(names, againstPc));
  }

  void ExpectBackground(int row, int col, const std::string& background, const std::string& what) {
    const CellStyle cell = StyleAt(row, col);
    EXPECT_EQ(cell.text, " ") << what << " at " << row << "," << col;
    EXPECT_EQ(cell.background, background) << what << " at " << row << "," << col;
  }

  void ExpectColours(int row, int col, const std::string& foreground, const std::string& background,
                     const std::string& what) {
    const CellStyle cell = StyleAt(row, col);
    EXPECT_EQ(cell.foreground, foreground) << what << " at " << row << "," << col;
    EXPECT_EQ(cell.background, background) << what << " at " << row << "," << col;
  }
};

TEST_F(TerminalE2eTest, DrawsCodePage437GlyphsInTheExactPaletteColours) {
  ASSERT_NO_FATAL_FAILURE(StartGame({"Ann"}, true));
  ASSERT_TRUE(Tty().WaitForText(NextPlayerPrompt("Ann"))) << Pane();
  const std::string screen = Tty().Capture();
  // Characters 17 and 217 (the Enter symbol), the half blocks of the frames;
  // full blocks go out as blanks in their colour.
  EXPECT_FALSE(Has(screen, "\u2588")) << screen;
  for (const char* glyph : {"\u25C4", "\u2518", "\u2580", "\u2584"}) {
    EXPECT_TRUE(Has(screen, glyph)) << "missing " << glyph << "\n" << screen;
  }
  const auto controls = std::count_if(screen.begin(), screen.end(),
                                      [](char c) { return static_cast<unsigned char>(c) < 0x20 && c != '\n'; });
  EXPECT_EQ(controls, 0) << screen;

  Tty().SendKeys({"Enter"});
  ASSERT_TRUE(Tty().WaitForText(RoundPrompt(1))) << Pane();
  // Ann is player 1: light blue, her windows on blue.
  const int nameCol = ColumnOf(Row(13), "Ann");
  ASSERT_GT(nameCol, 0) << Pane();
  ExpectBackground(23, 1, "#AA0000", "a blank of the game board");
  ExpectBackground(10, 50, "#AAAAAA", "a blank of the dice tray");
  ExpectBackground(4, 4, "#0000AA", "a blank of the Blockers window");
  ExpectColours(13, nameCol, "#FFFF55", "#0000AA", "the player's name on the scorecard");
  ExpectColours(24, ColumnOf(Row(24), "Dicedare v1.1"), "#FFFFFF", "#AA0000", "the status line");
  // The tray's lower frame: its corner and the half blocks of its edge.
  EXPECT_EQ(StyleAt(22, 26).text, " ");
  EXPECT_EQ(StyleAt(22, 26).background, "#FFFFFF");
  EXPECT_EQ(StyleAt(22, 30).text, "\u2584");
  ExpectColours(22, 30, "#FFFFFF", "#AAAAAA", "the tray's lower edge");
  ASSERT_NO_FATAL_FAILURE(LeaveWithEscAndYes());
}

TEST_F(TerminalE2eTest, KeysArriveAsTheGameKnowsThem) {
  ASSERT_NO_FATAL_FAILURE(StartGame({"Ann"}, false));
  ASSERT_NO_FATAL_FAILURE(EnterAt(RoundPrompt(1)));
  ASSERT_TRUE(WaitForPushStop()) << Pane();
  const auto backAtPushStop = [&] { return WaitForLines([&](const Rows& lines) { return PushStopShown(lines); }); };

  // F1 opens the prompt's help; Enter closes it.
  Tty().SendKeys({"F1"});
  ASSERT_TRUE(Tty().WaitForText("Help (Push/Stop)")) << Pane();
  EXPECT_TRUE(Has(Tty().Capture(), "to \"Push\" (keep rolling) or \"Stop\".")) << Pane();
  Tty().SendKeys({"Enter"});
  EXPECT_TRUE(WaitForGone("Help (Push/Stop)")) << Pane();
  EXPECT_TRUE(backAtPushStop()) << Pane();

  // T shows the Top Ten; Alt-C in it asks to clear it.
  Tty().SendText("T");
  ASSERT_TRUE(Tty().WaitForText("Top Ten Scores!")) << Pane();
  Tty().SendKeys({"M-c"});
  ASSERT_TRUE(Tty().WaitForText("Clear TopTenScores?")) << Pane();
  Tty().SendText("n");
  EXPECT_TRUE(WaitForGone("Clear TopTenScores?")) << Pane();
  EXPECT_TRUE(Has(Tty().Capture(), "Top Ten Scores!")) << Pane();
  Tty().SendKeys({"Enter"});
  EXPECT_TRUE(WaitForGone("Top Ten Scores!")) << Pane();
  EXPECT_TRUE(backAtPushStop()) << Pane();

  // Esc alone is Esc, not the start of a sequence.
  Tty().SendKeys({"Escape"});
  ASSERT_TRUE(Tty().WaitForText("Exit Dicedare?")) << Pane();
  Tty().SendText("n");
  EXPECT_TRUE(WaitForGone("Exit Dicedare?")) << Pane();
  EXPECT_TRUE(backAtPushStop()) << Pane();

  // Up pushes: the dice roll into the empty lane.
  ASSERT_TRUE(LaneBlank(Lines())) << Pane();
  Tty().SendKeys({"Up"});
  EXPECT_TRUE(WaitForLines([](const Rows& lines) { return !LaneBlank(lines); })) << Pane();
  ASSERT_NO_FATAL_FAILURE(LeaveWithEscAndYes());
}

TEST_F(TerminalE2eTest, NameFieldTakesTheEditingKeys) {
  ASSERT_NO_FATAL_FAILURE(Start({"F"}, "Presents"));
  ASSERT_NO_FATAL_FAILURE(PassTitleScreens());
  // Player 1's field: row 10, columns 24..33. The editor starts in
  // overwrite mode.
  struct Step {
    std::vector<std::string> keys;  // tmux key names; empty: text instead
    std::string text;
    std::string field;
    int cursorCol;
  };
  const std::vector<Step> steps = {
      {{}, "Bnn xKe", "Bnn xKe   ", 31}, {{"C-Left"}, "", "Bnn xKe   ", 28}, {{"DC"}, "", "Bnn Ke    ", 28},
      {{"Home"}, "", "Bnn Ke    ", 24},  {{}, "A", "Ann Ke    ", 25},        {{"C-Right"}, "", "Ann Ke    ", 28},
      {{}, "L", "Ann Le    ", 29},       {{"End"}, "", "Ann Le    ", 30},    {{}, "e", "Ann Lee   ", 31},
  };
  ASSERT_TRUE(WaitForLines([](const Rows& lines) { return Cells(RowOf(lines, 10), 21, 3) == " 1:"; })) << Pane();
  for (const Step& step : steps) {
    if (step.keys.empty()) {
      Tty().SendText(step.text);
    } else {
      Tty().SendKeys(step.keys);
    }
    const std::string cursor = std::to_string(step.cursorCol - 1) + ",9";
    std::string lastCursor;
    EXPECT_TRUE(Tty().WaitFor([&](const std::string& screen) {
      lastCursor = Tty().Query("#{cursor_x},#{cursor_y}");
      return Cells(RowOf(SplitLines(screen), 10), 24, 10) == step.field && lastCursor == cursor;
    })) << (step.keys.empty() ? step.text : step.keys[0])
        << ": cursor " << lastCursor << ", wanted " << cursor << "\n"
        << Pane();
  }
  Tty().SendKeys({"Enter"});
  ASSERT_TRUE(WaitForLines([](const Rows& lines) { return Cells(RowOf(lines, 11), 21, 3) == " 2:"; })) << Pane();
  Tty().SendKeys({"Enter"});
  ASSERT_TRUE(Tty().WaitForText("Play against the PC?")) << Pane();
  Tty().SendText("n");
  ASSERT_TRUE(Tty().WaitForText(RoundPrompt(1))) << Pane();
  // The scorecard names the player, centred between its frame columns.
  EXPECT_TRUE(WaitForLines([](const Rows& lines) { return Cells(RowOf(lines, 13), 5, 17) == "     Ann Lee     "; }))
      << Pane();
  ASSERT_NO_FATAL_FAILURE(LeaveWithEscAndYes());
}

TEST_F(TerminalE2eTest, EscAndYesLeaveWithCodeZeroAndTheFarewellKept) {
  ASSERT_NO_FATAL_FAILURE(StartGame({"Ann"}, true));
  ASSERT_TRUE(Tty().WaitForText(NextPlayerPrompt("Ann"))) << Pane();
  ASSERT_NO_FATAL_FAILURE(LeaveWithEscAndYes());
  const Rows lines = Lines();
  const int thanks = [&] {
    for (size_t i = 0; i < lines.size(); ++i) {
      if (Has(lines[i], "Thanks you for playing Dicedare!")) return static_cast<int>(i) + 1;
    }
    return 0;
  }();
  EXPECT_GT(thanks, 0) << Tty().Capture();
  // Nothing went into the Top Ten, so nothing was written.
  EXPECT_EQ(FileSize(WorkFile("DCDARE.SCR")), -1);
}

// Without a UTF-8 locale the banners read in ASCII: full blocks are blanks
// in the letters' colour, half blocks '"' and '_' strokes; pips are dots.
TEST_F(TerminalE2eTest, LegacyLocaleKeepsBannersAndPipsReadable) {
  SetCommandPrefix("env LANG=C LC_ALL=C LC_CTYPE=C");
  ASSERT_NO_FATAL_FAILURE(Start({"F"}, "Presents"));
  // The top row of COMMUNITY, and of D and E on the title.
  const std::string presentsTop = "_ \"\"\"\"\" _\"\"_  _   _   _   _           _      \"  \" \"\"\" \"\"\"        ";
  const std::string titleTop = "    _         _    _";
  ASSERT_TRUE(Tty().WaitFor(
      [](const std::string& s) { return Has(s, "Presents Presents") && Has(s, "AnyKey-Continue"); }, kLongPatience))
      << Pane();
  EXPECT_EQ(Cells(Row(11), 8, 65), presentsTop) << Pane();
  // A block of a letter stands out from the banner's ground.
  EXPECT_NE(StyleAt(11, 9).background, StyleAt(11, 15).background);
  Tty().SendKeys({"Enter"});
  ASSERT_TRUE(Tty().WaitFor(
      [](const std::string& s) { return !Has(s, "Presents Presents") && Has(s, "AnyKey-Continue"); }, kLongPatience))
      << Pane();
  const Rows title = Lines();
  EXPECT_EQ(Cells(RowOf(title, 3), 58, 20), titleTop) << Pane();
  int dots = 0;
  for (int r = 3; r <= 22; ++r) {
    const std::string tray = Cells(RowOf(title, r), 3, 52);
    dots += static_cast<int>(std::count(tray.begin(), tray.end(), 'o'));
    EXPECT_EQ(tray.find("\u2580"), std::string::npos) << "a half block in this locale: " << tray;
  }
  EXPECT_GT(dots, 0) << Pane();
  Tty().SendKeys({"Enter"});
  ASSERT_TRUE(Tty().WaitForText("Player Names", kLongPatience)) << Pane();
  ASSERT_NO_FATAL_FAILURE(EnterPlayers({"Ann"}, true));
  ASSERT_TRUE(Tty().WaitForText("for Ann's turn.")) << Pane();
  // No die is on the board yet, so every 'o' belongs to a word: no box
  // corner or shadow end became a dot.
  for (const std::string& line : Lines()) {
    for (size_t i = 0; i < line.size(); ++i) {
      if (line[i] != 'o') continue;
      const bool inWord = (i > 0 && std::isalpha(static_cast<unsigned char>(line[i - 1]))) ||
                          (i + 1 < line.size() && std::isalpha(static_cast<unsigned char>(line[i + 1])));
      EXPECT_TRUE(inWord) << "a dot without a die: " << line;
    }
  }
  ASSERT_NO_FATAL_FAILURE(LeaveWithEscAndYes());
  // The farewell left behind keeps the banner seven rows above its thanks.
  const Rows lines = Lines();
  int thanks = 0;
  for (size_t i = 0; i < lines.size() && thanks == 0; ++i) {
    if (Has(lines[i], "Thanks you for playing Dicedare!")) thanks = static_cast<int>(i) + 1;
  }
  ASSERT_GT(thanks, 7) << Tty().Capture();
  EXPECT_EQ(Cells(RowOf(lines, thanks - 7), 8, 65), presentsTop) << Tty().Capture();
}

// What a library writes on stderr while the game owns the screen waits
// until the terminal is given back, and then stands below the farewell.
TEST_F(TerminalE2eTest, StderrIsHeldWhileTheGameRunsAndShownAfterIt) {
  ASSERT_NO_FATAL_FAILURE(StartGame({"Ann"}, true));
  ASSERT_TRUE(Tty().WaitForText(NextPlayerPrompt("Ann"))) << Pane();
  const int pid = ProgramPid();
  ASSERT_GT(pid, 0);
  {
    const int fd = open(("/proc/" + std::to_string(pid) + "/fd/2").c_str(), O_WRONLY | O_APPEND);
    ASSERT_GE(fd, 0);
    const std::string message = "library says: held-message-42\n";
    EXPECT_EQ(write(fd, message.data(), message.size()), static_cast<ssize_t>(message.size()));
    close(fd);
  }
  // Give a stray write time to show, then make sure the picture is clean.
  Tty().SendKeys({"F1"});
  ASSERT_TRUE(Tty().WaitForText("Done with help")) << Pane();
  EXPECT_FALSE(Has(Tty().Capture(), "held-message-42")) << Pane();
  Tty().SendKeys({"Enter"});
  ASSERT_TRUE(Tty().WaitForText(NextPlayerPrompt("Ann"))) << Pane();
  ASSERT_NO_FATAL_FAILURE(LeaveWithEscAndYes());
  const Rows lines = Lines();
  int thanks = 0;
  int message = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (Has(lines[i], "Thanks you for playing Dicedare!")) thanks = static_cast<int>(i) + 1;
    if (Has(lines[i], "library says: held-message-42")) message = static_cast<int>(i) + 1;
  }
  EXPECT_GT(thanks, 0) << Tty().Capture();
  EXPECT_GT(message, thanks) << Tty().Capture();
}

// A request to stop saves what the Top Ten still owes its file, as leaving
// through the farewell would, and gives the terminal back. The entry's own
// save fails (its folder is not there yet), so only the way out can keep it.
class StopSignalTest : public TerminalE2eTest, public ::testing::WithParamInterface<int> {};

TEST_P(StopSignalTest, SavesTheTopTenAndGivesTheTerminalBack) {
  const int sig = GetParam();
  const std::string scoresFile = ScoresInMissingFolder();
  ASSERT_NO_FATAL_FAILURE(StartGame({"Ann"}, false));
  for (int round = 1; round <= 5; ++round) ASSERT_NO_FATAL_FAILURE(PlayLonePlayerRound(round, 0));
  // Even a total of 0 enters an empty table.
  ASSERT_TRUE(Tty().WaitForText("Top Ten Scores!")) << Pane();
  EXPECT_EQ(FileSize(scoresFile), -1) << "saved where there is no folder";
  ASSERT_NO_FATAL_FAILURE(MakeScoresFolder());
  const int pid = ProgramPid();
  ASSERT_GT(pid, 0);
  ASSERT_EQ(kill(pid, sig), 0);
  ExpectBackAtTheShell(128 + sig);
  const std::string scores = ReadText(scoresFile);
  ASSERT_EQ(scores.size(), 240u);
  EXPECT_EQ(scores.substr(2, 4), std::string(1, '\x03') + "Ann");
}

std::string SignalName(int sig) {
  switch (sig) {
    case SIGTERM: return "TERM";
    case SIGINT: return "INT";
    case SIGHUP: return "HUP";
    case SIGQUIT: return "QUIT";
    case SIGSEGV: return "SEGV";
    case SIGABRT: return "ABRT";
    default: return "SIG" + std::to_string(sig);
  }
}

INSTANTIATE_TEST_SUITE_P(Signals, StopSignalTest, ::testing::Values(SIGTERM, SIGINT, SIGHUP, SIGQUIT),
                         [](const auto& info) { return SignalName(info.param); });

TEST_F(TerminalE2eTest, StopSignalWithTheTableUnchangedWritesNothing) {
  ASSERT_NO_FATAL_FAILURE(Start({"F"}, "Presents"));
  ASSERT_NO_FATAL_FAILURE(PassTitleScreens());
  const int pid = ProgramPid();
  ASSERT_GT(pid, 0);
  ASSERT_EQ(kill(pid, SIGTERM), 0);
  ExpectBackAtTheShell(128 + SIGTERM);
  EXPECT_EQ(FileSize(WorkFile("DCDARE.SCR")), -1);
}

// A crash restores the terminal, then dies of the signal.
class CrashSignalTest : public TerminalE2eTest, public ::testing::WithParamInterface<int> {};

TEST_P(CrashSignalTest, GivesTheTerminalBackAndDiesOfTheSignal) {
  ASSERT_NO_FATAL_FAILURE(StartGame({"Ann"}, false));
  ASSERT_NO_FATAL_FAILURE(EnterAt(RoundPrompt(1)));
  ASSERT_TRUE(WaitForPushStop()) << Pane();
  const int pid = ProgramPid();
  ASSERT_GT(pid, 0);
  ASSERT_EQ(kill(pid, GetParam()), 0);
  ExpectBackAtTheShell(128 + GetParam());
}

INSTANTIATE_TEST_SUITE_P(Signals, CrashSignalTest, ::testing::Values(SIGSEGV, SIGABRT),
                         [](const auto& info) { return SignalName(info.param); });

// Ctrl-Z needs a shell with job control: the program is then stopped in a
// process group of its own, and the shell's fg brings it back.
TEST_F(TerminalE2eTest, CtrlZGivesTheTerminalBackAndFgRedrawsTheGame) {
  ASSERT_NO_FATAL_FAILURE(StartUnderJobControl({"F"}, "Presents"));
  ASSERT_NO_FATAL_FAILURE(PassTitleScreens());
  ASSERT_NO_FATAL_FAILURE(EnterPlayers({"Ann"}, false));
  ASSERT_NO_FATAL_FAILURE(EnterAt(RoundPrompt(1)));
  ASSERT_TRUE(WaitForPushStop()) << Pane();
  const std::string game = Tty().Capture();

  Tty().SendKeys({"C-z"});
  ASSERT_TRUE(WaitUntilProgramStopped()) << Tty().Capture();
  ASSERT_TRUE(Tty().WaitForQuery("#{alternate_on}", "0")) << Tty().Capture();
  EXPECT_EQ(Tty().Query("#{mouse_sgr_flag}#{mouse_standard_flag}#{cursor_flag}"), "001");
  EXPECT_FALSE(Has(Tty().Capture(), "Blockers")) << Pane();
  const std::string suspended = NoteFile("suspended");
  Tty().SendText("stty -g > " + ShellQuote(suspended));
  Tty().SendKeys({"Enter"});
  ASSERT_TRUE(Tty().WaitFor([&](const std::string&) { return !ReadText(suspended).empty(); })) << Pane();
  EXPECT_EQ(ReadText(suspended), ReadText(NoteFile("before")));

  Tty().SendText("fg");
  Tty().SendKeys({"Enter"});
  ASSERT_TRUE(Tty().WaitForQuery("#{alternate_on}", "1"));
  EXPECT_TRUE(Tty().WaitFor([&](const std::string& screen) { return screen == game; }))
      << "the game screen did not come back\n"
      << Pane();
  EXPECT_EQ(Tty().Query("#{mouse_sgr_flag}#{cursor_flag}"), "10");
  // And it is still played.
  Tty().SendKeys({"Up"});
  EXPECT_TRUE(WaitForLines([](const Rows& lines) { return !LaneBlank(lines); })) << Pane();
  ASSERT_NO_FATAL_FAILURE(LeaveWithEscAndYes());
}

TEST_F(TerminalE2eTest, TooSmallTerminalSaysSoAndTheGameReturns) {
  ASSERT_NO_FATAL_FAILURE(StartGame({"Ann"}, false));
  ASSERT_TRUE(Tty().WaitForText(RoundPrompt(1))) << Pane();
  const std::string game = Tty().Capture();

  Tty().Resize(70, 20);
  EXPECT_TRUE(Tty().WaitForText("Dicedare needs 80x25; this terminal is 70x20.")) << Pane();
  EXPECT_FALSE(Has(Tty().Capture(), "Scorecard")) << Pane();
  Tty().Resize(80, 24);
  EXPECT_TRUE(Tty().WaitForText("Dicedare needs 80x25; this terminal is 80x24.")) << Pane();

  Tty().Resize(80, 25);
  EXPECT_TRUE(Tty().WaitFor([&](const std::string& screen) { return screen == game; }))
      << "the game did not come back as it was\n"
      << Pane();
  // The prompt still waits and answers.
  Tty().SendKeys({"Enter"});
  EXPECT_TRUE(WaitForPushStop()) << Pane();
  ASSERT_NO_FATAL_FAILURE(LeaveWithEscAndYes());
}

// Nothing acts on a game nobody sees: at 79x25 Up would push and Esc then
// Y would leave. Once the picture fits again the prompt is where it was.
TEST_F(TerminalE2eTest, KeysTypedWhileThePictureDoesNotFitNeverAct) {
  ASSERT_NO_FATAL_FAILURE(StartGame({"Ann"}, false));
  ASSERT_NO_FATAL_FAILURE(EnterAt(RoundPrompt(1)));
  ASSERT_TRUE(WaitForPushStop()) << Pane();
  const std::string game = Tty().Capture();

  Tty().Resize(79, 25);
  ASSERT_TRUE(Tty().WaitForText("Dicedare needs 80x25; this terminal is 79x25.")) << Pane();
  Tty().SendKeys({"Up"});
  Tty().SendKeys({"Escape"});
  Tty().SendText("y");
  std::this_thread::sleep_for(1s);
  EXPECT_TRUE(Has(Tty().Capture(), "this terminal is 79x25.")) << Pane();

  Tty().Resize(80, 25);
  EXPECT_TRUE(Tty().WaitFor([&](const std::string& screen) { return screen == game; }))
      << "the prompt did not come back as it was\n"
      << Pane();
  ASSERT_TRUE(LaneBlank(Lines())) << Pane();
  Tty().SendKeys({"Up"});
  EXPECT_TRUE(WaitForLines([](const Rows& lines) { return !LaneBlank(lines); })) << Pane();
  ASSERT_NO_FATAL_FAILURE(LeaveWithEscAndYes());
}

TEST(CommandLine, VersionAndHelpNeedNoTerminal) {
  const RunResult version = RunProgram({kBinary, "--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "dicedare 1.1\n");

  const RunResult help = RunProgram({kBinary, "s", "--help"});
  EXPECT_EQ(help.status, 0);
  for (const char* letter : {"  B  ", "  D  ", "  F  ", "  M  ", "  N  ", "  P  ", "  R  ", "  S  ", "  T  "}) {
    EXPECT_NE(help.out.find(letter), std::string::npos) << letter << "\n" << help.out;
  }
  EXPECT_NE(help.out.find("Esc"), std::string::npos);
  EXPECT_NE(help.out.find("F1"), std::string::npos);
}

TEST(CommandLine, RefusesToStartWithoutATerminal) {
  // Start-up letters are valid; only the missing terminal stops it.
  const RunResult r = RunProgram({kBinary, "s"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("terminal"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace dd::e2e
