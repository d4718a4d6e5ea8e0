/*
 * Keeps just the latest tone's frequency: ToneOn overwrites it, ToneOff zeroes it.
 */
#include "platform/speaker.h"

namespace dd {

void Speaker::ToneOn(uint16_t hz) { frequency_ = hz; }

void Speaker::ToneOff() { frequency_ = 0; }

}  // namespace dd
