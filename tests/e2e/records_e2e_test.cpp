// The Top Ten on the real binary: a finished game's total enters it, goes
// into DCDARE.SCR in the working directory at once, and is there again in
// the next run; the imitation command prompt gives the game screen back.
#include <limits.h>
#include <stdlib.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "e2e/program_fixture.h"

namespace dd::e2e {
namespace {

using Rows = std::vector<std::string>;

// Today as the game writes it into the table: month/day/year, the month
// with a leading blank and the day with a leading zero (" 7/03/2026").
std::string Today() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[48];
  std::snprintf(text, sizeof text, "%2d/%02d/%04d", local.tm_mon + 1, local.tm_mday, local.tm_year + 1900);
  return text;
}

std::string RealPath(const std::string& path) {
  char buf[PATH_MAX];
  return realpath(path.c_str(), buf) != nullptr ? std::string(buf) : path;
}

int NumberIn(const std::string& cells) {
  const size_t digit = cells.find_first_not_of(' ');
  return digit == std::string::npos ? -1 : std::atoi(cells.c_str() + digit);
}

struct ScoreRecord {
  int score = 0;
  std::string name;
  std::string date;
  std::string nameTail;  // the bytes after the name in its field
  std::string dateTail;
};

ScoreRecord RecordIn(const std::string& file, int entry) {
  const std::string r = file.substr(static_cast<size_t>(entry - 1) * 24, 24);
  ScoreRecord out;
  out.score = static_cast<int16_t>(static_cast<uint8_t>(r[0]) | (static_cast<uint8_t>(r[1]) << 8));
  const size_t nameLen = std::min<size_t>(static_cast<uint8_t>(r[2]), 10);
  const size_t dateLen = std::min<size_t>(static_cast<uint8_t>(r[13]), 10);
  out.name = r.substr(3, nameLen);
  out.nameTail = r.substr(3 + nameLen, 10 - nameLen);
  out.date = r.substr(14, dateLen);
  out.dateTail = r.substr(14 + dateLen, 10 - dateLen);
  return out;
}

class RecordsE2eTest : public ProgramTest {};

TEST_F(RecordsE2eTest, AFinishedGameEntersTheTopTenWhichTheNextRunShows) {
  const std::string dayBefore = Today();
  ASSERT_NO_FATAL_FAILURE(Start({"F"}, "Presents"));
  ASSERT_NO_FATAL_FAILURE(PassTitleScreens());
  ASSERT_NO_FATAL_FAILURE(EnterPlayers({"Ann"}, false));
  for (int round = 1; round <= 5; ++round) ASSERT_NO_FATAL_FAILURE(PlayLonePlayerRound(round, 1));

  // The window comes up with the new row 1 highlighted: bright white on
  // black over the whole inside of the box, row 6, columns 22..58.
  ASSERT_TRUE(Tty().WaitForText("Top Ten Scores!")) << Pane();
  ASSERT_TRUE(WaitForLines([](const Rows& l) { return Cells(RowOf(l, 6), 24, 2) == " 1" && Has(RowOf(l, 6), "Ann"); }))
      << Pane();
  const std::string today = Today();
  const Rows lines = Lines();
  const int total = NumberIn(Cells(RowOf(lines, 20), 15, 4));
  ASSERT_GE(total, 0) << Pane();
  EXPECT_EQ(NumberIn(Cells(RowOf(lines, 6), 29, 3)), total) << Pane();
  EXPECT_EQ(Cells(RowOf(lines, 6), 35, 10), "Ann       ");
  const std::string shownDate = Cells(RowOf(lines, 6), 47, 10);
  EXPECT_TRUE(shownDate == today || shownDate == dayBefore) << shownDate;
  const std::vector<std::vector<CellStyle>> styled = ParseStyledCapture(StyledCapture());
  ASSERT_GE(styled.size(), 7u);
  for (int col = 22; col <= 58; ++col) {
    ASSERT_GE(styled[5].size(), static_cast<size_t>(col));
    const CellStyle& cell = styled[5][static_cast<size_t>(col - 1)];
    if (cell.text != " ") { EXPECT_EQ(cell.foreground, "#FFFFFF") << "row 6, column " << col; }
    EXPECT_EQ(cell.background, "#000000") << "row 6, column " << col;
  }
  // Row 2 of the table keeps its own colours: a yellow number, grey text.
  EXPECT_EQ(styled[6][24].text, "2");
  EXPECT_EQ(styled[6][24].foreground, "#FFFF55");
  EXPECT_EQ(styled[6][30].text, "0");
  EXPECT_EQ(styled[6][30].foreground, "#AAAAAA");
  // Saved when made: the file holds the entry while its window is up.
  const std::string saved = ReadText(WorkFile("DCDARE.SCR"));
  ASSERT_EQ(saved.size(), 240u);
  EXPECT_EQ(RecordIn(saved, 1).name, "Ann");
  EXPECT_EQ(RecordIn(saved, 1).score, total);

  Tty().SendKeys({"Enter"});
  ASSERT_NO_FATAL_FAILURE(EnterAt("Stats after game  1"));
  ASSERT_TRUE(Tty().WaitForText("Play again?")) << Pane();
  Tty().SendText("n");
  ASSERT_NO_FATAL_FAILURE(ExpectBackAtTheShell(0));

  // The farewell stays on the normal screen, the shell's prompt below it.
  const Rows after = Lines();
  int thanksRow = 0;
  int promptRow = 0;
  for (size_t i = 0; i < after.size(); ++i) {
    if (thanksRow == 0 && Has(after[i], "Thanks you for playing Dicedare!")) thanksRow = static_cast<int>(i) + 1;
    if (promptRow == 0 && Has(after[i], kShellPrompt)) promptRow = static_cast<int>(i) + 1;
  }
  EXPECT_GT(thanksRow, 0) << Tty().Capture();
  EXPECT_GT(promptRow, thanksRow) << Tty().Capture();

  // The file: ten records of 24 bytes, Ann's first, the rest empty.
  const std::string file = ReadText(WorkFile("DCDARE.SCR"));
  ASSERT_EQ(file.size(), 240u);
  const ScoreRecord first = RecordIn(file, 1);
  EXPECT_EQ(first.score, total);
  EXPECT_EQ(first.name, "Ann");
  EXPECT_EQ(first.date, shownDate);
  EXPECT_EQ(first.nameTail, std::string(7, '\0'));
  for (int entry = 2; entry <= 10; ++entry) {
    const ScoreRecord r = RecordIn(file, entry);
    EXPECT_EQ(r.score, 0) << "entry " << entry;
    EXPECT_EQ(r.name, "") << "entry " << entry;
    EXPECT_EQ(r.date, "") << "entry " << entry;
  }

  // A second run in the same directory shows the entry on T.
  ASSERT_NO_FATAL_FAILURE(Start({"F"}, "Presents"));
  ASSERT_NO_FATAL_FAILURE(PassTitleScreens());
  ASSERT_NO_FATAL_FAILURE(EnterPlayers({"Bob"}, false));
  ASSERT_TRUE(Tty().WaitForText(RoundPrompt(1))) << Pane();
  Tty().SendText("T");
  ASSERT_TRUE(Tty().WaitForText("Top Ten Scores!")) << Pane();
  // Columns 24..56: the row number, the score, the name and the date.
  char entry[40];
  std::snprintf(entry, sizeof entry, " 1   %3d   %-12s%s", total, "Ann", shownDate.c_str());
  EXPECT_TRUE(WaitForLines([&](const Rows& l) { return Cells(RowOf(l, 6), 24, 33) == entry; }))
      << "wanted \"" << entry << "\"\n"
      << Pane();
  EXPECT_EQ(StyleAt(6, 35).foreground, "#AAAAAA") << "no row is highlighted on T";
  Tty().SendKeys({"Enter"});
  ASSERT_TRUE(WaitForGone("Top Ten Scores!")) << Pane();
  ASSERT_TRUE(Tty().WaitForText(RoundPrompt(1))) << Pane();

  // B hides the game behind a command prompt until exactly JX (or jx).
  const std::string game = Tty().Capture();
  const std::string gameStyled = StyledCapture();
  const std::string prompt = RealPath(WorkDir()) + ">";
  Tty().SendText("B");
  ASSERT_TRUE(Tty().WaitForText(prompt)) << Pane();
  EXPECT_EQ(Tty().Query("#{alternate_on}"), "0");
  EXPECT_FALSE(Has(Tty().Capture(), "Scorecard")) << Pane();
  const auto answers = [](const std::string& screen) {
    int n = 0;
    for (size_t at = screen.find("Bad command or file name"); at != std::string::npos;
         at = screen.find("Bad command or file name", at + 1)) {
      ++n;
    }
    return n;
  };
  Tty().SendText("dir");
  Tty().SendKeys({"Enter"});
  ASSERT_TRUE(Tty().WaitFor([&](const std::string& s) { return answers(s) == 1; })) << Pane();
  EXPECT_TRUE(Has(Tty().Capture(), prompt + "dir")) << Pane();
  Tty().SendText("Jx");
  Tty().SendKeys({"Enter"});
  ASSERT_TRUE(Tty().WaitFor([&](const std::string& s) { return answers(s) == 2; })) << Pane();
  Tty().SendText("JX");
  Tty().SendKeys({"Enter"});
  EXPECT_TRUE(Tty().WaitFor([&](const std::string& screen) { return screen == game; }))
      << "the game screen did not come back as it was\n"
      << Pane();
  EXPECT_EQ(SeenPicture(StyledCapture()), SeenPicture(gameStyled));
  EXPECT_EQ(Tty().Query("#{alternate_on}#{cursor_flag}"), "10");

  // The prompt that was waiting still answers.
  Tty().SendKeys({"Enter"});
  EXPECT_TRUE(WaitForPushStop()) << Pane();
  Tty().SendKeys({"Escape"});
  ASSERT_TRUE(Tty().WaitForText("Exit Dicedare?")) << Pane();
  Tty().SendText("y");
  ASSERT_NO_FATAL_FAILURE(ExpectBackAtTheShell(0));
  // Nothing new entered the table: the file is as the first run left it.
  EXPECT_EQ(ReadText(WorkFile("DCDARE.SCR")), file);
}

}  // namespace
}  // namespace dd::e2e
