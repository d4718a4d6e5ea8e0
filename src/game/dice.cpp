/*
 * Sounds one click of random pitch, held 20 ms unless in fast mode.
 */
#include "game/dice.h"

#include "platform/platform.h"
#include "ui/state.h"

namespace dd {

void DiceClick() {
  ToneOn(static_cast<uint16_t>(RandomBelow(1600) + 131));
  if (!settings.fastMode) DelayMs(20);
  ToneOff();
}

}  // namespace dd
