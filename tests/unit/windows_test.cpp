/*
 * Checks the window stack and the drawing of boxes, shadows and message boxes by reading screen
 * page 0 cell by cell. A typical test paints a distinct background, copies the page, draws, and
 * compares cells with the copy or with expected characters and attributes. PushWindow saves a
 * rectangle and PopWindow puts the latest one back, so pops must mirror pushes. Rows and columns
 * count from 1, and a cell is two bytes, character then attribute.
 */
#include "ui/windows.h"

#include <gtest/gtest.h>

#include <array>

#include "game/session.h"
#include "support/fixture.h"
#include "ui/attributes.h"

namespace dd::test {
namespace {

class WindowsTest : public GameTest {
 protected:
  // Returns a copy, so later drawing does not change a snapshot already taken.
  std::array<uint8_t, kPageBytes> Page0() const { return video.pages[0]; }
};

TEST_F(WindowsTest, PushDrawPopRestoresTheScreen) {
  PaintDistinct();
  const auto before = Page0();
  // One row and one column more than the 5 x 30 box, to take in its shadow; otherwise the pop
  // would leave the shadow on screen.
  PushWindow(5, 10, 6, 31);
  DrawBox(5, 10, 5, 30, 5, 0x1F, 0x1F, palette.shadowAttr, 0x1F, "Title");
  // Makes sure something was drawn, or the comparison after the pop would prove nothing.
  EXPECT_NE(Page0(), before);
  PopWindow();
  EXPECT_EQ(Page0(), before);
  EXPECT_EQ(windowStack.depth, 0);
}

// The stack has seven levels. A push beyond that is ignored, yet the caller still draws, so that
// window can't be removed by a pop.
TEST_F(WindowsTest, EightPushesKeepDepthSevenAndPopsUnwindInOrder) {
  PaintDistinct();
  const auto original = Page0();
  // Eight windows side by side, each on its own rows.
  for (int i = 0; i < 8; ++i) {
    // Window i starts at row 1 + 3 x i: the first takes rows 1 to 3, the seventh 19 to 21, the
    // eighth 22 to 24.
    PushWindow(static_cast<uint8_t>(1 + 3 * i), 5, 3, 10);
    FillArea(1 + 3 * i, 5, 3, 10, 0x70, static_cast<uint8_t>('0' + i));
  }
  EXPECT_EQ(windowStack.depth, 7);
  const auto withEight = Page0();
  // The eighth push saved nothing, so the first pop puts back level 7.
  PopWindow();
  EXPECT_EQ(windowStack.depth, 6);
  for (int r = 19; r <= 21; ++r) {
    for (int c = 5; c <= 14; ++c) EXPECT_EQ(ReadChar(r, c), original[((r - 1) * 80 + c - 1) * 2]) << r << "," << c;
  }
  EXPECT_EQ(TextAt(16, 5, 10), std::string(10, '5'));  // level 6 still open
  EXPECT_EQ(TextAt(22, 5, 10), std::string(10, '7'));  // the unsaved eighth stays
  for (int i = 0; i < 6; ++i) PopWindow();
  EXPECT_EQ(windowStack.depth, 0);
  PopWindow();  // empty stack: nothing happens
  EXPECT_EQ(windowStack.depth, 0);
  // The final page is the original apart from the eighth window, whose cells are copied in from
  // the snapshot taken while it was open.
  auto expected = original;
  for (int r = 22; r <= 24; ++r) {
    for (int c = 5; c <= 14; ++c) {
      // Cell (22, 5) gives (21 x 80 + 4) x 2 = 3368 for the character and 3369 for the attribute.
      const int i = ((r - 1) * 80 + (c - 1)) * 2;
      expected[i] = withEight[i];
      expected[i + 1] = withEight[i + 1];
    }
  }
  EXPECT_EQ(Page0(), expected);
}

TEST_F(WindowsTest, FrameStylesDrawTheirCharacters) {
  for (uint8_t style = 1; style <= 7; ++style) {
    FillArea(1, 1, 25, 80, 0x07, ' ');
    DrawBox(3, 5, 4, 6, style, 0x1E, kNoAttr, kNoAttr, 0x1E, "");
    // A style lists the corners top left, top right, bottom left, bottom right, then the top,
    // bottom, left and right edges.
    const FrameStyle& f = kFrameStyles[style];
    SCOPED_TRACE(style);
    EXPECT_EQ(ReadChar(3, 5), f[0]);
    EXPECT_EQ(ReadChar(3, 10), f[1]);
    EXPECT_EQ(ReadChar(6, 5), f[2]);
    EXPECT_EQ(ReadChar(6, 10), f[3]);
    for (int c = 6; c <= 9; ++c) {
      EXPECT_EQ(ReadChar(3, c), f[4]);
      EXPECT_EQ(ReadChar(6, c), f[5]);
    }
    for (int r = 4; r <= 5; ++r) {
      EXPECT_EQ(ReadChar(r, 5), f[6]);
      EXPECT_EQ(ReadChar(r, 10), f[7]);
      EXPECT_EQ(AttrAt(r, 10), 0x1E);
    }
  }
  // The loop compares the screen with the same table that DrawBox uses, so fixed values are needed
  // to catch a change in the table itself.
  EXPECT_EQ(kFrameStyles[1][0], 218);
  EXPECT_EQ(kFrameStyles[2][0], 201);
  EXPECT_EQ(kFrameStyles[3][0], 213);
  EXPECT_EQ(kFrameStyles[4][0], 214);
  EXPECT_EQ(kFrameStyles[5][4], 223);
  EXPECT_EQ(kFrameStyles[5][5], 220);
  EXPECT_EQ(kFrameStyles[6][0], 220);
  EXPECT_EQ(kFrameStyles[6][2], 223);
}

// With no attribute for fill and shadow, drawing touches the frame alone: rows 5 and 10 from
// column 5 to 14, and columns 5 and 14 between them.
TEST_F(WindowsTest, FillAndShadow255LeaveEverythingElse) {
  PaintDistinct();
  const auto before = Page0();
  DrawBox(5, 5, 6, 10, 1, 0x1F, kNoAttr, kNoAttr, 0x1F, "");
  for (int r = 1; r <= 25; ++r) {
    for (int c = 1; c <= 80; ++c) {
      const bool onFrame = (r == 5 || r == 10) ? (c >= 5 && c <= 14) : (r > 5 && r < 10 && (c == 5 || c == 14));
      if (onFrame) continue;
      const int i = ((r - 1) * 80 + (c - 1)) * 2;
      ASSERT_EQ(video.pages[0][i], before[i]) << r << "," << c;
      ASSERT_EQ(video.pages[0][i + 1], before[i + 1]) << r << "," << c;
    }
  }
}

TEST_F(WindowsTest, FillBlanksTheInteriorAndShadowDimsTheStrips) {
  PaintDistinct();
  const auto before = Page0();
  DrawBox(5, 5, 4, 8, 5, 0x1F, 0x2E, palette.shadowAttr, 0x1F, "");
  EXPECT_EQ(TextAt(6, 6, 6), "      ");
  EXPECT_EQ(AttrAt(7, 11), 0x2E);
  // Shadow: row below from column + 1 for width cells, column right from row + 1 for height rows.
  for (int c = 6; c <= 13; ++c) {
    EXPECT_EQ(AttrAt(9, c), palette.shadowAttr) << c;
    EXPECT_EQ(ReadChar(9, c), before[((9 - 1) * 80 + c - 1) * 2]) << c;  // characters stay
  }
  for (int r = 6; r <= 9; ++r) EXPECT_EQ(AttrAt(r, 13), palette.shadowAttr) << r;
  // The shadow is shifted by one cell, so the cell under the left corner and the cell right of the
  // top corner keep their colours.
  EXPECT_EQ(AttrAt(9, 5), before[((9 - 1) * 80 + 4) * 2 + 1]);
  EXPECT_EQ(AttrAt(5, 13), before[((5 - 1) * 80 + 12) * 2 + 1]);
}

TEST_F(WindowsTest, KeepAttrShadowDrawsNoShadow) {
  PaintDistinct();
  const auto before = Page0();
  DrawBox(5, 5, 4, 8, 5, 0x1F, 0x1F, KeepAttr, 0x1F, "");
  EXPECT_EQ(AttrAt(9, 8), before[((9 - 1) * 80 + 7) * 2 + 1]);
}

// The five columns a title can't use are two corners, two blanks and one edge character. Here the
// box spans columns 10 to 21 and the padded title 12 to 20.
TEST_F(WindowsTest, TitleSitsBetweenCornersWithBlanks) {
  // width 12 -> a title of width - 5 = 7 characters fits exactly.
  DrawBox(2, 10, 4, 12, 5, 0x1F, 0x1F, kNoAttr, 0x4E, "Blocker");
  EXPECT_EQ(ReadChar(2, 10), 219);           // corner
  EXPECT_EQ(ReadChar(2, 11), 223);           // one edge character stays
  EXPECT_EQ(TextAt(2, 12, 9), " Blocker ");  // leading and trailing blank
  EXPECT_EQ(ReadChar(2, 21), 219);           // right corner untouched
  EXPECT_EQ(AttrAt(2, 12), 0x4E);
  EXPECT_EQ(AttrAt(2, 20), 0x4E);
  // No title: the top edge is all edge characters.
  DrawBox(10, 10, 4, 12, 5, 0x1F, 0x1F, kNoAttr, 0x4E, "");
  for (int c = 11; c <= 20; ++c) EXPECT_EQ(ReadChar(10, c), 223);
}

// The box covers rows 3 to 8 and columns 3 to 23, so the shadow lies in column 24 and row 9. Half
// blocks at its top and along the bottom combine shadow colour 0 with background 4, hence 0x40.
TEST_F(WindowsTest, SolidShadowUsesHalfBlocksAndIsSkippedInMonochrome) {
  DrawSolidShadow(3, 3, 6, 21, 0, 4);
  EXPECT_EQ(ReadChar(3, 24), 220);
  EXPECT_EQ(AttrAt(3, 24), MakeAttr(4, 0));
  for (int r = 4; r <= 8; ++r) {
    EXPECT_EQ(ReadChar(r, 24), ' ');
    EXPECT_EQ(AttrAt(r, 24), 0x00);
  }
  for (int c = 4; c <= 24; ++c) {
    EXPECT_EQ(ReadChar(9, c), 223);
    EXPECT_EQ(AttrAt(9, c), 0x40);
  }
  EXPECT_NE(ReadChar(9, 3), 223);

  FillArea(1, 1, 25, 80, 0x07, '.');
  settings.monochrome = true;
  // The palette depends on the monochrome setting, so it is rebuilt after the setting changes.
  InitPalette();
  const auto before = Page0();
  DrawSolidShadow(3, 3, 6, 21, 0, 4);
  EXPECT_EQ(Page0(), before);
  DrawBox(3, 3, 6, 21, 5, 0x0F, 0x0F, palette.shadowAttr, 0x0F, "");
  EXPECT_EQ(AttrAt(9, 10), 0x07);  // the see-through shadow still dims
}

// A message box is three rows high and four columns wider than its text. With 20 characters that
// is 24 columns, and 57 + 24 - 1 = 80. Row 24 moves up to 23 so that the bottom edge falls on row
// 25.
TEST_F(WindowsTest, MessageBoxClampsAndDrawsInPlayerColours) {
  const std::string text20 = "twenty characters!!!";
  ASSERT_EQ(text20.size(), 20u);
  MessageBox(5, 70, 1, text20);
  // Column moved to 77 - 20 = 57: the frame ends in column 80.
  EXPECT_EQ(ReadChar(5, 57), 219);
  EXPECT_EQ(ReadChar(5, 80), 219);
  EXPECT_EQ(TextAt(6, 59, 20), text20);
  EXPECT_EQ(AttrAt(5, 57), MakeAttr(1, 9));
  EXPECT_EQ(AttrAt(6, 59), MakeAttr(1, 15));
  EXPECT_EQ(AttrAt(6, 58), MakeAttr(1, 15));

  FillArea(1, 1, 25, 80, 0x07, ' ');
  MessageBox(24, 10, 2, "Hi");
  EXPECT_EQ(ReadChar(23, 10), 219);  // row moved to 23
  EXPECT_EQ(ReadChar(25, 10), 219);
  EXPECT_EQ(TextAt(24, 12, 2), "Hi");

  FillArea(1, 1, 25, 80, 0x07, ' ');
  // 77 - 76 = 1, so even the requested column 2 is too far right and the box starts in column 1.
  MessageBox(8, 2, 5, std::string(90, 'x'));  // kept to 76 characters: width 80
  EXPECT_EQ(ReadChar(8, 1), 219);
  EXPECT_EQ(ReadChar(8, 80), 219);
  EXPECT_EQ(TextAt(9, 3, 76), std::string(76, 'x'));
}

// Six characters plus four make ten columns, 2 to 11, which fit, so the requested position is
// kept.
TEST_F(WindowsTest, MessageBoxUnclampedPlacement) {
  MessageBox(8, 2, 1, "\x18-Push");
  EXPECT_EQ(ReadChar(8, 2), 219);
  EXPECT_EQ(ReadChar(8, 11), 219);  // 3 rows x 10 columns
  EXPECT_EQ(ReadChar(10, 11), 219);
  EXPECT_EQ(TextAt(9, 4, 6), "\x18-Push");
}

}  // namespace
}  // namespace dd::test
