/*
 * Draws on the in-memory text screen and reads the cells back, with further tests for page
 * selection, display detection, cursor shape and clipping. Rows and columns count from 1 on a page
 * of 25 by 80 cells, each a character and an attribute. The drawing calls share screen.writePos,
 * the zero-based cell index where WriteNext carries on, so many tests check it along with the
 * cells.
 */
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "platform/screen/screen.h"
#include "support/fixture.h"

namespace dd::test {
namespace {

class ScreenTest : public GameTest {};

TEST_F(ScreenTest, WriteAtStoresBytesAndMovesWritePos) {
  WriteAt(3, 5, 0x1E, "Hello");
  EXPECT_EQ(TextAt(3, 5, 5), "Hello");
  for (int c = 5; c < 10; ++c) EXPECT_EQ(AttrAt(3, c), 0x1E);
  EXPECT_EQ(NextWriteCol(), 10);
  // Cell (3, 10), the one after the text, has index 2 * 80 + 9 = 169.
  EXPECT_EQ(screen.writePos, (3 - 1) * 80 + 9);
}

TEST_F(ScreenTest, ControlBytesAreStoredUnchanged) {
  // The braces build the string from a list of characters, so the zero byte stays in; a C string
  // would end there.
  const std::string bytes{'\x1b', '\x00', '\x18', '\x11', '\xd9'};
  WriteAt(1, 1, 0x07, bytes);
  EXPECT_EQ(TextAt(1, 1, 5), bytes);
}

TEST_F(ScreenTest, EmptyWriteLeavesWritePosAtStartForWriteNext) {
  // Writing nothing still moves writePos, here to 6 * 80 + 11 = 491, which is where WriteNext then
  // starts.
  WriteAt(7, 12, 0x07, "");
  EXPECT_EQ(NextWriteCol(), 12);
  WriteNext(0x4F, "ab");
  EXPECT_EQ(TextAt(7, 12, 2), "ab");
  EXPECT_EQ(AttrAt(7, 12), 0x4F);
}

TEST_F(ScreenTest, WriteAtThenWriteNextContinues) {
  WriteAt(2, 5, 0x07, "12345678");
  WriteNext(0x07, "abcd");
  EXPECT_EQ(NextWriteCol(), 17);
  EXPECT_EQ(TextAt(2, 5, 12), "12345678abcd");
}

TEST_F(ScreenTest, KeepAttrChangesOnlyCharacters) {
  FillArea(4, 1, 1, 10, 0x3C, 'x');
  WriteAt(4, 2, KeepAttr, "abc");
  EXPECT_EQ(TextAt(4, 1, 5), "xabcx");
  for (int c = 1; c <= 10; ++c) EXPECT_EQ(AttrAt(4, c), 0x3C);
  // Columns 1 to 3 held "xab"; the "c" in column 4 survives because the fill is three cells wide.
  FillArea(4, 1, 1, 3, KeepAttr, '#');
  EXPECT_EQ(TextAt(4, 1, 4), "###c");
  EXPECT_EQ(AttrAt(4, 1), 0x3C);
}

TEST_F(ScreenTest, SetAreaAttrWithKeepAttrDoesNothingAtAll) {
  WriteAt(5, 5, 0x07, "abc");
  const uint16_t before = screen.writePos;
  // With a real attribute this call would also move writePos, as the next test shows; with
  // KeepAttr even that is left alone.
  SetAreaAttr(1, 1, 25, 80, KeepAttr);
  EXPECT_EQ(screen.writePos, before);
  EXPECT_EQ(AttrAt(1, 1), 0x07);
}

TEST_F(ScreenTest, SetAreaAttrKeepsCharacters) {
  WriteAt(6, 3, 0x07, "zz");
  SetAreaAttr(6, 3, 1, 2, 0x70);
  EXPECT_EQ(TextAt(6, 3, 2), "zz");
  EXPECT_EQ(AttrAt(6, 3), 0x70);
  EXPECT_EQ(AttrAt(6, 4), 0x70);
  EXPECT_EQ(AttrAt(6, 5), 0x07);
  // The write position ends just right of the area: column 3 plus a width of 2.
  EXPECT_EQ(NextWriteCol(), 5);
}

struct CenterCase {
  int left, right;
  std::string text;
  // The cases fit left plus half the free cells, rounded down: 11 characters in columns 1 to 80
  // leave 69 free, so 1 + 34 = 35; 4 characters in 57 to 79 leave 19, so 57 + 9 = 66.
  int expectedCol;
};

// GameTest already is a GoogleTest fixture, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class WriteCenteredTest : public GameTest, public ::testing::WithParamInterface<CenterCase> {};

TEST_P(WriteCenteredTest, StartsAtTheSpanRule) {
  const CenterCase& c = GetParam();
  WriteCentered(10, c.left, c.right, 0x07, c.text);
  EXPECT_EQ(TextAt(10, c.expectedCol, static_cast<int>(c.text.size())), c.text);
  // For the empty text the comparison above covers no cells, and this line alone checks the
  // column: 9 * 80 + 40 = 760.
  EXPECT_EQ(screen.writePos, 9 * 80 + (c.expectedCol - 1) + c.text.size());
}

INSTANTIATE_TEST_SUITE_P(Columns, WriteCenteredTest,
                         ::testing::Values(CenterCase{1, 80, "Eleven char", 35}, CenterCase{1, 80, "Ten chars!", 36},
                                           CenterCase{57, 79, "v1.1", 66}, CenterCase{4, 22, "Ann", 12},
                                           CenterCase{1, 80, "", 41}));

TEST_F(ScreenTest, FillAreaAndZeroSizes) {
  FillArea(2, 3, 2, 4, 0x1F, '*');
  EXPECT_EQ(TextAt(2, 3, 4), "****");
  EXPECT_EQ(TextAt(3, 3, 4), "****");
  EXPECT_EQ(TextAt(4, 3, 4), "    ");
  EXPECT_EQ(screen.writePos, 2 * 80 + 6);  // the cell after (3, 6)
  // A height of zero draws nothing, yet writePos still moves to the area's first cell.
  FillArea(9, 9, 0, 5, 0x1F, '!');
  EXPECT_EQ(NextWriteCol(), 9);
  EXPECT_EQ(screen.writePos, 8 * 80 + 8);
  EXPECT_FALSE(ScreenHas("!"));
}

TEST_F(ScreenTest, SaveAndRestoreOneColumnRightShiftsRows) {
  for (int r = 1; r <= 25; ++r) {
    for (int c = 1; c <= 80; ++c) {
      // Characters step by 1 along a row and by 7 down a column, and attributes by 1 either way,
      // so content shifted by one cell in either direction shows up.
      FillArea(r, c, 1, 1, static_cast<uint16_t>((r + c) & 0x7F), static_cast<uint8_t>('A' + (r * 7 + c) % 26));
    }
  }
  const std::string row1 = RowBytes(1);
  const std::string row24 = RowBytes(24);
  const std::string row25 = RowBytes(25);
  std::vector<uint8_t> buffer(4000);
  SaveArea(1, 1, 23, 79, buffer);
  // The saved columns 1 to 79 land on 2 to 80. Column 1 is outside the target and keeps its old
  // content, while (5, 2) now has the attribute of (5, 1).
  RestoreArea(1, 2, 23, 79, buffer);
  EXPECT_EQ(RowBytes(1).substr(1), row1.substr(0, 79));
  EXPECT_EQ(RowBytes(1)[0], row1[0]);  // column 1 as it was
  EXPECT_EQ(AttrAt(1, 1), (1 + 1) & 0x7F);
  EXPECT_EQ(AttrAt(5, 2), (5 + 1) & 0x7F);
  EXPECT_EQ(RowBytes(24), row24);
  EXPECT_EQ(RowBytes(25), row25);
}

TEST_F(ScreenTest, SaveLayoutIsRowByRowCharThenAttr) {
  WriteAt(3, 3, 0x12, "ab");
  WriteAt(4, 3, 0x34, "cd");
  std::array<uint8_t, 8> buffer{};
  SaveArea(3, 3, 2, 2, buffer);
  EXPECT_EQ(buffer, (std::array<uint8_t, 8>{'a', 0x12, 'b', 0x12, 'c', 0x34, 'd', 0x34}));
}

TEST_F(ScreenTest, SelectPageBeyondMaxPageChangesNothing) {
  screen.maxPage = 0;
  SelectPage(1);
  EXPECT_EQ(screen.selectedPage, 0);
  WriteAt(1, 1, 0x07, "x");
  EXPECT_EQ(TextAt(1, 1, 1, 0), "x");
  screen.maxPage = 7;
  // A page past the limit is ignored, not clamped: page 0 stays selected instead of page 7.
  SelectPage(8);
  EXPECT_EQ(screen.selectedPage, 0);
  SelectPage(1);
  WriteAt(1, 1, 0x07, "y");
  EXPECT_EQ(TextAt(1, 1, 1, 1), "y");
  EXPECT_EQ(TextAt(1, 1, 1, 0), "x");
}

TEST_F(ScreenTest, DetectionFollowsTheTerminalsColours) {
  struct Case {
    int colours;
    bool noColor;
    uint8_t code, maxPage;
  };
  // Two colours, or noColor even with 256, give display code 1 and a single page.
  for (const Case& c : {Case{256, false, 8, 7}, Case{8, false, 8, 7}, Case{2, false, 1, 0}, Case{256, true, 1, 0}}) {
    sys.caps = {c.colours, c.noColor};
    // Moves the page and write position where the current maxPage allows, so that the resets
    // checked below have something to undo.
    SelectPage(3);
    WriteAt(2, 2, 0x07, "x");
    DetectScreen();
    EXPECT_EQ(screen.displayCode, c.code) << c.colours;
    EXPECT_EQ(screen.maxPage, c.maxPage) << c.colours;
    EXPECT_EQ(screen.selectedPage, 0);
    EXPECT_EQ(screen.writePos, 0);
    EXPECT_EQ(screen.normalCursor, 0x0607);
    EXPECT_EQ(screen.halfCursor, 0x0407);
  }
}

TEST_F(ScreenTest, CursorVisibilityTogglesBit13Only) {
  SetCursorShape(0x0607);
  SetCursorVisible(false);
  EXPECT_EQ(video.cursorShape, 0x2607);
  SetCursorVisible(true);
  EXPECT_EQ(video.cursorShape, 0x0607);
  // Here bits 13 and 14 are both set at first, and both are clear once the cursor is shown.
  SetCursorShape(0x6407);
  SetCursorVisible(true);
  EXPECT_EQ(video.cursorShape, 0x0407);
}

// Nothing the game can pass reaches outside the page's memory.
TEST_F(ScreenTest, EveryAccessIsClippedToThePage) {
  std::array<uint8_t, kPageBytes> before{};
  before = video.pages[1];
  // Only columns 78 to 80 are left, so three characters are stored and writePos stops one past the
  // last cell.
  WriteAt(25, 78, 0x07, "abcdefgh");  // runs past the last cell
  EXPECT_EQ(TextAt(25, 78, 3), "abc");
  EXPECT_EQ(screen.writePos, kPageCells);
  WriteAt(0, -5, 0x07, "zz");
  WriteAt(30, 90, 0x07, "zz");
  FillArea(24, 79, 5, 5, 0x07, '#');
  EXPECT_EQ(TextAt(24, 79, 2), "##");
  SetAreaAttr(-3, -3, 100, 200, 0x11);
  std::vector<uint8_t> small(4);
  SaveArea(1, 1, 25, 80, small);  // buffer shorter than the rectangle
  // Rows 20 to 29 and columns 70 to 89 run off the page, and the buffer holds just two cells.
  RestoreArea(20, 70, 10, 20, small);
  EXPECT_EQ(ReadAttr(0, 0), 0);
  EXPECT_EQ(ReadAttr(26, 1), 0);
  EXPECT_EQ(video.pages[1], before);  // the next page in memory is untouched
}

}  // namespace
}  // namespace dd::test
