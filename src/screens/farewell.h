// The last screen of every run.
#pragma once

namespace dd {

[[noreturn]] void Farewell();
// A request from outside (Ctrl-C, SIGTERM, SIGHUP, SIGQUIT) to end the program.
[[noreturn]] void StopOnSignal(int signal);

}  // namespace dd
