// The PC's mouse driver as a terminal's mouse reports drive it: the pointer
// in the driver's pixels (8 x 8 to a cell, origin 0), the buttons held and the
// limits the game set. Every back end that reads a terminal's reports (the
// real terminal, the page's) keeps one.
#pragma once

#include <cstdint>

#include "platform/platform.h"
#include "platform/vt/key_decoder.h"
#include "platform/vt/presenter.h"

namespace dd {

struct VtMouse {
  MouseReading reading{0, 320, 96};
  int16_t minX = 0, maxX = 632, minY = 0, maxY = 192;
};

// The picture's cell (1-based) under the terminal's cell termRow, termCol
// when the 80x25 picture sits centred in a terminal of that size; false in the
// margin, or when the terminal is too small to show the picture at all.
bool PictureCell(const TermSize& size, int termRow, int termCol, int& row, int& col);

// As a driver reset leaves it: no button, the pointer in the middle, the
// whole screen allowed.
void ResetVtMouse(VtMouse& mouse);
// A press outside the picture is no click at all; a release anywhere still
// lets go of its button.
void ApplyMouseReport(VtMouse& mouse, const TermMouseEvent& event, const TermSize& size);
// A release the terminal never reported: every button counts as up.
void ForgetMousePress(VtMouse& mouse);
void SetMousePos(VtMouse& mouse, int16_t x, int16_t y);
void SetMouseLimits(VtMouse& mouse, int16_t minX, int16_t maxX, int16_t minY, int16_t maxY);

}  // namespace dd
