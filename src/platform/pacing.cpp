#include "platform/pacing.h"

namespace dd {

Pacing::Instant Pacing::Deadline(Instant now, uint16_t ms) {
  const Instant from = Continues(now) ? last_ : now;
  last_ = from + std::chrono::milliseconds(ms);
  running_ = true;
  return last_;
}

Pacing::Instant Pacing::Stamp(Instant now) {
  if (!Continues(now)) {
    last_ = now;
    running_ = true;
  }
  // A deadline not yet reached can only follow an interrupted wait; the
  // schedule's instant is then still the right one to stamp.
  return last_;
}

}  // namespace dd
