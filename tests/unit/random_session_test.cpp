// Random whole sessions, from start-up to leaving (tests/support/random_session.h).
//
// ctest runs a fixed run of seeds, short enough for every build. The long
// run and the replay of one seed are the same test with an environment
// variable:
//
//   DICEDARE_RANDOM_SESSIONS=10000 build/tests/dicedare_tests --gtest_filter='RandomSession*'
//   DICEDARE_RANDOM_SEED=4242      build/tests/dicedare_tests --gtest_filter='RandomSession*'
//
// (DICEDARE_RANDOM_FIRST_SEED moves the run to another range of seeds.) A
// failure, a crash or a sanitizer report names the seed that replays it.
#include <gtest/gtest.h>

#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include "support/random_session.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/common_interface_defs.h>
#endif

namespace dd::test {
namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr uint32_t kCtestSessions = 150;  // the sanitizer build is many times slower
#else
constexpr uint32_t kCtestSessions = 3000;
#endif

// Set before each session so that a signal handler can read it. The type is signed, and SaySeed
// casts it back to uint32_t, so seeds above 2147483647 still print as given.
volatile sig_atomic_t currentSeed = 0;

// Async-signal-safe: the seed of the session that was running.
void SaySeed() {
  char text[64] = "\nrandom session seed ";
  // The length of the text above, so the digits overwrite its terminating zero. A uint32_t has at
  // most 10 digits, so 32 of the 64 bytes are the most ever used.
  size_t n = 21;
  char digits[12];
  size_t d = 0;
  auto v = static_cast<uint32_t>(currentSeed);
  // Digits come out lowest first: 150 is stored as 0, 5, 1 and then copied backwards. Testing at
  // the end lets seed 0 still print one digit.
  do {
    digits[d++] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v != 0);
  while (d > 0) text[n++] = digits[--d];
  text[n++] = '\n';
  [[maybe_unused]] const ssize_t w = write(STDERR_FILENO, text, n);
}

void OnCrash(int sig) {
  SaySeed();
  // With the default action back, the raised signal ends the process as a real crash, which the
  // caller can see. Left in place, this handler would be entered again.
  std::signal(sig, SIG_DFL);
  std::raise(sig);
}

uint32_t EnvNumber(const char* name, uint32_t otherwise) {
  const char* v = std::getenv(name);
  // Unset and empty both give the default, but text that doesn't start with a number gives 0.
  if (v == nullptr || *v == '\0') return otherwise;
  return static_cast<uint32_t>(std::strtoul(v, nullptr, 10));
}

// All seeds run in one process: a session that reports failure is noted and the run goes on, while
// a crash ends it at that seed.
TEST(RandomSessionTest, EverySessionEndsWithoutCrashHangOrBusyLoop) {
  for (int sig : {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL}) std::signal(sig, OnCrash);
#if defined(__SANITIZE_ADDRESS__)
  __sanitizer_set_death_callback(SaySeed);
#endif

  uint32_t first = EnvNumber("DICEDARE_RANDOM_FIRST_SEED", 1);
  uint32_t count = EnvNumber("DICEDARE_RANDOM_SESSIONS", kCtestSessions);
  // A single seed overrides both the range and the count.
  if (std::getenv("DICEDARE_RANDOM_SEED") != nullptr) {
    first = EnvNumber("DICEDARE_RANDOM_SEED", 1);
    count = 1;
  }

  uint32_t failures = 0;
  std::map<int, uint32_t> exits;
  uint64_t longestIdleRun = 0, virtualMs = 0, keys = 0, closingKeys = 0, awakeWaits = 0, waitedMs = 0;
  uint32_t stalled = 0, strayMouse = 0, resetSessions = 0;
  uint64_t resets = 0, sharedChecked = 0, placesChecked = 0;
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t seed = first + i;
    // Must come before the session starts, or a crash would name the previous seed.
    currentSeed = static_cast<sig_atomic_t>(seed);
    const RandomSessionResult r = RunRandomSession(seed);
    if (!r.ok) {
      ++failures;
      ADD_FAILURE() << "seed " << seed << " (start-up \"" << r.startup << "\", " << r.keysScripted
                    << " events): " << r.failure << " at " << r.virtualMs
                    << " ms; replay with DICEDARE_RANDOM_SEED=" << seed;
      // Stops a broken build from flooding the log. Failed sessions skip the totals below, which
      // cover passing sessions only.
      if (failures >= 20) break;
      continue;
    }
    ++exits[r.exitCode];
    stalled += r.endedOnStall ? 1 : 0;
    longestIdleRun = std::max(longestIdleRun, r.longestIdleRun);
    virtualMs += r.virtualMs;
    keys += r.keysScripted;
    closingKeys += r.closingKeys;
    awakeWaits += r.awakeWaits;
    waitedMs += r.waitedMs;
    strayMouse += r.strayMouse ? 1 : 0;
    // Counts sessions, while the next line counts resets: sessions with 0, 2 and 3 resets add 2
    // here and 5 there.
    resetSessions += r.tableResets > 0 ? 1 : 0;
    resets += r.tableResets;
    sharedChecked += r.sharedEntriesChecked;
    placesChecked += r.placesChecked;
  }
  currentSeed = 0;

  std::string codes;
  // Gives " 0:140 1:10", in ascending order of exit code.
  for (const auto& [code, n] : exits) codes += " " + std::to_string(code) + ":" + std::to_string(n);
  std::printf(
      "%u random sessions from seed %u: %u failed; exit codes%s; %llu events, %llu closing keys, "
      "%.1f virtual hours; longest run of looks without progress %llu; %u left a stalled terminal; "
      "%u with the mouse off and reports arriving; %llu waits came back for nothing in %.1f virtual "
      "hours of waiting\n",
      count, first, failures, codes.c_str(), static_cast<unsigned long long>(keys),
      static_cast<unsigned long long>(closingKeys), static_cast<double>(virtualMs) / 3.6e6,
      static_cast<unsigned long long>(longestIdleRun), stalled, strayMouse, static_cast<unsigned long long>(awakeWaits),
      static_cast<double>(waitedMs) / 3.6e6);
  std::printf(
      "shared score file: other games cleared or lowered it %llu times under %u sessions; %llu entries "
      "looked for at the end; the places of %llu finished games checked\n",
      static_cast<unsigned long long>(resets), resetSessions, static_cast<unsigned long long>(sharedChecked),
      static_cast<unsigned long long>(placesChecked));
  // ADD_FAILURE has already failed the test by now; this adds the total.
  EXPECT_EQ(failures, 0u);
}

}  // namespace
}  // namespace dd::test
