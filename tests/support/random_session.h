// Whole sessions of the game, from start-up to leaving, on the scripted
// platform with random input: keys of every kind the terminal decoder
// produces, clicks, presses whose release is lost, random start-up letters,
// score files and answers. Everything follows from one seed, so a seed that
// fails replays the same session exactly.
#pragma once

#include <cstdint>
#include <string>

namespace dd::test {

struct RandomSessionResult {
  bool ok = false;
  std::string failure;     // what went wrong, when not ok
  std::string startup;     // the start-up arguments, for the report
  uint64_t virtualMs = 0;  // virtual time when the session ended
  uint64_t keysScripted = 0;
  uint64_t closingKeys = 0;     // keys typed after the random input to leave
  uint64_t longestIdleRun = 0;  // most looks for input in a row without progress
  uint64_t awakeWaits = 0;      // idle waits that came back for nothing
  uint64_t waitedMs = 0;        // virtual time spent waiting for input
  bool strayMouse = false;      // the mouse off, and mouse reports arriving all the same
  int exitCode = -1;
  uint32_t tableResets = 0;           // other games cleared or lowered the shared table
  uint64_t sharedEntriesChecked = 0;  // entries looked for in the shared table at the end
  uint64_t placesChecked = 0;         // finished games whose players' places were checked
  int stalledSignal = 0;              // the terminal stalled, and this signal came after
  bool endedOnStall = false;          // a wait blocked on the stalled terminal until that signal
};

// What is wrong with a saying of the game, or nothing: a control character,
// a frame, block or shade character (U+2500..U+259F), or a screenful of
// text at once.
std::string NarrationFault(const std::string& said);

// Runs one session on a fresh scripted platform and fresh game globals.
// Fails when the program ends any other way than stopping, keeps looking for
// input without taking any while the clock stands still, is awake at its
// waits for more than a small share of the time it waits, or runs on in
// virtual time far past what its input could need, or says a thing that
// NarrationFault finds wrong.
RandomSessionResult RunRandomSession(uint32_t seed);

}  // namespace dd::test
