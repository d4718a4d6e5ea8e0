// Die faces (pips or numerals) and the one routine that draws every die.
#pragma once

#include <array>
#include <cstdint>

namespace dd {

// Three rows of seven code page 437 glyphs per face; faces 1..6.
using DieFace = std::array<std::array<uint8_t, 7>, 3>;
using DiceFaceSet = std::array<DieFace, 7>;

extern const DiceFaceSet PipFaces;
extern const DiceFaceSet NumeralFaces;
extern DiceFaceSet activeFaces;

// Draws rows row..row+3, columns col..col+7 (the last column is the shadow).
void DrawDie(int row, int col, uint8_t face, uint8_t dieColor, uint8_t pipColor, uint8_t shadowColor,
             uint8_t surroundColor);
// Chooses pips or numerals from the settings.
void LoadFaceSet();

}  // namespace dd
