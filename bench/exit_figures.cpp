// Figures for leaving when something around the program does not answer:
// the real binary on a pseudo-terminal of its own, ten runs of each.
//
//   1. The terminal stops reading at the title screen until it takes
//      nothing more, then SIGTERM: time until the process has ended, with
//      the terminal's modes as found (goal: at most 1.5 s, 10 of 10).
//   2. A sound server that accepts and never answers is opening the audio
//      device, then SIGTERM: time until the process has ended (goal: at
//      most 0.2 s, 10 of 10).
//
// Usage: exit_figures [binary] [runs]. Exits 1 when a run missed its goal.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "e2e/pty_program.h"
#include "e2e/silent_sound_server.h"

namespace {

using Clock = std::chrono::steady_clock;
using dd::e2e::PtyProgram;

struct Run {
  bool reached = false;  // the program got where the run needed it
  double ms = -1;        // from SIGTERM to the end; -1: still running after 10 s
  bool givenBack = false;
  bool signalled = false;  // ended with 128 + SIGTERM
};

Run EndAfterSigterm(PtyProgram& program, bool reading) {
  Run run;
  run.reached = true;
  const Clock::time_point sent = Clock::now();
  program.Signal(SIGTERM);
  const std::optional<int> status = program.WaitExit(std::chrono::seconds(10), reading);
  if (!status) return run;
  run.ms = std::chrono::duration<double, std::milli>(Clock::now() - sent).count();
  run.signalled = WIFEXITED(*status) && WEXITSTATUS(*status) == 128 + SIGTERM;
  run.givenBack = dd::e2e::SameModes(program.ModesNow(), program.ModesFound());
  return run;
}

Run StalledTerminal(const std::string& binary, const std::string& dir) {
  PtyProgram program;
  if (!program.Start(binary, {"s"}, dir) || !program.ReadUntil("AnyKey", std::chrono::seconds(30)) ||
      !program.StallOutput(std::chrono::seconds(30))) {
    return Run{};
  }
  return EndAfterSigterm(program, false);
}

Run SilentSoundServer(const std::string& binary, const std::string& dir) {
  const std::string socketPath = dir + "/pulse-native";
  const dd::e2e::SilentSoundServer server(socketPath);
  PtyProgram program;
  if (!server.listening() ||
      !program.Start(binary, {}, dir, {{"SDL_AUDIODRIVER", "pulseaudio"}, {"PULSE_SERVER", "unix:" + socketPath}}) ||
      !program.ReadUntil("AnyKey", std::chrono::seconds(30))) {
    return Run{};
  }
  const Clock::time_point deadline = Clock::now() + std::chrono::seconds(30);
  while (server.connections() == 0 && Clock::now() < deadline) program.ReadFor(std::chrono::milliseconds(20));
  if (server.connections() == 0) return Run{};
  return EndAfterSigterm(program, true);
}

// Prints the runs against the goal; true when every run met it.
bool Report(const char* what, const std::vector<Run>& runs, double goalMs) {
  int met = 0;
  double worst = 0;
  std::string times;
  for (const Run& r : runs) {
    const bool ok = r.reached && r.ms >= 0 && r.ms <= goalMs && r.signalled && r.givenBack;
    met += ok ? 1 : 0;
    worst = std::max(worst, r.ms);
    char one[64];
    if (!r.reached) {
      std::snprintf(one, sizeof one, " (not reached)");
    } else if (r.ms < 0) {
      std::snprintf(one, sizeof one, " (still running)");
    } else {
      std::snprintf(one, sizeof one, " %.0f%s", r.ms, r.signalled && r.givenBack ? "" : "!");
    }
    times += one;
  }
  std::printf("%s\n  ms:%s\n  slowest %.0f ms; within %.1f s with the terminal given back: %d of %zu\n", what,
              times.c_str(), worst, goalMs / 1000, met, runs.size());
  return met == static_cast<int>(runs.size());
}

}  // namespace

int main(int argc, char** argv) {
  const std::string binary = argc > 1 ? argv[1] : DICEDARE_BINARY;
  const int runs = argc > 2 ? std::atoi(argv[2]) : 10;
  char pattern[] = "/tmp/dicedare-exit-XXXXXX";
  const char* made = mkdtemp(pattern);
  if (made == nullptr) {
    std::perror("mkdtemp");
    return 2;
  }
  const std::string dir = made;
  std::vector<Run> stalled;
  std::vector<Run> silent;
  for (int i = 0; i < runs; ++i) stalled.push_back(StalledTerminal(binary, dir));
  for (int i = 0; i < runs; ++i) silent.push_back(SilentSoundServer(binary, dir));
  std::error_code ignored;
  std::filesystem::remove_all(dir, ignored);
  const bool ok1 = Report("SIGTERM with a terminal that stopped reading (goal: at most 1.5 s)", stalled, 1500);
  const bool ok2 =
      Report("SIGTERM while a silent sound server holds the audio device's opening (goal: at most 0.2 s)", silent, 200);
  return ok1 && ok2 ? 0 : 1;
}
