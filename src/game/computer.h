// The computer player and the leading total.
#pragma once

#include <cstdint>

namespace dd {

// The best total of the game, never less than 1: a total of 0 never leads.
int16_t LeaderScore();
void ComputerTurn(uint8_t row, uint8_t col);

}  // namespace dd
