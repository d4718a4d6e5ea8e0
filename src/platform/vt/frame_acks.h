// Frames paced by the terminal's own answers. After a frame of an animation
// the back end asks where the cursor is (CSI 6 n); the answer comes back
// only once the terminal has read everything before it, so an answer says
// "that frame is on the screen", however deep the buffers of a pty, an ssh
// session or a slow link are. The next frame goes out only when at most
// kMaxInFlight - 1 earlier ones are unanswered; the frames in between are
// skipped (the schedule of the waits is not this rule's business).
//
// A terminal that has never answered is not held back: the first question
// stays alone until it is answered, which engages the rule, or until
// kSilentAfter has passed, which teaches that the terminal never answers,
// and no question is asked again. Pure: tests drive it with a fake clock.
#pragma once

#include <chrono>
#include <deque>

namespace dd {

// The question, as the terminal is sent it.
inline constexpr const char* kCursorReportRequest = "\x1b[6n";

class FrameAcks {
 public:
  using Clock = std::chrono::steady_clock;

  static constexpr int kMaxInFlight = 1;
  static constexpr auto kSilentAfter = std::chrono::seconds(5);
  // An answer this overdue is taken as lost, so that a lost answer cannot
  // hold every later frame back; its question still counts as open.
  static constexpr auto kLostAfter = std::chrono::seconds(5);

  // Whether a frame sent now should be followed by a question.
  bool ShouldAsk(Clock::time_point now);
  void Asked(Clock::time_point now);
  void Answered();
  // Whether a frame of an animation may go out now.
  bool MayGo(Clock::time_point now);
  // The next instant after now at which MayGo may turn true without an
  // answer (a loss, or silence learnt); max() when none is coming.
  Clock::time_point NextChange(Clock::time_point now) const;
  // Answers have come back: frames are paced by them.
  bool Engaged() const { return answered_ && !silent_; }
  // The terminal never answered and is asked no more.
  bool Silent() const { return silent_; }
  int Open() const { return static_cast<int>(asked_.size()); }

 private:
  void Learn(Clock::time_point now);

  std::deque<Clock::time_point> asked_;  // questions not yet answered, oldest first
  bool answered_ = false;
  bool silent_ = false;
};

}  // namespace dd
