// Pop-up windows (the saved cells under them) and framed boxes.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "platform/screen/screen.h"

namespace dd {

constexpr int kWindowLevels = 7;

struct SavedWindow {
  uint8_t row = 0, column = 0, height = 0, width = 0;
  std::array<uint8_t, kPageBytes> cells{};
};

struct WindowStack {
  uint8_t depth = 0;
  std::array<SavedWindow, kWindowLevels + 1> levels{};  // 1..7
};

extern WindowStack windowStack;

// 13 characters: corners TL TR BL BR, edges top bottom left right,
// junctions right left bottom top cross.
using FrameStyle = std::array<uint8_t, 13>;
extern const std::array<FrameStyle, 8> kFrameStyles;  // 1..7

// Fill and shadow attribute meaning "none" for DrawBox.
constexpr uint16_t kNoAttr = 255;

// Saves what the window will cover. False, saving nothing, when the stack
// is full: the caller does not open the window, since drawing it anyway
// would leave its cells over the prompt below for good.
bool PushWindow(uint8_t row, uint8_t column, uint8_t height, uint8_t width);
void PopWindow();
void DrawBox(uint8_t row, uint8_t column, uint8_t height, uint8_t width, uint8_t style, uint16_t frameAttr,
             uint16_t fillAttr, uint16_t shadeAttr, uint16_t titleAttr, std::string_view title);
void DrawSolidShadow(uint8_t row, uint8_t column, uint8_t height, uint8_t width, uint8_t shadowColor,
                     uint8_t backColor);
void MessageBox(uint8_t row, uint8_t column, uint8_t colour, std::string_view text);

}  // namespace dd
