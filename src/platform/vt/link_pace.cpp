#include "platform/vt/link_pace.h"

#include <algorithm>

namespace dd {

namespace {

// Seconds of a terminal full all along that give a rate: a terminal that
// only stalls for a moment (a busy machine, a window being moved) is not
// taken for a slow link.
constexpr double kMeasureSpan = 1.0;
constexpr double kForgetAfter = 10.0;  // without a blocked write the link may have recovered
constexpr double kSlack = 0.02;        // seconds of bytes left in the queue that still count as idle
constexpr double kFastLink = 1e6;      // bytes per second: no pacing needed
constexpr double kSlowestLink = 100;   // bytes per second: below this, a stall rather than a link
constexpr double kIdleBreak = 0.05;    // seconds with nothing to send that end a measurement
constexpr size_t kLogLimit = 4096;

}  // namespace

void LinkPace::Drain(double now) {
  if (rate_ > 0) queued_ = std::max(0.0, queued_ - rate_ * (now - queuedAt_));
  queuedAt_ = now;
}

// A rate is only what a terminal kept full from one blocked write to the
// next passed on: a span in which the program had nothing to send for a
// while says how much the program sent, not how fast the link is.
void LinkPace::NoteIdle(double now) {
  if (idleSince_ >= 0 && now - idleSince_ > kIdleBreak) measuring_ = false;
}

void LinkPace::Wrote(double now, size_t bytes, bool all) {
  NoteIdle(now);
  Drain(now);
  queued_ += static_cast<double>(bytes);
  if (measuring_) accepted_ += static_cast<double>(bytes);
  idleSince_ = all ? now : -1;
  if (rate_ == 0) {
    log_.emplace_back(now, bytes);
    if (log_.size() > kLogLimit) log_.pop_front();
  }
}

void LinkPace::WouldBlock(double now) {
  NoteIdle(now);
  idleSince_ = -1;
  lastBlock_ = now;
  if (rate_ > 0) {
    // The terminal is full right now, whatever the model thought.
    Drain(now);
    queued_ = std::max(queued_, capacity_);
  }
  if (!measuring_) {
    measuring_ = true;
    since_ = now;
    accepted_ = 0;
    return;
  }
  if (now - since_ < kMeasureSpan || accepted_ <= 0) return;
  // Full at both ends: what it took in between is what it passed on.
  const double rate = accepted_ / (now - since_);
  since_ = now;
  accepted_ = 0;
  if (rate >= kFastLink || rate < kSlowestLink) return;
  const bool first = rate_ == 0;
  rate_ = rate;
  if (!first) return;
  // How much it holds when full: the writes so far through a queue that
  // drains at this rate, from an empty start.
  double q = 0;
  double t = log_.empty() ? now : log_.front().first;
  for (const auto& [when, bytes] : log_) {
    q = std::max(0.0, q - rate_ * (when - t)) + static_cast<double>(bytes);
    t = when;
  }
  q = std::max(0.0, q - rate_ * (now - t));
  log_.clear();
  capacity_ = q;
  queued_ = q;
  queuedAt_ = now;
}

bool LinkPace::Busy(double now) {
  if (rate_ == 0) return false;
  Drain(now);
  if (queued_ <= 0 && now - lastBlock_ > kForgetAfter) {
    rate_ = 0;
    measuring_ = false;
    return false;
  }
  return queued_ > rate_ * kSlack;
}

double LinkPace::SecondsToDrain(double now) {
  if (rate_ == 0) return 0;
  Drain(now);
  return queued_ / rate_;
}

}  // namespace dd
