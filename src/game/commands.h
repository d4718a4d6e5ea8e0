// The single-key commands that work at every prompt, and the option questions.
#pragma once

namespace dd {

void DispatchCommandKey();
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
