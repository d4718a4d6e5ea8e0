#include <gtest/gtest.h>

#include "platform/vt/mouse_driver.h"

namespace dd::test {
namespace {

TEST(PictureCellTest, OnlyCellsOfThePictureAreClickable) {
  struct Case {
    int rows, cols;        // terminal size
    int termRow, termCol;  // where the click landed
    bool inside;
    int row, col;  // picture cell when inside
  };
  const Case cases[] = {
      {25, 80, 1, 1, true, 1, 1},
      {25, 80, 25, 80, true, 25, 80},
      // 100x35: the picture starts at terminal row 6, column 11.
      {35, 100, 6, 11, true, 1, 1},
      {35, 100, 30, 90, true, 25, 80},
      {35, 100, 30, 56, true, 25, 46},
      {35, 100, 5, 11, false, 0, 0},    // the margin above
      {35, 100, 6, 10, false, 0, 0},    // left of it
      {35, 100, 31, 50, false, 0, 0},   // below the command bar
      {35, 100, 30, 91, false, 0, 0},   // right of the bar's last cell
      {35, 100, 35, 100, false, 0, 0},  // the far corner
      {26, 81, 26, 81, false, 0, 0},    // an odd margin lies right and below
      {26, 81, 25, 80, true, 25, 80},
      {24, 80, 1, 1, false, 0, 0},  // too small: no picture on screen
      {25, 79, 10, 10, false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.cols << "x" << c.rows << " at " << c.termRow << "," << c.termCol);
    int row = 0, col = 0;
    EXPECT_EQ(PictureCell(TermSize{c.rows, c.cols}, c.termRow, c.termCol, row, col), c.inside);
    if (c.inside) {
      EXPECT_EQ(row, c.row);
      EXPECT_EQ(col, c.col);
    }
  }
}

}  // namespace
}  // namespace dd::test
