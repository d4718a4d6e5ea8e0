// CPU time of whole games on the scripted platform (fast mode, seven people).
#include <benchmark/benchmark.h>

#include "game/session.h"
#include "platform/platform.h"
#include "platform/screen/screen.h"
#include "support/auto_player.h"
#include "support/fixture.h"
#include "ui/attributes.h"

namespace {

// Measures the CPU time of PlayGames from start to finish, with an automatic player giving the
// input. Every iteration resets the globals and builds a new platform and player while the timer
// is paused, so only the game itself is timed. A run that does not end with seven players in round
// 5 is reported as an error.
void PlaySevenPlayerGame(benchmark::State& state) {
  uint64_t polls = 0;
  for (auto _ : state) {
    state.PauseTiming();
    dd::test::ResetGlobals();
    dd::ScriptedPlatform sys;
    sys.args = {"F"};
    dd::SetPlatform(&sys);
    dd::DetectScreen();
    dd::InitOnce();
    dd::ParseCommandLine();
    dd::InitPass();
    dd::test::AutoPlayer player;
    player.names = {"Ann", "Bob", "Cy", "Dee", "Eve", "Fay", "Gus"};
    player.check = [&polls] { ++polls; };
    player.Attach(sys);
    state.ResumeTiming();

    dd::PlayGames();

    benchmark::DoNotOptimize(dd::roster.totals);
    if (dd::roster.playerCount != 7 || dd::roster.currentRound != 5) state.SkipWithError("the game did not finish");
    // sys is local to the iteration, so the global platform must let go of it first.
    dd::SetPlatform(nullptr);
  }
  state.counters["polls/game"] = benchmark::Counter(static_cast<double>(polls), benchmark::Counter::kAvgIterations);
  state.SetLabel("goal: under 5 ms of CPU per game");
}

BENCHMARK(PlaySevenPlayerGame)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

}  // namespace

BENCHMARK_MAIN();
