/*
 * Runs the closing screen to its end and checks what it leaves behind: the page, the border,
 * cursor and shift state, the exit code and the top-ten file. Ending the program surfaces here as
 * a ProgramStopped exception, which lets a test look at the screen and files afterwards. What is
 * to be saved comes from topTenLedger and the settings, so tests fill these before the farewell or
 * a signal ends the run.
 */
#include "screens/farewell.h"

#include <gtest/gtest.h>

#include <csignal>

#include "game/session.h"
#include "platform/screen/screen.h"
#include "records/top_ten.h"
#include "screens/title.h"
#include "support/game_fixture.h"
#include "ui/attributes.h"

namespace dd::test {
namespace {

class FarewellTest : public GameWorldTest {
 protected:
  void SetUp() override {
    GameWorldTest::SetUp();
    StartPass({"F"});
    // The snapshot holds character and attribute pairs. Its rows are 69 cells wide and the letters
    // repeat every 26, so each row starts 17 letters further on and a row out of place is noticed.
    for (size_t i = 0; i < logoSnapshot.size(); i += 2) {
      logoSnapshot[i] = static_cast<uint8_t>('a' + i / 2 % 26);
      logoSnapshot[i + 1] = 0x2E;
    }
  }
  // A plain return counts as a failure; the -1 then also fails the callers' check for exit code 0.
  int RunFarewell() {
    try {
      Farewell();
    } catch (const ProgramStopped& stop) { return stop.code; }
    ADD_FAILURE() << "Farewell returned";
    return -1;
  }
  // Columns count from 1, and an odd remainder puts the spare blank on the right. The 32
  // characters of the thanks line give (82 - 32) / 2 = 25, so they fill columns 25 to 56.
  static int CentredCol(const std::string& text) { return (1 + 80 + 1 - static_cast<int>(text.size())) / 2; }
};

TEST_F(FarewellTest, ScreenTextsLogoAndExit) {
  SetCursorShape(HiddenCursor);
  // The current and saved shift states differ, so the check at the end passes only if the saved
  // one was written back.
  sys.shiftState = 0x00;
  session.savedShiftState = 0x20;
  EXPECT_EQ(RunFarewell(), 0);
  EXPECT_EQ(sys.border, 0);
  EXPECT_EQ(sys.keptRows, 23);
  // The logo box from the presents screen, at rows 1..7, columns 6..74.
  for (int r = 1; r <= 7; ++r) {
    for (int c = 6; c <= 74; ++c) {
      // Row 2, column 6 is cell 69, so its character is at byte 138 and its attribute at 139.
      const size_t i = static_cast<size_t>(((r - 1) * 69 + (c - 6)) * 2);
      ASSERT_EQ(ReadChar(r, c), logoSnapshot[i]) << r << "," << c;
      ASSERT_EQ(AttrAt(r, c), logoSnapshot[i + 1]) << r << "," << c;
    }
  }
  EXPECT_EQ(ReadChar(1, 5), ' ');
  struct Line {
    int row;
    std::string text;
  };
  const Line lines[] = {
      {9, "Thanks you for playing Dicedare!"},
      {17, "The author welcomes any comments, questions , or complaints:"},
      {18, texts.author + " / " + texts.address1 + " / " + texts.address2},
      {20, "(Donations ($5 sugg) appreciated, but by no means required)"},
      {22, "Please share a copy of this game with friends!"},
  };
  for (const Line& l : lines) {
    EXPECT_EQ(TextAt(l.row, CentredCol(l.text), static_cast<int>(l.text.size())), l.text) << l.row;
    EXPECT_EQ(AttrAt(l.row, CentredCol(l.text)), palette.plainAttr) << l.row;
  }
  // Our own lines about the makers keep the lengths of their places.
  const std::pair<int, size_t> ours[] = {{11, 67}, {12, 69}, {14, 59}, {15, 45}};
  // Only the span from first to last non-blank is measured, so the wording may change but not the
  // length.
  for (const auto& [row, length] : ours) {
    const std::string text = RowBytes(row);
    const size_t first = text.find_first_not_of(' ');
    const size_t last = text.find_last_not_of(' ');
    ASSERT_NE(first, std::string::npos) << row;
    EXPECT_EQ(last - first + 1, length) << row;
  }
  EXPECT_EQ(AttrAt(25, 80), palette.plainAttr);
  // The cursor and the keyboard state as they were found.
  EXPECT_EQ(video.cursorShape & HiddenCursor, 0);
  EXPECT_EQ(video.cursorShape, screen.startCursor);
  EXPECT_EQ(sys.shiftState, 0x20);
}

// Entries are saved as they are made; the farewell saves what a failed save
// left owed, a real game's entry even when demo mode is on by then, and
// never a demo game's.
TEST_F(FarewellTest, SavesWhatTheTopTenStillOwesItsFile) {
  struct Case {
    bool made, toFile, useFile, demo, saved;
  };
  const Case cases[] = {{true, true, true, false, true},
                        {false, true, true, false, false},
                        {true, true, false, false, false},
                        {true, true, true, true, true},
                        {true, false, true, false, false}};
  // Files and ledger are emptied for each case; otherwise a file saved by one case would satisfy
  // the next.
  for (const Case& c : cases) {
    sys.files.clear();
    topTenLedger = TopTenLedger{};
    if (c.made) topTenLedger.made.push_back(TopTenMade{TopTenEntry{42, "Ann", " 7/03/2024"}, c.toFile});
    settings.useTopTenFile = c.useFile;
    settings.demoMode = c.demo;
    EXPECT_EQ(RunFarewell(), 0);
    EXPECT_EQ(sys.files.count("DCDARE.SCR"), c.saved ? 1u : 0u) << c.made << c.toFile << c.useFile << c.demo;
  }
}

TEST_F(FarewellTest, AFailedSaveIsReportedAndTheRunStillEnds) {
  // The old file has recognisable contents, to prove that a failed write leaves them whole. The
  // error must name the file, and the exit code stays 0.
  sys.files["DCDARE.SCR"] = std::vector<uint8_t>(240, 7);
  sys.failWrites = true;
  topTenLedger.made.push_back(TopTenMade{TopTenEntry{42, "Ann", " 7/03/2024"}, true});
  EXPECT_EQ(RunFarewell(), 0);
  EXPECT_EQ(sys.files["DCDARE.SCR"], std::vector<uint8_t>(240, 7));
  ASSERT_EQ(sys.errors.size(), 1u);
  EXPECT_NE(sys.errors[0].find("DCDARE.SCR"), std::string::npos);
}

// The exit code is 128 plus the signal number, as shells report it: SIGHUP is 1, which gives 129.
TEST_F(FarewellTest, ASignalSavesWhatFarewellWouldAndEndsWithItsNumber) {
  topTenLedger.made.push_back(TopTenMade{TopTenEntry{42, "Ann", " 7/03/2024"}, true});
  try {
    StopOnSignal(SIGHUP);
    FAIL() << "returned";
  } catch (const ProgramStopped& stop) { EXPECT_EQ(stop.code, 128 + SIGHUP); }
  EXPECT_EQ(sys.files.count("DCDARE.SCR"), 1u);
}

}  // namespace
}  // namespace dd::test
