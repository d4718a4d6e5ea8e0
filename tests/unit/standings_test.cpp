/*
 * Checks the score displays by reading characters and attributes back from the emulated text
 * screen: the game tray, the scorecard of the current player and the table of all scores. Tests
 * fill the shared roster, call a drawing function and compare cells, with rows and columns counted
 * from 1. The table waits for input before it closes, so its picture has to be copied from inside
 * the wait, through the poll hook. Timing is measured on the fixture's own clock, and the input is
 * scripted.
 */
#include "game/standings.h"

#include <gtest/gtest.h>

#include "game/session.h"
#include "platform/devices/mouse.h"
#include "platform/screen/screen.h"
#include "screens/title.h"
#include "support/game_fixture.h"
#include "ui/attributes.h"
#include "ui/command_bar.h"
#include "ui/windows.h"

namespace dd::test {
namespace {

class StandingsTest : public GameWorldTest {
 protected:
  void SetUp() override {
    GameWorldTest::SetUp();
    StartPass({"F"});
  }
  // Runs the table and returns what the screen showed while it waited.
  std::array<uint8_t, kPageBytes> ShowTableAndCapture(std::string_view title) {
    std::array<uint8_t, kPageBytes> shown{};
    sys.onPoll = [&] {
      // Once the script is used up, the table is drawn and waiting. The page is copied before
      // Enter is queued, because Enter makes the table close and put the old screen back.
      if (sys.ScriptDone()) {
        shown = video.pages[0];
        sys.Press(kEnter);
      }
    };
    ShowAllScores(title);
    // The hook holds references to locals of this function, so it must be gone before the return.
    sys.onPoll = nullptr;
    return shown;
  }
};

TEST_F(StandingsTest, TrayCoversItsRowsAndColumns) {
  DrawGameTray(2, 26, "Game  1");
  EXPECT_EQ(ReadChar(2, 26), 219);
  EXPECT_EQ(ReadChar(22, 77), 219);
  EXPECT_EQ(TextAt(2, 28, 9), " Game  1 ");
  EXPECT_EQ(AttrAt(10, 50), MakeAttr(7, 15));
  EXPECT_EQ(ReadChar(22, 40), 220);  // the bottom edge the rolls scroll over
  EXPECT_EQ(ReadChar(23, 40), 223);  // solid shadow below
}

TEST_F(StandingsTest, ScorecardLayout) {
  SetPlayers({{"Ann"}, {"Bartholome"}});
  roster.currentPlayer = 2;
  roster.currentRound = 3;
  // Slot 0 is unused: round n is at index n and shows on row 13 + n, so the 7 of round 3 is on row
  // 16.
  roster.roundScores[2] = {0, 12, 0, 7, 0, 0};
  roster.totals[2] = 19;
  DrawScorecard(true);
  const uint8_t a = MakeAttr(DarkColor(2), 15);
  const uint8_t b = MakeAttr(DarkColor(2), 14);
  EXPECT_EQ(TextAt(12, 6, 11), " Scorecard ");
  EXPECT_EQ(TextAt(13, 8, 10), "Bartholome");
  EXPECT_EQ(AttrAt(13, 8), b);
  EXPECT_EQ(TextAt(14, 7, 12), "Round 1:  12");
  EXPECT_EQ(TextAt(16, 7, 12), "Round 3:   7");
  EXPECT_EQ(AttrAt(16, 7), a);
  EXPECT_EQ(AttrAt(16, 18), b);
  EXPECT_EQ(ReadChar(16, 20), 27);  // the round marker
  EXPECT_EQ(ReadChar(15, 20), ' ');
  EXPECT_EQ(TextAt(20, 9, 10), "Total:  19");
  // The contents rewrite replaces the numbers in place.
  roster.roundScores[2][3] = 11;
  roster.totals[2] = 23;
  DrawScorecard(false);
  // Scores are right-aligned in columns 15 to 18, so two digits come with two leading blanks that
  // wipe what stood there.
  EXPECT_EQ(TextAt(16, 15, 4), "  11");
  EXPECT_EQ(TextAt(20, 15, 4), "  23");
}

TEST_F(StandingsTest, ScorecardSlidesOnlyWithAHiddenPageAndNoFastMode) {
  SetPlayers({{"Ann"}});
  roster.currentRound = 1;
  settings.fastMode = false;
  uint64_t start = sys.now;
  DrawScorecard(true);
  EXPECT_EQ(sys.now - start, 400u);  // 20 steps of 10 ms out, 20 in
  EXPECT_EQ(screen.selectedPage, 0);
  EXPECT_EQ(TextAt(13, 12, 3), "Ann");
  start = sys.now;
  DrawScorecard(false);
  // Rewriting the contents takes no time on the clock; only drawing the whole card slides.
  EXPECT_EQ(sys.now, start);
  // Without a second page there is nothing to slide from, so the card must appear at once and
  // still be complete.
  screen.maxPage = 0;
  DrawScorecard(true);
  EXPECT_EQ(sys.now, start);
  EXPECT_EQ(TextAt(13, 12, 3), "Ann");
}

TEST_F(StandingsTest, AllScoresGeometryByPlayerCount) {
  struct Case {
    int players;
    int top, bottom;
  };
  // The table is players + 3 rows high and centred in 25 rows: for 7 players, 10 rows from (25 -
  // 10) / 2 + 1 = 8 to 17.
  for (const Case& c : {Case{1, 11, 14}, Case{2, 11, 15}, Case{7, 8, 17}}) {
    roster.playerCount = static_cast<uint8_t>(c.players);
    for (int p = 1; p <= c.players; ++p) roster.names[p] = "P" + std::to_string(p);
    const auto before = video.pages[0];
    const auto shown = ShowTableAndCapture("End Of Round 1");
    // A cell is two bytes, character then attribute, so row 11, column 10 is at (10 * 80 + 9) * 2
    // = 1618.
    auto at = [&](int r, int col) { return shown[((r - 1) * 80 + col - 1) * 2]; };
    EXPECT_EQ(at(c.top, 10), 219) << c.players;
    EXPECT_EQ(at(c.bottom, 70), 219) << c.players;
    EXPECT_NE(at(c.top - 1, 10), 219) << c.players;
    EXPECT_EQ(at(c.top + 1, 12), 'P') << c.players;
    // Everything above the command bar is restored.
    for (int i = 0; i < 24 * 160; ++i) ASSERT_EQ(video.pages[0][i], before[i]) << c.players << " byte " << i;
    EXPECT_EQ(LastKey, 0);
  }
}

TEST_F(StandingsTest, AllScoresRowsAndBlinkingLeaderArrows) {
  SetPlayers({{"Ann"}, {"Bob"}, {"Cy"}});
  roster.roundScores[1] = {0, 9, 12, 0, 0, 0};
  // Players 1 and 2 tie at 21, so both count as leaders.
  roster.totals = {0, 21, 21, 4, 0, 0, 0, 0};
  roster.roundScores[2][1] = 21;
  roster.roundScores[3][1] = 4;
  const auto shown = ShowTableAndCapture("End Of Round 2");
  auto text = [&](int r, int col, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s.push_back(static_cast<char>(shown[((r - 1) * 80 + col - 1 + i) * 2]));
    return s;
  };
  auto attr = [&](int r, int col) { return shown[((r - 1) * 80 + col - 1) * 2 + 1]; };
  const int t = 10;  // (25 - 6) / 2 + 1
  EXPECT_EQ(text(t, 12, 16), " End Of Round 2 ");
  EXPECT_EQ(text(t + 1, 12, 56), "Player     Round1  Round2  Round3  Round4  Round5  Total");
  EXPECT_EQ(text(t + 2, 12, 3), "Ann");
  EXPECT_EQ(text(t + 2, 25, 2), " 9");
  EXPECT_EQ(text(t + 2, 33, 2), "12");
  EXPECT_EQ(text(t + 2, 65, 3), " 21");
  EXPECT_EQ(attr(t + 2, 12), MakeAttr(0, roster.colors[1]));
  // Both leaders get the blinking arrow; the third player does not.
  EXPECT_EQ(text(t + 2, 68, 1), "\x1b");
  EXPECT_EQ(text(t + 3, 68, 1), "\x1b");
  // Adding 16 to the text colour carries into bit 7 of the attribute, the blink bit tested next.
  EXPECT_EQ(attr(t + 2, 68), MakeAttr(0, static_cast<uint8_t>(roster.colors[1] + 16)));
  EXPECT_NE(attr(t + 2, 68) & 0x80, 0);
  EXPECT_EQ(text(t + 4, 68, 1), " ");
}

TEST_F(StandingsTest, NoArrowWhenEveryTotalIsZero) {
  // Both players tie here too, but at zero, and that must leave the arrow column, 68, without a
  // marker.
  SetPlayers({{"Ann"}, {"Bob"}});
  const auto shown = ShowTableAndCapture("");
  // Two players: the table stands at rows 11..15.
  for (int r = 13; r <= 14; ++r) EXPECT_NE(shown[((r - 1) * 80 + 67) * 2], 27) << r;
  // An empty title leaves the top edge whole.
  EXPECT_EQ(shown[((11 - 1) * 80 + 9) * 2], 219);
  for (int c = 11; c <= 69; ++c) EXPECT_EQ(shown[((11 - 1) * 80 + c - 1) * 2], 223) << c;
}

TEST_F(StandingsTest, AllScoresClosesOnEnterOrAClickInside) {
  SetPlayers({{"Ann"}});
  mouse.mousePresent = MouseDetect();
  // A click right of the click area (column l + 52) and a right click do nothing.
  sys.Click(12, 62).Click(12, 30, 2).Click(12, 30);
  ShowAllScores("");
  // The press closes the table, so the release of that third click stays queued for the next call.
  EXPECT_EQ(sys.PendingEvents(), 1u);  // only the last release is left
  EXPECT_EQ(LastKey, 0);
  sys.Type("x").Press(kEnter);
  ShowAllScores("");
  // Had x closed the table, Enter would still be waiting in the script.
  EXPECT_TRUE(sys.ScriptDone());
  EXPECT_EQ(windowStack.depth, 0);
}

}  // namespace
}  // namespace dd::test
