// src/screens, above records: the title screens and game board, Program Info and farewell, the
// imitation command prompt.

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
// The framed play area of the title picture and of the game (21 x 52).
void DrawGameTray(uint8_t row, uint8_t col, std::string_view title);

}  // namespace dd
