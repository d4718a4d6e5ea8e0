// The machine's local clock and date as the game reads them, and a seed
// from the clocks, for the back ends that run on the machine itself.
#pragma once

#include <cstdint>

#include "platform/platform.h"

namespace dd {

ClockTime LocalClockTime();
CalendarDate LocalCalendarDate();
// Differs between two processes started in the same instant.
uint32_t ClockSeed();

}  // namespace dd
