/*
 * Checks the statistics kept over several games and the window that shows them. UpdateStats adds
 * the roster's current totals to the shared stats, one call per finished game, and ResetStats
 * empties them. ShowStats draws a box sized by the player count from those stats and the roster's
 * names and colours, then waits to be closed. When the script runs out during that wait,
 * ScriptExhausted is thrown and the window stays open, which lets tests read it; with a closing
 * key or click, they check that the screen and window stack are as before.
 */
#include "records/stats.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "game/session.h"
#include "platform/devices/mouse.h"
#include "platform/screen/screen.h"
#include "support/fixture.h"
#include "ui/attributes.h"
#include "ui/keys.h"
#include "ui/windows.h"

namespace dd::test {
namespace {

// Rows 1..24 as they were; the command bar on row 25 stays as the last
// prompt left it.
void ExpectRowsAboveBarAsBefore(const std::array<uint8_t, kPageBytes>& before) {
  // The first difference ends the check, and its byte offset is turned into a position: byte 170
  // is row 170 / 160 + 1 = 2, column 10 / 2 + 1 = 6.
  for (int i = 0; i < 24 * 80 * 2; ++i) {
    ASSERT_EQ(video.pages[0][i], before[i]) << "row " << i / 160 + 1 << ", col " << i % 160 / 2 + 1;
  }
}

class StatsTest : public GameTest {
 protected:
  // Player slots count from 1, so names[0] of the list goes to slot 1 and slot 0 is left alone.
  static void Players(std::vector<std::string> names) {
    roster.playerCount = static_cast<uint8_t>(names.size());
    for (size_t p = 1; p <= names.size(); ++p) roster.names[p] = names[p - 1];
  }
};

// ---------------------------------------------------------------- UpdateStats

struct Expected {
  double sum;
  int16_t average, low, high;
  uint8_t wins;
};

struct StatsCase {
  const char* label;
  uint8_t players;
  // Each inner list needs one total per player; a shorter one would leave the filler value of the
  // test in a counted slot.
  std::vector<std::vector<int16_t>> games;  // totals of players 1..n, game by game
  // Averages drop the fraction: 40 and 41 give 81 / 2 = 40. A low of 0 counts as not yet set, so
  // totals of 0 and then 15 give a low of 15, while the average still covers both games: 15 / 2 =
  // 7.
  std::vector<Expected> expected;           // players 1..n after the last game
};

// clang-format off
const StatsCase kStatsCases[] = {
    {"first game", 3, {{37, 52, 0}}, {{37, 37, 37, 37, 0}, {52, 52, 52, 52, 1}, {0, 0, 0, 0, 0}}},
    {"average truncated", 1, {{40}, {41}}, {{81, 40, 40, 41, 2}}},
    {"zero low replaced by next game", 2, {{0, 20}, {15, 10}}, {{15, 7, 15, 15, 1}, {30, 15, 10, 20, 1}}},
    {"ties both win", 3, {{50, 50, 20}}, {{50, 50, 50, 50, 1}, {50, 50, 50, 50, 1}, {20, 20, 20, 20, 0}}},
    {"all zero gives no wins", 2, {{0, 0}}, {{0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}}},
    {"lone zero does not lead", 1, {{0}}, {{0, 0, 0, 0, 0}}},
    {"low and high move", 1, {{60}, {30}, {45}}, {{135, 45, 30, 60, 3}}},
    {"seven players", 7, {{1, 2, 3, 4, 5, 6, 7}, {7, 6, 5, 4, 3, 2, 1}},
     {{8, 4, 1, 7, 1}, {8, 4, 2, 6, 0}, {8, 4, 3, 5, 0}, {8, 4, 4, 4, 0}, {8, 4, 3, 5, 0}, {8, 4, 2, 6, 0},
      {8, 4, 1, 7, 1}}},
};
// clang-format on

class UpdateStatsTest : public StatsTest, public testing::WithParamInterface<StatsCase> {};

TEST_P(UpdateStatsTest, AccumulatesGames) {
  const StatsCase& c = GetParam();
  roster.playerCount = c.players;
  for (size_t g = 0; g < c.games.size(); ++g) {
    roster.gameNumber = static_cast<int16_t>(g + 1);
    // Slots past the player count hold a high total that must not count.
    roster.totals.fill(99);
    // Only slots 1 to n are overwritten. If the 99 in a later slot were compared, no real player
    // would win a game.
    for (size_t p = 0; p < c.games[g].size(); ++p) roster.totals[p + 1] = c.games[g][p];
    UpdateStats();
  }
  EXPECT_EQ(stats.gamesCounted, static_cast<int16_t>(c.games.size()));
  for (size_t p = 1; p <= c.players; ++p) {
    SCOPED_TRACE(p);
    const Expected& e = c.expected[p - 1];
    const PlayerStats& s = stats.players[p];
    // The sums are small whole numbers, which a double holds exactly, so plain equality is enough.
    EXPECT_EQ(s.sum, e.sum);
    EXPECT_EQ(s.average, e.average);
    EXPECT_EQ(s.low, e.low);
    EXPECT_EQ(s.high, e.high);
    EXPECT_EQ(s.wins, e.wins);
  }
  // A slot past the player count that was taken in by mistake would show a sum of 99 for each
  // game.
  for (size_t p = c.players + 1u; p <= 7; ++p) {
    SCOPED_TRACE(p);
    EXPECT_EQ(stats.players[p].sum, 0);
    EXPECT_EQ(stats.players[p].wins, 0);
  }
}

// GoogleTest allows no spaces in test names, so "first game" becomes "firstgame". Labels must stay
// unique after that, and use only letters, digits and spaces.
INSTANTIATE_TEST_SUITE_P(Cases, UpdateStatsTest, testing::ValuesIn(kStatsCases),
                         [](const testing::TestParamInfo<StatsCase>& info) {
                           std::string name;
                           for (const char* p = info.param.label; *p != '\0'; ++p) {
                             if (*p != ' ') name.push_back(*p);
                           }
                           return name;
                         });

TEST_F(StatsTest, ResetClearsEverySlotAndTheGameCount) {
  // Every field starts non-zero, slot 0 included, so one that the reset misses shows up.
  for (auto& s : stats.players) s = PlayerStats{12.0, 3, 4, 5, 6};
  stats.gamesCounted = 9;
  ResetStats();
  EXPECT_EQ(stats.gamesCounted, 0);
  for (size_t p = 0; p < stats.players.size(); ++p) {
    SCOPED_TRACE(p);
    EXPECT_EQ(stats.players[p].sum, 0);
    EXPECT_EQ(stats.players[p].average, 0);
    EXPECT_EQ(stats.players[p].low, 0);
    EXPECT_EQ(stats.players[p].high, 0);
    EXPECT_EQ(stats.players[p].wins, 0);
  }
}

// ---------------------------------------------------------------- ShowStats

TEST_F(StatsTest, WindowLayout) {
  Players({"Ann", "ABCDEFGHIJ", "PC"});
  // The sum of 1000 and the average of 345 do not match on purpose: the window has to print the
  // stored average and not work out its own.
  stats.players[1] = {1000, 345, 12, 678, 2};
  // Extreme values test the columns: a low of 1000 starts at column 38 and runs one past its
  // heading, to 41, yet the average must still end at column 45.
  stats.players[3] = {0, -5, 1000, 9, 255};
  stats.gamesCounted = 1;
  EXPECT_THROW(ShowStats(), ScriptExhausted);  // stopped while it waits
  EXPECT_EQ(windowStack.depth, 1);

  // Double frame, rows 5..10 (three players and three more), columns 24..57.
  EXPECT_EQ(ReadChar(5, 24), 201);
  EXPECT_EQ(ReadChar(5, 57), 187);
  EXPECT_EQ(ReadChar(10, 24), 200);
  EXPECT_EQ(ReadChar(10, 57), 188);
  EXPECT_EQ(ReadChar(9, 24), 186);
  EXPECT_EQ(AttrAt(5, 24), palette.statsFrameAttr);
  EXPECT_EQ(AttrAt(8, 57), palette.statsFrameAttr);
  EXPECT_EQ(TextAt(5, 26, 21), " Stats after game  1 ");
  EXPECT_EQ(AttrAt(5, 27), palette.statsTextAttr);
  EXPECT_EQ(AttrAt(10, 56), palette.statsFrameAttr);
  // Shadow below and to the right.
  EXPECT_EQ(AttrAt(11, 25), palette.shadowAttr);
  // The shadow is shifted by one cell: it starts at column 25 below the box and at row 6 beside
  // it.
  EXPECT_EQ(AttrAt(11, 58), palette.shadowAttr);
  EXPECT_EQ(AttrAt(6, 58), palette.shadowAttr);

  EXPECT_EQ(TextAt(6, 26, 30), "Player      Low  Avg High Wins");
  // The heading's 30 characters fill columns 26 to 55; columns 25 and 56 are margins inside the
  // frame.
  for (int col = 26; col <= 55; ++col) EXPECT_EQ(AttrAt(6, col), MakeAttr(0, 15)) << col;
  EXPECT_EQ(TextAt(7, 25, 32), " Ann          12  345  678    2 ");
  EXPECT_EQ(TextAt(8, 25, 32), " ABCDEFGHIJ    0    0    0    0 ");
  EXPECT_EQ(TextAt(9, 25, 32), " PC          1000  -5    9  255 ");
  // Each row in its player's colour on black.
  for (int p = 1; p <= 3; ++p) {
    const uint8_t attr = MakeAttr(0, roster.colors[p]);
    // The sampled columns include digits and blanks, so the colour must run across the whole row
    // and not just the text.
    for (int col : {26, 38, 40, 43, 48, 53, 55}) EXPECT_EQ(AttrAt(6 + p, col), attr) << p << "," << col;
  }
  EXPECT_EQ(AttrAt(7, 26), 0x09);  // player 1's light blue
  EXPECT_EQ(AttrAt(7, 25), palette.statsTextAttr);
  EXPECT_TRUE(ScreenHas("-Done"));
}

TEST_F(StatsTest, BeforeAnyGameShowsGameZeroAndZeros) {
  Players({"Ann", "Bob"});
  // With no games counted the average has nothing to divide by, and the window must still show
  // plain zeros.
  ResetStats();
  EXPECT_THROW(ShowStats(), ScriptExhausted);
  EXPECT_EQ(TextAt(5, 26, 21), " Stats after game  0 ");
  EXPECT_EQ(TextAt(7, 26, 30), "Ann           0    0    0    0");
  EXPECT_EQ(TextAt(8, 26, 30), "Bob           0    0    0    0");
  EXPECT_EQ(ReadChar(9, 24), 200);  // two players: five rows
}

TEST_F(StatsTest, EnterClosesAndRestoresEvenWithSevenPlayers) {
  Players({"A", "B", "C", "D", "E", "F", "G"});
  stats.gamesCounted = 12;
  PaintDistinct();
  // The copy has to be taken before the window opens. Seven players make the tallest box, 10 rows
  // from 5 to 14.
  const auto before = video.pages[0];
  sys.Press(kEnter);
  ShowStats();
  EXPECT_TRUE(sys.ScriptDone());
  ExpectRowsAboveBarAsBefore(before);
  EXPECT_EQ(windowStack.depth, 0);
  EXPECT_EQ(LastKey, 0);
}

TEST_F(StatsTest, OtherKeysDoNotClose) {
  // Command keys are not handled here: W would open a second window, Esc the
  // exit question. If any key closed the window, Enter would be left over.
  Players({"Ann", "Bob"});
  sys.Type("xWTAs").Press(kEsc).Press(kDown).Press(kAltC).Press(kEnter);
  ShowStats();
  EXPECT_TRUE(sys.ScriptDone());
  EXPECT_EQ(windowStack.depth, 0);
  EXPECT_EQ(LastKey, 0);
}

TEST_F(StatsTest, DemoModeClosesByItself) {
  settings.demoMode = true;
  Players({"PC"});
  // No input is scripted, so a wait for a key would throw here.
  EXPECT_NO_THROW(ShowStats());
  EXPECT_EQ(windowStack.depth, 0);
  // The clock is compared as an absolute value, so nothing before ShowStats may let time pass.
  EXPECT_EQ(sys.now, 1000u);
}

struct ClickCase {
  int row, col;
  int16_t buttons;
  bool closes;
};

class StatsClickTest : public StatsTest, public testing::WithParamInterface<ClickCase> {};

// Two players: the box is rows 5..9, columns 24..57.
TEST_P(StatsClickTest, OnlyALeftClickOnTheBoxCloses) {
  const ClickCase& c = GetParam();
  Players({"Ann", "Bob"});
  // The mouse has to be on before the window starts to wait, or the click would not count.
  EnableMouse();
  sys.Click(c.row, c.col, c.buttons);
  if (c.closes) {
    EXPECT_NO_THROW(ShowStats());
    EXPECT_EQ(windowStack.depth, 0);
    EXPECT_EQ(LastKey, 0);
  } else {
    // The click is read and ignored, then the empty script ends the wait with the window still
    // open.
    EXPECT_THROW(ShowStats(), ScriptExhausted);  // still waiting
    EXPECT_EQ(windowStack.depth, 1);
  }
}

// Two opposite corners show that the frame belongs to the box. The left-button misses lie one cell
// outside each of the four edges.
INSTANTIATE_TEST_SUITE_P(Clicks, StatsClickTest,
                         testing::Values(ClickCase{5, 24, 1, true}, ClickCase{9, 57, 1, true},
                                         ClickCase{7, 40, 1, true}, ClickCase{10, 40, 1, false},  // shadow row
                                         ClickCase{7, 58, 1, false},                              // shadow column
                                         ClickCase{4, 40, 1, false}, ClickCase{7, 23, 1, false},
                                         ClickCase{7, 40, 2, false}));  // right button

}  // namespace
}  // namespace dd::test
