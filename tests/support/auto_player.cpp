/*
 * Answers the game's prompts from inside the scripted platform's poll hook. Respond picks its keys
 * by the current command bar and, for yes/no questions, by the text on screen. It reads the game's
 * globals and changes only the player's own counters.
 */
#include "support/auto_player.h"

#include <gtest/gtest.h>

#include "game/session.h"
#include "game/turn.h"
#include "support/fixture.h"
#include "ui/command_bar.h"
#include "ui/keys.h"

namespace dd::test {

void ExpectScoresConsistent() {
  for (int p = 1; p <= kMaxPlayers; ++p) {
    int sum = 0;
    for (int r = 1; r <= kRounds; ++r) {
      ASSERT_GE(roster.roundScores[p][r], 0) << "player " << p << " round " << r;
      sum += roster.roundScores[p][r];
    }
    ASSERT_EQ(roster.totals[p], sum) << "player " << p;
    if (p > roster.playerCount) { ASSERT_EQ(roster.totals[p], 0) << "empty slot " << p; }
  }
}

void AutoPlayer::Attach(ScriptedPlatform& sys) {
  // The hook keeps this and a reference to sys, so both must outlive the polling. Answers wait
  // until the script is done, so that scripted keys go first.
  sys.onPoll = [this, &sys] {
    if (check) check();
    if (sys.ScriptDone()) Respond(sys);
  };
}

void AutoPlayer::Respond(ScriptedPlatform& sys) {
  const BarBuilder bar = commandBar.currentBar;
  const int p = roster.currentPlayer;
  // A computer's turn looks for keys after every roll; leave it alone.
  if (bar == EmptyBar && p >= 1 && p <= kMaxPlayers && roster.isComputer[p]) return;
  if (bar == NamesBar) {
    if (namesTyped < static_cast<int>(names.size())) { sys.Type(names[namesTyped++]); }
    sys.Press(kEnter);
  } else if (bar == YesNoBar) {
    bool yes = true;
    if (ScreenHas("Exit Dicedare?")) {
      yes = leaveWhenAsked;
    } else if (ScreenHas("Same players?")) {
      yes = samePlayers;
    } else if (ScreenHas("Play again?")) {
      ++playAgainAnswered;
      // With games at 2, a gameNumber of 1 answers yes and 2 answers no.
      yes = roster.gameNumber < games;
    } else if (ScreenHas("Play against the PC?")) {
      yes = playAgainstPC;
    } else {
      sys.Press(kEnter);  // an option question: keep the value
      return;
    }
    sys.Type(yes ? "Y" : "N");
  } else if (bar == TurnBar) {
    // Without a push callback, 3 dice left means push and 2 means stop.
    const bool wantPush = push ? push() : turn.diceLeft >= 3;
    (wantPush ? pushes : stops)++;
    sys.Press(wantPush ? kUp : kDown);
  } else {
    sys.Press(kEnter);
  }
}

}  // namespace dd::test
