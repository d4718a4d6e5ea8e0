// The presents and title screens that open every attract pass, and the game board.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace dd {

// The presents screen's banner box (7 rows x 69 columns), shown again on leaving.
extern std::array<uint8_t, 7 * 69 * 2> logoSnapshot;

void ShowPresentsScreen();
void ShowTitleScreen();
void DrawGameBoard();

}  // namespace dd
