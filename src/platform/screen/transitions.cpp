#include "platform/screen/transitions.h"

#include <algorithm>
#include <array>
#include <cstdlib>

#include "platform/platform.h"
#include "platform/screen/screen.h"

namespace dd {

namespace {

// Working copies of the incoming strip and of the rest of the rectangle.
constexpr int kStripCells = 500;
constexpr int kAreaCells = 2000;
std::array<uint8_t, kStripCells * 2> StripBuffer;
std::array<uint8_t, kAreaCells * 2> AreaBuffer;

struct Rect {
  int row, col, height, width;
};

// Cells off the page do not exist, so a slide only ever moves the part of
// its rectangle that lies on the page; every saved cell is then a real one.
Rect ClipToPage(int row, int col, int height, int width) {
  const int top = std::max(row, 1);
  const int left = std::max(col, 1);
  const int bottom = std::min(row + height - 1, kScreenRows);
  const int right = std::min(col + width - 1, kScreenCols);
  return {top, left, bottom - top + 1, right - left + 1};
}

// Rows that one pass of the four copies may handle without either buffer
// overflowing. Rows are independent, so doing a tall step in bands of rows
// gives the same picture as doing it at once.
int BandHeight(int height, int width, int strip) {
  int band = std::min(height, kStripCells / strip);
  if (width > strip) band = std::min(band, kAreaCells / (width - strip));
  return std::max(band, 1);
}

// One step of a slide over rows top..top+height-1: the old contents of
// keepCol..keepCol+keepWidth-1 move to toCol, and the strip of the new
// picture at stripCol lands at the same column.
void SlideStep(uint8_t srcPage, uint8_t dstPage, const Rect& r, int strip, int keepCol, int toCol, int stripCol,
               int stripDst) {
  const int keepWidth = r.width - strip;
  const int band = BandHeight(r.height, r.width, strip);
  for (int top = r.row; top < r.row + r.height; top += band) {
    const int h = std::min(band, r.row + r.height - top);
    SelectPage(dstPage);
    SaveArea(top, keepCol, h, keepWidth, AreaBuffer);
    SelectPage(srcPage);
    SaveArea(top, stripCol, h, strip, StripBuffer);
    SelectPage(dstPage);
    RestoreArea(top, toCol, h, keepWidth, AreaBuffer);
    RestoreArea(top, stripDst, h, strip, StripBuffer);
  }
}

enum class Direction { Right, Left };

// A width that is not a whole number of steps ends with one narrower strip,
// so the rectangle still ends as an exact copy.
void Slide(Direction direction, uint8_t srcPage, uint8_t dstPage, int row, int col, int height, int width, int step,
           uint16_t delayMs) {
  const Rect r = ClipToPage(row, col, height, width);
  if (r.width <= 0 || r.height <= 0 || step <= 0) {
    SelectPage(dstPage);
    return;
  }
  const int last = r.col + r.width - 1;
  for (int done = 0; done < r.width;) {
    const int strip = std::min(step, r.width - done);
    if (direction == Direction::Right) {
      // The new picture's next strip from the right enters at the left edge.
      SlideStep(srcPage, dstPage, r, strip, r.col, r.col + strip, last - done - strip + 1, r.col);
    } else {
      // The new picture's next strip from the left enters at the right edge.
      SlideStep(srcPage, dstPage, r, strip, r.col + strip, r.col, r.col + done, last - strip + 1);
    }
    DelayMs(delayMs);
    done += strip;
  }
}

}  // namespace

void SlideRight(uint8_t srcPage, uint8_t dstPage, int row, int col, int height, int width, int step, uint16_t delayMs) {
  Slide(Direction::Right, srcPage, dstPage, row, col, height, width, step, delayMs);
}

void SlideLeft(uint8_t srcPage, uint8_t dstPage, int row, int col, int height, int width, int step, uint16_t delayMs) {
  Slide(Direction::Left, srcPage, dstPage, row, col, height, width, step, delayMs);
}

void CopyCell(uint8_t srcPage, uint8_t dstPage, int row, int col, uint16_t delayMs) {
  std::array<uint8_t, 2> cell{' ', 0x07};
  SelectPage(srcPage);
  SaveArea(row, col, 1, 1, cell);
  SelectPage(dstPage);
  RestoreArea(row, col, 1, 1, cell);
  DelayMs(delayMs);
}

// A symmetric DDA: both axes step on their own error terms, so a line of n
// cells takes exactly n copies.
void CopyLine(uint8_t srcPage, uint8_t dstPage, int row1, int col1, int row2, int col2, uint16_t delayMs) {
  const int dx = std::abs(col2 - col1);
  const int sx = col2 > col1 ? 1 : -1;
  const int dy = std::abs(row2 - row1);
  const int sy = row2 > row1 ? 1 : -1;
  const int m = std::max(dx, dy);
  int ex = m;
  int ey = m;
  int r = row1;
  int c = col1;
  CopyCell(srcPage, dstPage, r, c, delayMs);
  while (r != row2 || c != col2) {
    bool moved = false;
    ex -= dx;
    if (ex < 0) {
      c += sx;
      ex += m;
      moved = true;
    }
    ey -= dy;
    if (ey < 0) {
      r += sy;
      ey += m;
      moved = true;
    }
    if (moved) CopyCell(srcPage, dstPage, r, c, delayMs);
  }
}

void OpenFromCentre(uint8_t srcPage, uint8_t dstPage, int row, int col, int height, int width, uint16_t delayMs,
                    uint16_t passMs) {
  SelectPage(dstPage);
  if (height <= 0 || width <= 0) return;
  const int last = col + width - 1;
  const int bottom = row + height - 1;
  int a = col + width / 2;
  int b = a;
  while (a >= col || b <= last) {
    if (a >= col) CopyLine(srcPage, dstPage, row, a, bottom, a, delayMs);
    if (b <= last) CopyLine(srcPage, dstPage, row, b, bottom, b, delayMs);
    DelayMs(passMs);
    --a;
    ++b;
  }
}

}  // namespace dd
