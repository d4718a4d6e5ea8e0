// The schedule of a run of waits. An animation is a run of short waits with
// drawing in between; if each wait started afresh from "now", every bit of
// drawing time and every late wake-up would add up and the run would end
// late. Here each deadline is the previous deadline plus the wait, so a step
// that ran long is made up by the next ones and the run keeps its length.
//
// A run ends, and the next wait starts afresh from "now", when
//  - the program waited for input (the player's pace is not the program's),
//  - or the previous deadline lies more than kRunGap in the past: the program
//    did something else for a while, or fell so far behind that catching up
//    would only show a burst of frames.
// Pure arithmetic on instants, so that tests can drive it with a fake clock.
#pragma once

#include <chrono>
#include <cstdint>

namespace dd {

class Pacing {
 public:
  using Instant = std::chrono::nanoseconds;  // since any fixed epoch

  static constexpr Instant kRunGap = std::chrono::milliseconds(100);

  // The deadline of a wait of ms that starts now, and the new end of the run.
  Instant Deadline(Instant now, uint16_t ms);
  // The instant on the schedule that corresponds to now: the end of the last
  // wait while a run goes on, else now, which then starts a run. Tones are
  // stamped with it, so a tone between two waits lasts exactly its waits.
  Instant Stamp(Instant now);
  // The program waited for input: the next wait starts a new run.
  void Break() { running_ = false; }

 private:
  bool Continues(Instant now) const { return running_ && now - last_ <= kRunGap; }

  bool running_ = false;
  Instant last_{0};
};

// A steady clock's time as an instant of the schedule, and back.
inline Pacing::Instant InstantOf(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration_cast<Pacing::Instant>(t.time_since_epoch());
}
inline std::chrono::steady_clock::time_point AtInstant(Pacing::Instant i) {
  return std::chrono::steady_clock::time_point(std::chrono::duration_cast<std::chrono::steady_clock::duration>(i));
}

}  // namespace dd
