#include "platform/vt/frame_acks.h"

#include <algorithm>

namespace dd {

namespace {

using Seconds = std::chrono::duration<double>;

// A frame this big says something about the link's rate (at 9,600 bit/s it
// takes a fifth of a second).
constexpr double kRateSampleBytes = 256;
// Delays shorter than this beyond the latency are noise, not a rate.
constexpr double kRateSampleSeconds = 0.02;
// Faster than this, a frame's bytes cost nothing worth counting.
constexpr double kFastLink = 1e6;

}  // namespace

void FrameAcks::ExpireQuestions(Clock::time_point now) {
  for (Question& q : asked_) {
    if (q.missed || now < q.giveUp) continue;
    q.missed = true;
    ++misses_;
  }
  if (misses_ >= (answered_ ? kMissesToGiveUp : 1)) silent_ = true;
  while (!asked_.empty() && now - asked_.front().asked >= kLateWindow) asked_.pop_front();
  while (!owed_.empty() && owed_.front().late <= now) owed_.pop_front();
}

int FrameAcks::Waiting(Clock::time_point now) const {
  return static_cast<int>(
      std::count_if(asked_.begin(), asked_.end(), [&](const Question& q) { return now < q.giveUp; }));
}

bool FrameAcks::ShouldAsk(Clock::time_point now) {
  ExpireQuestions(now);
  if (Waiting(now) > 0) return false;
  if (Engaged()) return true;
  if (!askedEver_) return true;
  const auto wait = std::min<Clock::duration>(kRetryAfter * (1 << std::min(retries_, 5)), kRetryAtMost);
  return now - lastAsked_ >= wait;
}

FrameAcks::Clock::duration FrameAcks::Patience(double bytesAhead) const {
  if (!Engaged()) return std::chrono::duration_cast<Clock::duration>(kSilentAfter);
  // Answered, but not yet timed (the answer came after a stop, say).
  if (latency_ < 0) return std::chrono::duration_cast<Clock::duration>(kUntimedPatience);
  const double expected = latency_ + (rate_ > 0 ? bytesAhead / rate_ : 0);
  return std::max<Clock::duration>(kLeastWait, std::chrono::duration_cast<Clock::duration>(Seconds(2 * expected)));
}

void FrameAcks::Asked(Clock::time_point now, double bytesAhead) {
  const Question q{.asked = now, .giveUp = now + Patience(bytesAhead), .bytesAhead = bytesAhead};
  asked_.push_back(q);
  // A terminal that has answered before (however slow it is now) is known
  // to answer.
  // The answers to the first questions may take long (a slow link, a large
  // first frame, one lost) and their pieces are waited for as long as they
  // may come; later ones of a terminal never known to answer only while
  // they are waited for, so that the Esc key of one that never answers is
  // slow only now and then.
  owed_.push_back(Owed{.hold = now + (answered_ ? Clock::duration(kHoldForAnswer) : Clock::duration(kHoldUnproven)),
                       .late = now + kLateWindow,
                       .pieces = answered_ || retries_ < 1 ? now + kLateWindow : q.giveUp});
  if (!Engaged() && askedEver_) ++retries_;
  askedEver_ = true;
  lastAsked_ = now;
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
  // The least delay seen, let rise slowly (a tenth at a time, so that one
  // answer held up somewhere does not teach much): the link's latency can
  // grow.
  const double drain = rate_ > 0 ? q.bytesAhead / rate_ : 0;
  const double rest = std::max(0.0, delay - drain);
  latency_ = rest < latency_ ? rest : std::min(0.9 * latency_ + 0.1 * rest, 1.1 * latency_ + 0.001);
}

void FrameAcks::Answered(Clock::time_point now, bool timed) {
  if (timed && !asked_.empty()) LearnTiming(asked_.back(), now);
  asked_.clear();
  if (!owed_.empty()) owed_.pop_front();
  answered_ = true;
  silent_ = false;
  misses_ = 0;
  retries_ = 0;
}

bool FrameAcks::MayGo(Clock::time_point now) {
  ExpireQuestions(now);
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
  for (const Owed& o : owed_) until = std::max(until, o.hold);
  return until;
}

FrameAcks::Clock::time_point FrameAcks::LateAnswersUntil(bool pieces) const {
  Clock::time_point until{};
  for (const Owed& o : owed_) until = std::max(until, pieces ? o.pieces : o.late);
  return until;
}

}  // namespace dd
