// The program information window (I key).
#pragma once

namespace dd {

// Runs dispatchCommandKey after every key, so the command keys of the caller
// (Esc, F1) work while it is open.
void ShowProgramInfo(void (*dispatchCommandKey)());

}  // namespace dd
