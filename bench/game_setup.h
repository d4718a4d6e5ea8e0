// A game as at the start of an attract pass, one player, for the programs
// that run the game's own routines on a platform of their choosing.
#pragma once

#include "game/session.h"
#include "platform/screen/screen.h"
#include "support/fixture.h"
#include "ui/state.h"

namespace bench {

inline void SetUpGame(bool sound) {
  dd::test::ResetGlobals();
  dd::DetectScreen();
  dd::InitOnce();
  dd::ParseCommandLine();
  dd::InitPass();
  dd::settings.soundOn = sound;
  dd::roster.playerCount = 1;
  dd::roster.currentPlayer = 1;
  dd::roster.colors[1] = 12;
}

}  // namespace bench
