// Statistics of the current set of players.
#pragma once

#include <array>
#include <cstdint>

namespace dd {

struct PlayerStats {
  double sum = 0;
  int16_t average = 0;
  int16_t low = 0;  // 0: no game recorded yet
  int16_t high = 0;
  uint8_t wins = 0;
};

struct SessionStats {
  std::array<PlayerStats, 8> players{};  // slots 1..7
  int16_t gamesCounted = 0;
};

extern SessionStats stats;

void ResetStats();
void UpdateStats();
void ShowStats();

}  // namespace dd
