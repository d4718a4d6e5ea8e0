/*
 * Keeps running low, average, high and win figures per player and shows them in a window that
 * waits for Enter. UpdateStats folds the current roster totals into the shared stats, and
 * ShowStats only reads them. A second UpdateStats for the same game would add its totals again.
 * The average divides by the roster's game number, so ResetStats belongs with a restart of that
 * count.
 */
#include "records/stats.h"

#include <algorithm>
#include <limits>
#include <string>

#include "platform/devices/mouse.h"
#include "platform/narration.h"
#include "platform/screen/screen.h"
#include "ui/attributes.h"
#include "ui/command_bar.h"
#include "ui/help.h"
#include "ui/keys.h"
#include "ui/state.h"
#include "ui/windows.h"

namespace dd {

SessionStats stats;

namespace {

constexpr uint8_t kBoxRow = 5;
constexpr uint8_t kBoxWidth = 34;
constexpr std::string_view kHeader = "Player      Low  Avg High Wins";

uint8_t ShownPlayers() { return std::min<uint8_t>(roster.playerCount, kMaxPlayers); }

// Zero games give 0 instead of a division by zero; a sum of -50 over 3 games gives -16, not -17.
int16_t TruncatedAverage(double sum, int16_t games) {
  if (games <= 0) return 0;
  // The cast truncates toward zero; the clamp only guards a roster that
  // played more games than it counts.
  const double average =
      std::clamp(sum / games, double{std::numeric_limits<int16_t>::min()}, double{std::numeric_limits<int16_t>::max()});
  return static_cast<int16_t>(average);
}

}  // namespace

void ResetStats() { stats = SessionStats{}; }

void UpdateStats() {
  const int16_t lead = LeaderScore();
  for (int p = 1; p <= ShownPlayers(); ++p) {
    PlayerStats& s = stats.players[p];
    const int16_t total = roster.totals[p];
    s.sum += total;
    s.average = TruncatedAverage(s.sum, roster.gameNumber);
    // A low of 0 also means "nothing yet", so a later game replaces it.
    if (total < s.low || s.low == 0) s.low = total;
    if (total > s.high) s.high = total;
    // Everyone level with the lead gets a win, so a tie for first counts for each of them.
    if (total == lead) ++s.wins;
  }
  stats.gamesCounted = roster.gameNumber;
}

void ShowStats() {
  const uint8_t players = ShownPlayers();
  const uint8_t col = CenterCol(kBoxWidth);
  // Two border rows, the header and one row per player: 4 players make 7 rows, from row 5 to row
  // 11.
  const auto height = static_cast<uint8_t>(players + 3);
  if (!PushWindow(kBoxRow, col, height + 1, kBoxWidth + 1)) {
    LastKey = 0;
    return;
  }
  DrawBox(kBoxRow, col, height, kBoxWidth, 2, palette.statsFrameAttr, palette.statsTextAttr, palette.shadowAttr,
          palette.statsTextAttr, "Stats after game " + FormatNumber(stats.gamesCounted, 2));
  WriteAt(kBoxRow + 1, col + 2, MakeAttr(palette.statsColor, 15), kHeader);
  std::string spoken = "Stats after game " + std::to_string(stats.gamesCounted) + ".";
  for (int p = 1; p <= players; ++p) {
    const PlayerStats& s = stats.players[p];
    const int row = kBoxRow + 1 + p;
    const uint8_t attr = MakeAttr(palette.statsColor, roster.colors[p]);
    WriteAt(row, col + 2, attr, roster.names[p]);
    WriteAt(row, col + 14, attr, FormatNumber(s.low, 3));
    WriteAt(row, col + 19, attr, FormatNumber(s.average, 3));
    WriteAt(row, col + 24, attr, FormatNumber(s.high, 3));
    WriteAt(row, col + 29, attr, FormatNumber(s.wins, 3));
    spoken += " " + roster.names[p] + ": low " + std::to_string(s.low) + ", average " + std::to_string(s.average) +
              ", high " + std::to_string(s.high) + ", wins " + std::to_string(s.wins) + ".";
  }
  const AskedQuestion asked(spoken + " Enter to go on.");
  do {
    GetCommandKey(kHelpStatistics, DoneBar, false, KeyList{kEnter});
    // A click inside the box stands in for Enter; other keys go round the loop again.
    if (LeftClick() && MouseInSpot(kBoxRow, col, height, kBoxWidth)) LastKey = kEnter;
  } while (LastKey != kEnter);
  PopWindow();
  // Cleared so that the Enter that closed the window is not left for the caller to read.
  LastKey = 0;
}

}  // namespace dd
