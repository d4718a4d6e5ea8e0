// platform/devices: the mouse and the speaker, as the game sees them.

// The pointer, spoken of in text cells. The driver works in pixels,
// 8 x 8 to a cell, origin 0.
#pragma once

#include <cstdint>

namespace dd {

struct MouseState {
  bool mousePresent = false;
  bool pointerWanted = false;
  int16_t buttons = 0;
  int16_t mouseRow = 1;
  int16_t mouseCol = 1;
};

extern MouseState mouse;

inline int16_t CellToPixel(int16_t n) { return static_cast<int16_t>((n - 1) * 8); }
inline int16_t PixelToCell(int16_t p) { return static_cast<int16_t>((p + 8) / 8); }

bool MouseDetect();
void ShowMouse();
void HideMouse();
void MouseStatus(int16_t& buttons, int16_t& column, int16_t& row);
void SetMousePos(int16_t column, int16_t row);
void SetMouseLimits(int16_t minCol, int16_t minRow, int16_t maxCol, int16_t maxRow);
bool MouseInSpot(int row, int col, int height, int width);
// Reads the pointer until every button is up, so one click is never taken
// twice. Sleeps between readings. A terminal can lose a release, so a key
// typed meanwhile ends the wait too: the press is then forgotten (buttons 0)
// and the key is left waiting for the caller.
void WaitForRelease();

}  // namespace dd
