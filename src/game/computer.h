// The computer player.
#pragma once

#include <cstdint>

#include "ui/state.h"

namespace dd {

void ComputerTurn(uint8_t row, uint8_t col);

}  // namespace dd
