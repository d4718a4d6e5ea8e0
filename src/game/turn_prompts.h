// The two boxes that pace a shared keyboard.
#pragma once

namespace dd {

void ShowNextPlayerPrompt();
void ShowRoundPrompt();

}  // namespace dd
