#include "platform/devices/mouse.h"

#include <gtest/gtest.h>

#include "support/fixture.h"

namespace dd::test {
namespace {

class MouseTest : public GameTest {
 protected:
  // One reading of the driver into the game's mouse record, as WaitKey does.
  void Read() { MouseStatus(mouse.buttons, mouse.mouseCol, mouse.mouseRow); }
};

TEST(MouseCoordinates, CellsAndPixels) {
  struct Case {
    int16_t pixel, cell;
  };
  // Pixels inside a cell all belong to it; a cell maps to its first pixel.
  const Case cases[] = {{0, 1}, {7, 1}, {8, 2}, {15, 2}, {192, 25}, {199, 25}, {632, 80}, {639, 80}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pixel);
    EXPECT_EQ(PixelToCell(c.pixel), c.cell);
    EXPECT_EQ(PixelToCell(CellToPixel(c.cell)), c.cell);
  }
  EXPECT_EQ(CellToPixel(1), 0);
  EXPECT_EQ(CellToPixel(80), 632);
  EXPECT_EQ(CellToPixel(25), 192);
}

TEST_F(MouseTest, StatusTurnsPixelsIntoCells) {
  ASSERT_TRUE(MouseDetect());
  sys.MouseDownAtPixel(0, 0).MouseDownAtPixel(632, 192, 2).MouseDownAtPixel(13, 20, 4);
  Read();
  EXPECT_EQ(mouse.buttons, 1);
  EXPECT_EQ(mouse.mouseRow, 1);
  EXPECT_EQ(mouse.mouseCol, 1);
  Read();
  EXPECT_EQ(mouse.buttons, 2);
  EXPECT_EQ(mouse.mouseRow, 25);
  EXPECT_EQ(mouse.mouseCol, 80);
  Read();
  EXPECT_EQ(mouse.buttons, 4);
  EXPECT_EQ(mouse.mouseRow, 3);
  EXPECT_EQ(mouse.mouseCol, 2);
}

TEST_F(MouseTest, LimitsAndPositionAreGivenInPixels) {
  ASSERT_TRUE(MouseDetect());
  SetMouseLimits(3, 2, 10, 5);
  EXPECT_EQ(sys.mouseLimits.minX, 16);
  EXPECT_EQ(sys.mouseLimits.maxX, 72);
  EXPECT_EQ(sys.mouseLimits.minY, 8);
  EXPECT_EQ(sys.mouseLimits.maxY, 32);
  SetMouseLimits(1, 1, 80, 25);
  EXPECT_EQ(sys.mouseLimits.minX, 0);
  EXPECT_EQ(sys.mouseLimits.maxX, 632);
  EXPECT_EQ(sys.mouseLimits.minY, 0);
  EXPECT_EQ(sys.mouseLimits.maxY, 192);
  SetMousePos(17, 9);
  Read();
  EXPECT_EQ(mouse.buttons, 0);
  EXPECT_EQ(mouse.mouseCol, 17);
  EXPECT_EQ(mouse.mouseRow, 9);
}

TEST_F(MouseTest, WaitForReleaseSleepsUntilTheButtonIsUp) {
  ASSERT_TRUE(MouseDetect());
  sys.MouseDown(10, 40).At(700).MouseUp(12, 41);
  Read();
  ASSERT_EQ(mouse.buttons, 1);
  WaitForRelease();
  EXPECT_EQ(mouse.buttons, 0);
  EXPECT_EQ(sys.now, 700u);
  // Slept till the release instead of polling all the while.
  EXPECT_LE(sys.longestIdleRun, 3u);
}

TEST_F(MouseTest, AKeyEndsTheWaitForALostRelease) {
  ASSERT_TRUE(MouseDetect());
  sys.MouseDown(10, 40).At(300).Type("k").At(900).Click(5, 6);
  Read();
  ASSERT_EQ(mouse.buttons, 1);
  WaitForRelease();
  EXPECT_EQ(mouse.buttons, 0);
  EXPECT_EQ(sys.now, 300u);
  ASSERT_TRUE(KeyWaiting());  // left for the caller
  EXPECT_EQ(ReadKeyByte(), 'k');
  // The press is forgotten: the next reading sees no button down...
  Read();
  EXPECT_EQ(mouse.buttons, 0);
  // ...and the next real click is seen as one.
  sys.IdleWait();
  Read();
  EXPECT_EQ(mouse.buttons, 1);
  EXPECT_EQ(mouse.mouseRow, 5);
  EXPECT_EQ(mouse.mouseCol, 6);
}

TEST(MouseInSpotTest, RectangleEdges) {
  struct Case {
    int16_t row, col;
    int spotRow, spotCol, height, width;
    bool inside;
  };
  const Case cases[] = {
      {25, 1, 25, 1, 1, 80, true},    // the command bar row, first column
      {25, 80, 25, 1, 1, 80, true},   // and last
      {24, 40, 25, 1, 1, 80, false},  // the row above it
      {10, 20, 10, 20, 3, 5, true},   // top-left corner
      {12, 24, 10, 20, 3, 5, true},   // bottom-right corner
      {13, 24, 10, 20, 3, 5, false},  // one row below
      {12, 25, 10, 20, 3, 5, false},  // one column right
      {9, 20, 10, 20, 3, 5, false},   // one row above
      {10, 19, 10, 20, 3, 5, false},  // one column left
      {10, 20, 10, 20, 0, 5, false},  // an empty spot holds nothing
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.row << "," << c.col << " in " << c.spotRow << "," << c.spotCol);
    mouse.mouseRow = c.row;
    mouse.mouseCol = c.col;
    EXPECT_EQ(MouseInSpot(c.spotRow, c.spotCol, c.height, c.width), c.inside);
  }
}

}  // namespace
}  // namespace dd::test
