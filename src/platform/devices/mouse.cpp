/*
 * Passes pointer calls to the current platform, converting between its pixels and text cells
 * counted from 1. MouseInSpot tests the last reading kept in the shared mouse state, which here
 * only WaitForRelease refreshes.
 */
#include "platform/devices/mouse.h"

#include "platform/platform.h"

namespace dd {

MouseState mouse;

// The terminal has no driver version to ask about; resetting the reporting
// tells whether the pointer is there.
bool MouseDetect() { return CurrentPlatform().MouseReset(); }

void ShowMouse() { CurrentPlatform().MouseShow(); }

void HideMouse() { CurrentPlatform().MouseHide(); }

void MouseStatus(int16_t& buttons, int16_t& column, int16_t& row) {
  const MouseReading r = CurrentPlatform().MouseRead();
  buttons = r.buttons;
  // Pixels 0 to 7 give cell 1, and pixel 8 gives cell 2.
  column = PixelToCell(r.x);
  row = PixelToCell(r.y);
}

void SetMousePos(int16_t column, int16_t row) { CurrentPlatform().MouseSetPos(CellToPixel(column), CellToPixel(row)); }

void SetMouseLimits(int16_t minCol, int16_t minRow, int16_t maxCol, int16_t maxRow) {
  // The platform takes both column bounds before the row bounds, unlike this function's own
  // parameters.
  CurrentPlatform().MouseSetLimits(CellToPixel(minCol), CellToPixel(maxCol), CellToPixel(minRow), CellToPixel(maxRow));
}

bool MouseInSpot(int row, int col, int height, int width) {
  // The far edges are exclusive: col 5 with width 3 covers columns 5 to 7.
  return col <= mouse.mouseCol && mouse.mouseCol < col + width && row <= mouse.mouseRow &&
         mouse.mouseRow < row + height;
}

void WaitForRelease() {
  for (;;) {
    MouseStatus(mouse.buttons, mouse.mouseCol, mouse.mouseRow);
    if (mouse.buttons <= 0) return;
    if (KeyWaiting()) {
      CurrentPlatform().MouseForgetPress();
      mouse.buttons = 0;
      return;
    }
    CurrentPlatform().IdleWait();
  }
}

}  // namespace dd
