// A slow link's pace: bytes may pass at `rate` a second, a few
// milliseconds' worth at once, as a serial line passes them on one by one.
#pragma once

#include <algorithm>
#include <chrono>

namespace bench {

struct LinkAllowance {
  using Clock = std::chrono::steady_clock;
  double rate = 7000.0;  // bytes per second
  double allowance = 0;
  Clock::time_point last = Clock::now();

  // How many bytes may pass now, at most `most`; 0 when the link is busy.
  size_t May(size_t most) {
    const Clock::time_point now = Clock::now();
    const double burst = std::clamp(rate * 0.01, 32.0, static_cast<double>(most));
    allowance = std::min(allowance + std::chrono::duration<double>(now - last).count() * rate, burst);
    last = now;
    return allowance < std::min(32.0, burst) ? 0 : static_cast<size_t>(allowance);
  }
  void Passed(size_t n) { allowance -= static_cast<double>(n); }
};

}  // namespace bench
