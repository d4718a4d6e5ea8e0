/*
 * Keeps a pointer position, button bits and limits up to date from terminal mouse reports.
 * ApplyMouseReport maps the terminal's cell to the picture's through PictureCell, then to pixels;
 * each change of position or limits ends in ClampPointer, so the pointer stays within the limits.
 */
#include "platform/vt/mouse_driver.h"

#include <algorithm>

#include "platform/screen/screen.h"

namespace dd {

namespace {

void ClampPointer(VtMouse& m) {
  // std::clamp needs its upper bound no lower than its lower one; with limits reversed, the
  // pointer sits at the minimum.
  m.reading.x = std::clamp(m.reading.x, m.minX, std::max(m.minX, m.maxX));
  m.reading.y = std::clamp(m.reading.y, m.minY, std::max(m.minY, m.maxY));
}

int16_t ButtonBit(TermButton button) {
  switch (button) {
    case TermButton::Left: return 1;
    case TermButton::Right: return 2;
    case TermButton::Middle: return 4;
    case TermButton::All: return 7;
  }
  return 0;
}

}  // namespace

bool PictureCell(const TermSize& size, int termRow, int termCol, int& row, int& col) {
  if (size.rows < kScreenRows || size.cols < kScreenCols) return false;
  // In a 100x30 terminal the offsets are 2 rows and 10 columns, so terminal cell (3, 11) is
  // picture cell (1, 1).
  row = termRow - (size.rows - kScreenRows) / 2;
  col = termCol - (size.cols - kScreenCols) / 2;
  return row >= 1 && row <= kScreenRows && col >= 1 && col <= kScreenCols;
}

void ResetVtMouse(VtMouse& mouse) { mouse = VtMouse{}; }

void ApplyMouseReport(VtMouse& mouse, const TermMouseEvent& event, const TermSize& size) {
  int row = 0, col = 0;
  if (PictureCell(size, event.row, event.col, row, col)) {
    mouse.reading.x = static_cast<int16_t>((col - 1) * 8);
    mouse.reading.y = static_cast<int16_t>((row - 1) * 8);
    ClampPointer(mouse);
  } else if (event.pressed) {
    return;
  }
  const int16_t bit = ButtonBit(event.button);
  // A release in the margin gets here with the pointer unmoved; All, 7, clears all three bits.
  mouse.reading.buttons =
      static_cast<int16_t>(event.pressed ? (mouse.reading.buttons | bit) : (mouse.reading.buttons & ~bit));
}

void ForgetMousePress(VtMouse& mouse) { mouse.reading.buttons = 0; }

void SetMousePos(VtMouse& mouse, int16_t x, int16_t y) {
  mouse.reading.x = x;
  mouse.reading.y = y;
  ClampPointer(mouse);
}

void SetMouseLimits(VtMouse& mouse, int16_t minX, int16_t maxX, int16_t minY, int16_t maxY) {
  mouse.minX = minX;
  mouse.maxX = maxX;
  mouse.minY = minY;
  mouse.maxY = maxY;
  ClampPointer(mouse);
}

}  // namespace dd
