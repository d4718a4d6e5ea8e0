// The B key: the game hides behind an imitation command prompt until JX.
#pragma once

namespace dd {

void ShowFakePrompt();

}  // namespace dd
