// Reveals of a picture composed on a hidden page.
#pragma once

#include <cstdint>

namespace dd {

void SlideRight(uint8_t srcPage, uint8_t dstPage, int row, int col, int height, int width, int step, uint16_t delayMs);
void SlideLeft(uint8_t srcPage, uint8_t dstPage, int row, int col, int height, int width, int step, uint16_t delayMs);
// delayMs after every cell; passMs after every pass (a column on either
// side), so that an opening with no pause per cell is still seen.
void OpenFromCentre(uint8_t srcPage, uint8_t dstPage, int row, int col, int height, int width, uint16_t delayMs,
                    uint16_t passMs = 0);
void CopyLine(uint8_t srcPage, uint8_t dstPage, int row1, int col1, int row2, int col2, uint16_t delayMs);
void CopyCell(uint8_t srcPage, uint8_t dstPage, int row, int col, uint16_t delayMs);

}  // namespace dd
