// Plays the game through the scripted platform by answering whatever
// prompt is on screen, as a person at the keyboard would.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/scripted/scripted_platform.h"

namespace dd::test {

struct AutoPlayer {
  std::vector<std::string> names{"Ann"};
  bool playAgainstPC = true;
  int games = 1;                // "Play again?" is answered Yes until this many games were played
  bool samePlayers = true;      // the answer to "Same players?"
  bool leaveWhenAsked = false;  // the answer to "Exit Dicedare?"
  // Whether the person on turn pushes; by default while three or more dice are held.
  std::function<bool()> push;
  // Called at every poll before answering (for invariants); may throw to stop.
  std::function<void()> check;

  // Counters of what was answered.
  int namesTyped = 0;
  int pushes = 0;
  int stops = 0;
  int playAgainAnswered = 0;

  void Attach(ScriptedPlatform& sys);

 private:
  void Respond(ScriptedPlatform& sys);
};

// Totals equal the sum of round scores; nothing negative; empty slots zero.
void ExpectScoresConsistent();

}  // namespace dd::test
