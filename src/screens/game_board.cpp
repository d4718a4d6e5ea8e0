#include <array>
#include <string>

#include "platform/platform.h"
#include "platform/screen/screen.h"
#include "screens/title.h"
#include "ui/attributes.h"
#include "ui/state.h"
#include "ui/windows.h"

namespace dd {

namespace {

// Large enough for any area of the page.
std::array<uint8_t, kPageBytes> shiftBuffer;

void ShiftRightOneColumn(int row, int col, int height, int width) {
  SaveArea(row, col, height, width, shiftBuffer);
  RestoreArea(row, col + 1, height, width, shiftBuffer);
}

}  // namespace

void DrawGameTray(uint8_t row, uint8_t col, std::string_view title) {
  const uint8_t a = MakeAttr(palette.playAreaColor, 15);
  DrawBox(row, col, 21, 52, 5, a, a, palette.shadowAttr, a, title.substr(0, 10));
  DrawSolidShadow(row, col, 21, 52, 0, palette.tableColor);
}

void DrawGameBoard() {
  if (settings.fastMode) {
    FillArea(1, 1, 23, kScreenCols, palette.tableAttr, ' ');
  } else {
    // The title's tray slides over to where the game's tray stands (columns
    // 26..77) in one jump, then its dice are swept out to the right.
    for (int i = 0; i < 23; ++i) ShiftRightOneColumn(1, 1, 23, 79);
    FillArea(1, 79, 23, 2, palette.tableAttr, ' ');
    for (int i = 0; i < 50; ++i) {
      ShiftRightOneColumn(3, 27, 21, 49);
      DelayMs(10);
    }
  }
  FillArea(24, 1, 1, kScreenCols, palette.tableAttr, ' ');
  const std::string status = texts.title + " " + texts.version + ", " + texts.notice + ", " + texts.author;
  WriteCentered(24, 1, 80, MakeAttr(palette.tableColor, 15), status);
}

}  // namespace dd
