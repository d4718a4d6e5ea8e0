/*
 * Keeps copies of the screen areas that pop-ups cover, and draws framed boxes, shadows and
 * messages. PushWindow stores the cells in windowStack before the caller draws, and PopWindow puts
 * the latest copy back, so windows close in the reverse order of opening. The drawing functions
 * leave the stack alone: a caller who wants the old cells back pushes first, with an area that
 * takes in the shadow too.
 */
#include "ui/windows.h"

#include <string>

#include "ui/attributes.h"
#include "ui/state.h"

namespace dd {

WindowStack windowStack;

// clang-format off
const std::array<FrameStyle, 8> kFrameStyles = {{
    {},
    {218, 191, 192, 217, 196, 196, 179, 179, 180, 195, 193, 194, 197},
    {201, 187, 200, 188, 205, 205, 186, 186, 185, 204, 202, 203, 206},
    {213, 184, 212, 190, 205, 205, 179, 179, 181, 198, 207, 209, 216},
    {214, 183, 211, 189, 196, 196, 186, 186, 182, 199, 208, 210, 215},
    {219, 219, 219, 219, 223, 220, 219, 219, 32, 32, 32, 32, 32},
    {220, 220, 223, 223, 220, 223, 219, 219, 32, 32, 32, 32, 32},
    {219, 219, 219, 219, 219, 219, 219, 219, 32, 32, 32, 32, 32},
}};
// clang-format on

bool PushWindow(uint8_t row, uint8_t column, uint8_t height, uint8_t width) {
  // Level 0 stays unused, so depth is also the index of the top window: the first push fills
  // levels[1], the seventh levels[7], and an eighth is refused.
  if (windowStack.depth >= kWindowLevels) return false;
  SavedWindow& level = windowStack.levels[++windowStack.depth];
  level.row = row;
  level.column = column;
  level.height = height;
  level.width = width;
  SaveArea(row, column, height, width, level.cells);
  return true;
}

void PopWindow() {
  // depth is unsigned: one pop too many would wrap it to 255.
  if (windowStack.depth == 0) return;
  const SavedWindow& level = windowStack.levels[windowStack.depth];
  RestoreArea(level.row, level.column, level.height, level.width, level.cells);
  --windowStack.depth;
}

void DrawBox(uint8_t row, uint8_t column, uint8_t height, uint8_t width, uint8_t style, uint16_t frameAttr,
             uint16_t fillAttr, uint16_t shadeAttr, uint16_t titleAttr, std::string_view title) {
  const FrameStyle& f = kFrameStyles[(style >= 1 && style <= 7) ? style : 1];
  const int bottom = row + height - 1;
  const int right = column + width - 1;
  // The shadow changes attributes only, so the text under it stays. A 4 by 20 box at row 5, column
  // 10 shades row 9, columns 11 to 30, and column 30, rows 6 to 9.
  if (shadeAttr != kNoAttr) {
    SetAreaAttr(bottom + 1, column + 1, 1, width, shadeAttr);
    SetAreaAttr(row + 1, right + 1, height, 1, shadeAttr);
  }
  auto put = [&](int r, int c, uint8_t ch) { FillArea(r, c, 1, 1, frameAttr, ch); };
  put(row, column, f[0]);
  put(row, right, f[1]);
  put(bottom, column, f[2]);
  put(bottom, right, f[3]);
  FillArea(row, column + 1, 1, width - 2, frameAttr, f[4]);
  FillArea(bottom, column + 1, 1, width - 2, frameAttr, f[5]);
  FillArea(row + 1, column, height - 2, 1, frameAttr, f[6]);
  FillArea(row + 1, right, height - 2, 1, frameAttr, f[7]);
  if (fillAttr != kNoAttr) FillArea(row + 1, column + 1, height - 2, width - 2, fillAttr, ' ');
  // Written after the top edge, which it partly replaces.
  if (!title.empty()) {
    std::string framed = " ";
    framed.append(title.substr(0, 70));
    framed.push_back(' ');
    WriteAt(row, column + 2, titleAttr, framed);
  }
}

void DrawSolidShadow(uint8_t row, uint8_t column, uint8_t height, uint8_t width, uint8_t shadowColor,
                     uint8_t backColor) {
  if (settings.monochrome) return;
  FillArea(row, column + width, 1, 1, MakeAttr(backColor, shadowColor), 220);
  FillArea(row + 1, column + width, height - 1, 1, MakeAttr(shadowColor, shadowColor), ' ');
  FillArea(row + height, column + 1, 1, width, MakeAttr(backColor, shadowColor), 223);
}

void MessageBox(uint8_t row, uint8_t column, uint8_t colour, std::string_view text) {
  // At 76 characters the box is 80 wide and still fits, from column 1.
  text = text.substr(0, 76);
  const int len = static_cast<int>(text.size());
  int r = row;
  int c = column;
  // Shifts the box left until its right edge is column 80: 30 characters asked for at column 60
  // would end at 93, so c becomes 47.
  if (c + 3 + len > 80) c = 77 - len;
  if (r + 2 > 25) r = 23;
  const auto boxRow = static_cast<uint8_t>(r);
  const auto boxCol = static_cast<uint8_t>(c);
  DrawBox(boxRow, boxCol, 3, static_cast<uint8_t>(len + 4), 5, MakeAttr(colour, colour + 8), MakeAttr(colour, 15),
          palette.shadowAttr, MakeAttr(colour, 15), "");
  WriteAt(boxRow + 1, boxCol + 2, MakeAttr(colour, 15), text);
}

}  // namespace dd
