/*
 * Queues the time of each question in Asked, drops the oldest in Answered, and has ShouldAsk and
 * MayGo call Learn first, so silence is settled before either decides.
 */
#include "platform/vt/frame_acks.h"

namespace dd {

void FrameAcks::Learn(Clock::time_point now) {
  if (!answered_ && !silent_ && !asked_.empty() && now - asked_.front() >= kSilentAfter) {
    silent_ = true;
    asked_.clear();
  }
}

bool FrameAcks::ShouldAsk(Clock::time_point now) {
  Learn(now);
  if (silent_) return false;
  return answered_ || asked_.empty();
}

void FrameAcks::Asked(Clock::time_point now) { asked_.push_back(now); }

void FrameAcks::Answered() {
  answered_ = true;
  // Answers are matched to questions by order alone; one that comes with none open removes
  // nothing.
  if (!asked_.empty()) asked_.pop_front();
}

bool FrameAcks::MayGo(Clock::time_point now) {
  Learn(now);
  if (!Engaged()) return true;
  int waiting = 0;
  for (const Clock::time_point t : asked_) {
    // Asked 4 s ago, a question holds the frame back; at 5 s it no longer counts, yet stays
    // queued.
    if (now - t < kLostAfter) ++waiting;
  }
  return waiting < kMaxInFlight;
}

FrameAcks::Clock::time_point FrameAcks::NextChange(Clock::time_point now) const {
  const auto after = answered_ ? Clock::duration(kLostAfter) : Clock::duration(kSilentAfter);
  for (const Clock::time_point t : asked_) {
    // Times are queued oldest first, so the first hit is the earliest.
    if (t + after > now) return t + after;
  }
  return Clock::time_point::max();
}

}  // namespace dd
