#include "platform/vt/link_pace.h"

#include <algorithm>

namespace dd {

namespace {

constexpr double kMeasureSpan = 0.25;   // seconds of a full terminal that give a rate
constexpr double kForgetAfter = 30.0;   // without a blocked write the link may have recovered
constexpr double kSlack = 0.02;         // seconds of bytes left in the queue that still count as idle
constexpr double kFastLink = 1e6;       // bytes per second: no pacing needed
constexpr size_t kLogLimit = 4096;

}  // namespace

void LinkPace::Drain(double now) {
  if (rate_ > 0) queued_ = std::max(0.0, queued_ - rate_ * (now - queuedAt_));
  queuedAt_ = now;
}

void LinkPace::Wrote(double now, size_t bytes) {
  Drain(now);
  queued_ += static_cast<double>(bytes);
  if (measuring_) accepted_ += static_cast<double>(bytes);
  if (rate_ == 0) {
    log_.emplace_back(now, bytes);
    if (log_.size() > kLogLimit) log_.pop_front();
  }
}

void LinkPace::WouldBlock(double now) {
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
  if (rate >= kFastLink) return;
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
