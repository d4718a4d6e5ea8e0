// The single-key commands that work at every prompt, and the option questions.
#pragma once

#include "platform/platform.h"

namespace dd {

void DispatchCommandKey();
// The command keys that have no legend on the bar, for a screen without a
// keyboard: B hides the game, D switches demo mode.
KeyOffer UnlistedCommandKeys();
void DispatchTurnKey();
// Asks whether to leave; does not return on Yes.
void ConfirmExit();
void AskSound();
void AskFastMode();
void AskDemoMode();
void AskPips();
void AskRoundPrompt();
void AskNextPlayerPrompt();

}  // namespace dd
