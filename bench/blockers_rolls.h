// A blockers roll as a screen of a room saw it: 30 dice clicks, each a
// tone of 20 ms and a pause of 40 ms, so 1,740 ms by design from the picture
// the first click brought to the picture of the last. A roll stands alone:
// no other run of the game's sounds has exactly 30 clicks between silences.
#pragma once

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

#include "room_clients.h"

namespace bench {

constexpr double kRollDesignedMs = 29 * 60;  // 30 clicks: 20 ms tone, 40 ms pause
constexpr int kRollClicks = 30;
constexpr double kAllowedShare = 0.05;

inline double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Every blockers roll a screen saw inside [from, to): the time from the
// picture its first click brought to the picture of its last.
inline std::vector<double> BlockersRolls(const std::vector<Seen>& seen, Clock::time_point from, Clock::time_point to) {
  std::vector<double> rolls;
  std::vector<size_t> ons;
  for (size_t i = 0; i < seen.size(); ++i) {
    if (seen[i].kind == Seen::Kind::ToneOn) ons.push_back(i);
  }
  // Runs of tones no more than 400 ms apart; a roll's run stands alone.
  size_t start = 0;
  for (size_t k = 1; k <= ons.size(); ++k) {
    if (k < ons.size() && seen[ons[k]].at - seen[ons[k - 1]].at < 400ms) continue;
    const size_t count = k - start;
    const bool clicks = std::all_of(ons.begin() + static_cast<long>(start), ons.begin() + static_cast<long>(k),
                                    [&](size_t i) { return seen[i].hz >= 131 && seen[i].hz <= 1730; });
    const Clock::time_point first = seen[ons[start]].at;
    if (count == kRollClicks && clicks && first >= from && seen[ons[k - 1]].at < to) {
      const auto frameAfter = [&](size_t i) {
        for (size_t j = i; j < seen.size(); ++j) {
          if (seen[j].kind == Seen::Kind::Frame) return seen[j].at;
        }
        return Clock::time_point{};
      };
      const Clock::time_point a = frameAfter(ons[start]), b = frameAfter(ons[k - 1]);
      if (a != Clock::time_point{} && b != Clock::time_point{}) rolls.push_back(Ms(b - a));
    }
    start = k;
  }
  return rolls;
}

struct RollFigures {
  size_t rolls = 0, within = 0;
  double median = 0, worst = 0;  // deviation from the designed time, %
  double medianMs = 0;
};

inline RollFigures Judge(const std::vector<double>& rolls) {
  RollFigures f;
  std::vector<double> off;
  for (const double r : rolls) {
    const double share = std::abs(r - kRollDesignedMs) / kRollDesignedMs;
    off.push_back(share * 100);
    if (share <= kAllowedShare) ++f.within;
  }
  f.rolls = rolls.size();
  f.medianMs = Percentile(rolls, 0.5);
  f.median = Percentile(off, 0.5);
  f.worst = off.empty() ? 0 : *std::max_element(off.begin(), off.end());
  return f;
}

}  // namespace bench
