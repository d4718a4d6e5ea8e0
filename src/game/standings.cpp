/*
 * Shows the scores in two forms: the card of the player on turn and a table of everybody. Both
 * read the roster and change no scores. DrawScorecard is called with a frame when a turn begins
 * and without one while ScoreRoll counts points, when only the text is rewritten. ShowAllScores
 * opens a window over the board, speaks the same figures it draws, and holds the game until Enter
 * or a click.
 */
#include "game/standings.h"

#include <string>

#include "game/commands.h"
#include "game/computer.h"
#include "game/session.h"
#include "platform/devices/mouse.h"
#include "platform/narration.h"
#include "platform/screen/screen.h"
#include "platform/screen/transitions.h"
#include "ui/attributes.h"
#include "ui/command_bar.h"
#include "ui/windows.h"

namespace dd {

namespace {
// The box covers rows 12 to 21 and columns 4 to 22. The slides move 11 by 20 cells, one row and
// one column more, to take the shadow along.
constexpr int kCardRow = 12;
constexpr int kCardCol = 4;
constexpr int kCardHeight = 10;
constexpr int kCardWidth = 19;
}  // namespace

void DrawScorecard(bool withFrame) {
  const int p = roster.currentPlayer;
  const uint8_t a = MakeAttr(DarkColor(p), 15);
  const uint8_t b = MakeAttr(DarkColor(p), 14);
  // Sliding needs a second screen page and a new frame. Redraws during scoring stay in place, and
  // fast mode skips the animation.
  const bool slide = screen.maxPage > 0 && !settings.fastMode && withFrame;
  if (slide) {
    // The old card leaves to the left while empty board comes in.
    SelectPage(1);
    FillArea(kCardRow, kCardCol, 11, 22, palette.tableAttr, ' ');
    SlideLeft(1, 0, kCardRow, kCardCol, 11, 20, 1, 10);
    // The new card is drawn with page 1 selected; the SlideRight further down brings it into view.
    SelectPage(1);
  }
  if (withFrame) {
    DrawBox(kCardRow, kCardCol, kCardHeight, kCardWidth, 5, a, a, palette.shadowAttr, a, "Scorecard");
    DrawSolidShadow(kCardRow, kCardCol, kCardHeight, kCardWidth, 0, palette.tableColor);
  }
  WriteCentered(13, kCardCol, kCardCol + kCardWidth - 1, b, roster.names[p]);
  for (int r = 1; r <= 5; ++r) {
    WriteAt(13 + r, 7, a, "Round " + FormatNumber(static_cast<int16_t>(r), 1) + ":");
    // The fixed width lets a shorter number cover a longer one when the card is redrawn without
    // its frame, as when a bust counts from 10 down to 9.
    WriteNext(b, FormatNumber(roster.roundScores[p][r], 4));
    if (r == roster.currentRound) WriteAt(13 + r, NextWriteCol() + 1, a, "\x1b");
  }
  WriteAt(20, 9, a, "Total:");
  WriteNext(b, FormatNumber(roster.totals[p], 4));
  if (slide) SlideRight(1, 0, kCardRow, kCardCol, 11, 20, 1, 10);
  // A new card is a new turn; while scoring, the roll's words tell the scores.
  if (withFrame) {
    Narrate("Round " + std::to_string(roster.currentRound) + ", " + roster.names[p] + "'s turn. Total " +
            std::to_string(roster.totals[p]) + ".");
  }
}

void ShowAllScores(std::string_view title) {
  const int count = roster.playerCount;
  // Centres a box of count + 3 rows on 25 lines: four players give (25 - 7) / 2 + 1 = 10, so the
  // box fills rows 10 to 16.
  const auto t = static_cast<uint8_t>((25 - (count + 3)) / 2 + 1);
  const uint8_t l = CenterCol(61);
  const uint8_t plain = palette.plainAttr;
  // The saved window is one row and one column larger than the box, which leaves room for the
  // shadow. If it can't be opened, the table is skipped and LastKey is still 0, as callers expect.
  if (!PushWindow(t, l, static_cast<uint8_t>(count + 4), 62)) {
    LastKey = 0;
    return;
  }
  DrawBox(t, l, static_cast<uint8_t>(count + 3), 61, 5, plain, plain, palette.shadowAttr, plain, title.substr(0, 20));
  WriteAt(t + 1, l + 2, plain, "Player     Round1  Round2  Round3  Round4  Round5  Total");
  const int16_t leader = LeaderScore();
  std::string spoken = title.empty() ? std::string("All Scores.") : std::string(title) + ".";
  for (int i = 1; i <= count; ++i) {
    const uint8_t attr = MakeAttr(0, roster.colors[i]);
    const int row = t + 1 + i;
    WriteAt(row, l + 2, attr, roster.names[i]);
    // Round 1 lands at l + 15 and round 5 at l + 47, below their headings.
    for (int r = 1; r <= 5; ++r) WriteAt(row, l + 7 + 8 * r, attr, FormatNumber(roster.roundScores[i][r], 2));
    WriteAt(row, l + 55, attr, FormatNumber(roster.totals[i], 3));
    if (roster.totals[i] == leader) {
      WriteAt(row, l + 58, MakeAttr(0, static_cast<uint8_t>(roster.colors[i] + 16)), "\x1b");
    }
    // Builds text such as "Ann: 12, 0, 9, 15, 4; total 40, best."; tied leaders each get "best".
    spoken += " " + roster.names[i] + ":";
    for (int r = 1; r <= 5; ++r) {
      spoken += ' ';
      spoken += std::to_string(roster.roundScores[i][r]);
      spoken += r < 5 ? ',' : ';';
    }
    spoken += " total " + std::to_string(roster.totals[i]) + (roster.totals[i] == leader ? ", best." : ".");
  }
  const AskedQuestion asked(spoken + " Enter to go on.");
  KeyList keys = session.navigationKeys;
  keys.Add(kEsc);
  keys.Add(kF1);
  do {
    GetCommandKey(kHelpAllScores, DoneBar, false, keys);
    DispatchCommandKey();
    // A click becomes Enter after the dispatch, so it ends the loop without being handled as a
    // command key.
    if (LeftClick() && MouseInSpot(t, l, count + 3, 52)) LastKey = kEnter;
  } while (LastKey != kEnter);
  PopWindow();
  LastKey = 0;
}

}  // namespace dd
