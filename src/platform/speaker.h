// The PC speaker. Silent for now: tones are accepted and dropped until the
// game has a sound output.
#pragma once

#include <cstdint>

namespace dd {

class Speaker {
 public:
  void ToneOn(uint16_t hz);
  void ToneOff();
  // The tone that would sound now, 0 for none.
  uint16_t Frequency() const { return frequency_; }

 private:
  uint16_t frequency_ = 0;
};

}  // namespace dd
