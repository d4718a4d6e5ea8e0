/*
 * Holds the shared state objects and finds the best total among the current players.
 */
#include "ui/state.h"

namespace dd {

Settings settings;
Roster roster;
HeldTexts texts;
SessionValues session;

int16_t LeaderScore() {
  int16_t best = 1;
  for (int i = 1; i <= roster.playerCount; ++i) {
    if (roster.totals[i] > best) best = roster.totals[i];
  }
  return best;
}

}  // namespace dd
