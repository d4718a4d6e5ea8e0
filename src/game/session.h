// src/game, the top layer: the session, turns, the computer player, standings, dice, player
// setup, turn prompts and the command keys.

// The session: the option flags, the players, and the attract and game
// loops that run everything else.
#pragma once

#include "ui/state.h"

namespace dd {

[[noreturn]] void RunSession();
void InitOnce();
void ParseCommandLine();
void InitPass();
void ResetTotals();
void ClearRoundScores();

// The game loop of one attract pass (setup, five rounds, tables, questions),
// ending when "Play again?" is declined.
void PlayGames();

}  // namespace dd
