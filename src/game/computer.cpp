/*
 * Plays one computer turn as a loop of roll, score and stop tests, with turn.diceLeft and the
 * roster totals carrying the state between them.
 */
#include "game/computer.h"

#include "game/commands.h"
#include "game/session.h"
#include "game/turn.h"
#include "platform/platform.h"
#include "ui/command_bar.h"

namespace dd {

void ComputerTurn(uint8_t row, uint8_t col) {
  const int p = roster.currentPlayer;
  RollBlockers(row, col);
  turn.diceLeft = 5;
  // Taken before the first roll, so points made this turn cannot change it; a tie for the lead
  // counts.
  const bool wasLeader = roster.totals[p] == LeaderScore();
  if (settings.demoMode) AskPushStop(8, 2, true);  // shown only; the rule below decides
  for (;;) {
    RollDice(2, static_cast<uint8_t>(col + 23), turn.diceLeft);
    ScoreRoll(2, static_cast<uint8_t>(col + 23), turn.diceLeft);
    if (settings.demoMode) {
      AskPushStop(8, 2, true);
    } else {
      // One waiting key per roll, so the command keys still work.
      LastKey = 0;
      if (KeyWaiting()) {
        GetCommandKey(NoHelp, TurnBar, false, KeyList{});
        DispatchTurnKey();
      }
    }
    if (roster.currentRound < 5 && turn.diceLeft < 2) break;
    if (wasLeader && turn.diceLeft < 2) break;
    // Trailing in round 5, it rolls on even with one die left until its total equals the leader's
    // score.
    if (!wasLeader && roster.currentRound == 5 && roster.totals[p] == LeaderScore()) break;
    if (turn.diceLeft == 0) break;
  }
  if (turn.diceLeft != 0) NarrateStop();
}

}  // namespace dd
