// How fast the terminal takes frame bytes, learnt from writes that would
// block. A pseudo-terminal holds kilobytes before a write blocks and says
// nothing about how much it holds; over a slow link that is seconds of
// stale frames. Once the link is known to be slow, a model of its queue
// lets a frame go out only when the last one has drained.
#pragma once

#include <cstddef>
#include <deque>
#include <utility>

namespace dd {

class LinkPace {
 public:
  // Times in seconds on any steady clock.
  // The terminal took these bytes; all: it took everything there was, so
  // it was not full all along.
  void Wrote(double now, size_t bytes, bool all);
  void WouldBlock(double now);  // a write found the terminal full
  // True while the terminal is likely still busy with earlier frames.
  bool Busy(double now);
  // Seconds until the queue is expected to have drained; 0 when it has.
  double SecondsToDrain(double now);
  double rate() const { return rate_; }  // bytes per second; 0: keeps up

 private:
  void Drain(double now);
  void NoteIdle(double now);

  double rate_ = 0;
  double capacity_ = 0;  // what the terminal holds when a write blocks
  double queued_ = 0;    // bytes the terminal is thought to hold
  double queuedAt_ = 0;
  bool measuring_ = false;
  double since_ = 0;     // start of the current measurement
  double accepted_ = 0;  // bytes taken since then
  double lastBlock_ = 0;
  double idleSince_ = -1;                      // when the terminal last took all it was given
  std::deque<std::pair<double, size_t>> log_;  // writes before the rate was known
};

}  // namespace dd
