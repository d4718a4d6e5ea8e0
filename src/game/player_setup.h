// Entering the names (and colours) of a new set of players.
#pragma once

#include <cstdint>

namespace dd {

void EnterPlayerNames(uint8_t row, uint8_t col);

}  // namespace dd
