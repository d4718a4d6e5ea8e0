#include "platform/vt/frame_acks.h"

#include <algorithm>

namespace dd {

namespace {

using Seconds = std::chrono::duration<double>;

// A frame this big says something about the link's rate.
constexpr double kRateSampleBytes = 1024;
// Delays shorter than this beyond the latency are noise, not a rate.
constexpr double kRateSampleSeconds = 0.02;
// Faster than this, a frame's bytes cost nothing worth counting.
constexpr double kFastLink = 1e6;

}  // namespace

void FrameAcks::Learn(Clock::time_point now) {
  for (Question& q : asked_) {
    if (q.missed || now < q.giveUp) continue;
    q.missed = true;
    ++misses_;
  }
  if (misses_ >= (answered_ ? kMissesToGiveUp : 1)) silent_ = true;
  while (!asked_.empty() && now - asked_.front().asked >= kLateWindow) asked_.pop_front();
  while (!owed_.empty() && owed_.front() + kLateWindow <= now) owed_.pop_front();
}

int FrameAcks::Waiting(Clock::time_point now) const {
  return static_cast<int>(std::count_if(asked_.begin(), asked_.end(), [&](const Question& q) { return now < q.giveUp; }));
}

bool FrameAcks::ShouldAsk(Clock::time_point now) {
  Learn(now);
  if (Waiting(now) > 0) return false;
  if (Engaged()) return true;
  return !askedEver_ || now - lastAsked_ >= kRetryAfter;
}

FrameAcks::Clock::duration FrameAcks::Patience(double bytesAhead) const {
  if (!Engaged() || latency_ < 0) return std::chrono::duration_cast<Clock::duration>(kSilentAfter);
  const double expected = latency_ + (rate_ > 0 ? bytesAhead / rate_ : 0);
  return std::max<Clock::duration>(kLeastWait, std::chrono::duration_cast<Clock::duration>(Seconds(2 * expected)));
}

void FrameAcks::Asked(Clock::time_point now, double bytesAhead) {
  const Question q{.asked = now, .giveUp = now + Patience(bytesAhead), .bytesAhead = bytesAhead};
  asked_.push_back(q);
  const Clock::duration hold =
      Engaged() ? std::max<Clock::duration>(kHoldForAnswer, 2 * (q.giveUp - q.asked)) : Clock::duration(kHoldUnproven);
  owed_.push_back(now + hold);
  askedEver_ = true;
  lastAsked_ = now;
  lateUntil_ = now + kLateWindow;
}

// The answer is taken for the newest question's: if an older one's answer
// was lost this is right, and if it is only late the delay comes out short,
// which makes the next wait shorter, never longer.
void FrameAcks::LearnTiming(const Question& q, Clock::time_point now) {
  const double delay = Seconds(now - q.asked).count();
  if (latency_ < 0) {
    latency_ = delay;
    if (q.bytesAhead >= kRateSampleBytes && delay > 0) {
      const double rate = q.bytesAhead / delay;
      if (rate < kFastLink) {
        rate_ = rate;
        latency_ = 0;
      }
    }
    return;
  }
  const double beyond = delay - latency_;
  if (q.bytesAhead >= kRateSampleBytes) {
    if (beyond > kRateSampleSeconds) {
      const double rate = q.bytesAhead / beyond;
      rate_ = rate_ > 0 ? 0.6 * rate_ + 0.4 * rate : rate;
    } else if (q.bytesAhead / std::max(beyond, 1e-6) >= kFastLink) {
      rate_ = 0;
    }
  }
  // The least delay seen, let rise slowly: the link's latency can grow.
  const double drain = rate_ > 0 ? q.bytesAhead / rate_ : 0;
  const double rest = std::max(0.0, delay - drain);
  latency_ = rest < latency_ ? rest : 0.9 * latency_ + 0.1 * rest;
}

void FrameAcks::Answered(Clock::time_point now) {
  if (!asked_.empty()) LearnTiming(asked_.back(), now);
  asked_.clear();
  if (!owed_.empty()) owed_.pop_front();
  answered_ = true;
  silent_ = false;
  misses_ = 0;
}

bool FrameAcks::MayGo(Clock::time_point now) {
  Learn(now);
  if (!Engaged()) return true;
  return Waiting(now) < kMaxInFlight;
}

FrameAcks::Clock::time_point FrameAcks::NextChange(Clock::time_point now) const {
  Clock::time_point next = Clock::time_point::max();
  for (const Question& q : asked_) {
    if (q.giveUp > now) next = std::min(next, q.giveUp);
  }
  return next;
}

void FrameAcks::Restart() {
  asked_.clear();
  misses_ = 0;
  if (answered_) silent_ = false;
}

FrameAcks::Clock::time_point FrameAcks::HoldInputUntil() const {
  Clock::time_point until{};
  for (const Clock::time_point t : owed_) until = std::max(until, t);
  return until;
}

}  // namespace dd
