// The last screen of every run.
#pragma once

namespace dd {

// Saves the Top Ten when it changed, the file is in use and demo mode is off.
void SaveTopTenIfDue();
[[noreturn]] void Farewell();
// A request from outside (Ctrl-C, SIGTERM, SIGHUP, SIGQUIT) to end the program.
[[noreturn]] void StopOnSignal(int signal);

}  // namespace dd
