// Reveals of a picture composed on a hidden page.
#pragma once

#include <cstdint>

namespace dd {

void SlideRight(uint8_t srcPage, uint8_t dstPage, int row, int col, int height, int width, int step, uint16_t delayMs);
void SlideLeft(uint8_t srcPage, uint8_t dstPage, int row, int col, int height, int width, int step, uint16_t delayMs);
void OpenFromCentre(uint8_t srcPage, uint8_t dstPage, int row, int col, int height, int width, uint16_t delayMs);
void CopyLine(uint8_t srcPage, uint8_t dstPage, int row1, int col1, int row2, int col2, uint16_t delayMs);
void CopyCell(uint8_t srcPage, uint8_t dstPage, int row, int col, uint16_t delayMs);

}  // namespace dd
