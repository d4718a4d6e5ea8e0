/*
 * Runs the page-to-page transitions on a virtual clock and checks both the final picture and the
 * pictures in between. The fixture paints page 0 and page 1 differently and keeps copies of both
 * as references. A test schedules signals at the moments it expects pauses, then calls the
 * transition; when a pause reaches such a moment, the handler stores the time and a copy of page 0
 * in the shared recorder. The signals must therefore be scheduled before the call. The snapshots
 * are compared with positions worked out from the reference pages, and the final clock value
 * proves the number of pauses.
 */
#include "platform/screen/transitions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/screen/screen.h"
#include "support/fixture.h"

namespace dd::test {
namespace {

using Page = std::array<uint8_t, kPageBytes>;

// Every DelayMs of a transition advances the virtual clock; a signal due at
// that moment lets the test look at page 0 between two steps.
struct StepRecorder {
  ScriptedPlatform* sys = nullptr;
  std::vector<uint64_t> times;
  std::vector<Page> pages;
};
// The handler receives nothing but a signal number, so this pointer is its way to the running
// test's recorder. SetUp points it at the fixture's member and TearDown clears it before that
// member is destroyed.
StepRecorder* recorder = nullptr;

void RecordStep(int) {
  recorder->times.push_back(recorder->sys->now);
  // The whole page is copied, so later steps of the same transition cannot alter a snapshot
  // already taken.
  recorder->pages.push_back(video.pages[0]);
}

struct Cell {
  uint8_t ch, attr;
  // Compares character and attribute together; a cell with the right letter in the wrong colour
  // counts as wrong.
  bool operator==(const Cell&) const = default;
};

Cell CellOf(const Page& page, int row, int col) {
  // Rows and columns start at 1, and a cell takes two bytes, character before attribute. With 80
  // columns, row 2, column 3 gives (80 + 2) * 2 = 164.
  const int i = ((row - 1) * kScreenCols + (col - 1)) * 2;
  return {page[i], page[i + 1]};
}

class TransitionsTest : public GameTest {
 protected:
  void SetUp() override {
    GameTest::SetUp();
    rec.sys = &sys;
    // Set before the handler is installed, because RecordStep dereferences the pointer without a
    // check.
    recorder = &rec;
    sys.SetQuitHandler(&RecordStep);
    // Page 0 and page 1 differ in every cell, and every column of a row
    // differs from the others, so a misplaced copy always shows.
    PaintDistinct(0, 0);
    PaintDistinct(1, 128);
    // Taken after painting. Later expectations compare with these copies, since the transition
    // overwrites page 0 itself.
    oldPage = video.pages[0];
    newPage = video.pages[1];
  }
  void TearDown() override {
    recorder = nullptr;
    GameTest::TearDown();
  }

  // Signals at every multiple of delayMs up to count steps.
  void RecordEvery(uint16_t delayMs, int count) {
    // The times are absolute, not relative to the call, so they meet the pauses only while the
    // clock still stands at 0. A delay of 20 and a count of 3 gives signals at 20, 40 and 60 ms.
    for (int k = 1; k <= count; ++k) sys.At(static_cast<uint64_t>(delayMs) * k).Signal(1);
  }

  StepRecorder rec;
  Page oldPage{};
  Page newPage{};
};

// --- Slides -------------------------------------------------------------

using SlideFn = void (*)(uint8_t, uint8_t, int, int, int, int, int, uint16_t);

// One slide with its expected number of pauses. That number is the width divided by the step,
// rounded up: width 7 with step 3 needs 3 steps, width 5 with step 9 needs 1.
struct SlideCase {
  const char* name;
  SlideFn fn;
  bool fromLeft;  // SlideRight: the new picture enters at the left edge
  int row, col, height, width, step;
  uint16_t delayMs;
  int steps;
};

void PrintTo(const SlideCase& t, std::ostream* os) { *os << t.name; }

// Page 0 after `moved` columns of the new picture have entered.
Cell ExpectedAfter(const SlideCase& t, const Page& oldPage, const Page& newPage, int moved, int row, int col) {
  // Last column inside the rectangle: column 4 with width 20 ends at 23, not 24.
  const int last = t.col + t.width - 1;
  const bool inside = row >= t.row && row < t.row + t.height && col >= t.col && col <= last;
  if (!inside) return CellOf(oldPage, row, col);
  if (t.fromLeft) {
    // The new picture enters with its right end first. For columns 4 to 23 and moved = 5, columns
    // 4 to 8 show new columns 19 to 23, and column 9 shows old column 4.
    if (col < t.col + moved) return CellOf(newPage, row, last - moved + 1 + (col - t.col));
    return CellOf(oldPage, row, col - moved);
  }
  // Mirror image of the case above: the left end of the new picture enters at the right. With
  // moved = 5, columns 19 to 23 show new columns 4 to 8, and column 4 shows old column 9.
  if (col > last - moved) return CellOf(newPage, row, t.col + (col - (last - moved + 1)));
  return CellOf(oldPage, row, col + moved);
}

class SlideTest : public TransitionsTest, public ::testing::WithParamInterface<SlideCase> {};

TEST_P(SlideTest, PushesTheNewPictureInStepByStepAndEndsAsAnExactCopy) {
  const SlideCase& t = GetParam();
  RecordEvery(t.delayMs, t.steps + 1);  // one more than needed: it must not fire
  // Starts with the source page selected, so the check at the end proves that the slide itself
  // selected page 0.
  SelectPage(1);
  t.fn(1, 0, t.row, t.col, t.height, t.width, t.step, t.delayMs);

  // One pause per step and none before or after. A missing pause, or one of another length, would
  // also shift the snapshots away from the steps they stand for.
  EXPECT_EQ(sys.now, static_cast<uint64_t>(t.steps) * t.delayMs);
  ASSERT_EQ(rec.pages.size(), static_cast<size_t>(t.steps));
  for (int k = 1; k <= t.steps; ++k) {
    // The last step may be narrower than the others. Width 7 with step 3 gives 3, 6 and then 7
    // columns, not 9.
    const int moved = std::min(k * t.step, t.width);
    const Page& seen = rec.pages[k - 1];
    // Mismatches are added up so that a bad step reports one number instead of a message per cell.
    int wrong = 0;
    for (int r = 1; r <= kScreenRows; ++r) {
      for (int c = 1; c <= kScreenCols; ++c) {
        if (!(CellOf(seen, r, c) == ExpectedAfter(t, oldPage, newPage, moved, r, c))) ++wrong;
      }
    }
    EXPECT_EQ(wrong, 0) << "after step " << k;
  }

  // Finally the rectangle is page 1's and nothing else moved.
  for (int r = 1; r <= kScreenRows; ++r) {
    for (int c = 1; c <= kScreenCols; ++c) {
      const bool inside = r >= t.row && r < t.row + t.height && c >= t.col && c < t.col + t.width;
      const Cell want = inside ? CellOf(newPage, r, c) : CellOf(oldPage, r, c);
      ASSERT_EQ(CellOf(video.pages[0], r, c), want) << r << "," << c;
    }
  }
  EXPECT_EQ(video.pages[1], newPage);
  EXPECT_EQ(screen.selectedPage, 0);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Slides, SlideTest,
    ::testing::Values(
        // The scorecard's card: 20 one-column steps.
        SlideCase{"CardRight", &SlideRight, true, 12, 4, 11, 20, 1, 10, 20},
        SlideCase{"CardLeft", &SlideLeft, false, 12, 4, 11, 20, 1, 10, 20},
        // The presents screen's reveal: 37 two-column steps.
        SlideCase{"PresentsLeft", &SlideLeft, false, 2, 4, 23, 74, 2, 5, 37},
        SlideCase{"PresentsRight", &SlideRight, true, 2, 4, 23, 74, 2, 5, 37},
        // A width that is not a whole number of steps ends with a narrow strip.
        SlideCase{"UnevenRight", &SlideRight, true, 5, 10, 4, 7, 3, 2, 3},
        SlideCase{"UnevenLeft", &SlideLeft, false, 5, 10, 4, 7, 3, 2, 3},
        // Strips of 40 x 25 cells are more than the strip buffer holds.
        SlideCase{"WholeScreenWideStripsRight", &SlideRight, true, 1, 1, 25, 80, 40, 1, 2},
        SlideCase{"WholeScreenWideStripsLeft", &SlideLeft, false, 1, 1, 25, 80, 40, 1, 2},
        SlideCase{"WholeScreenNarrowStripsLeft", &SlideLeft, false, 1, 1, 25, 80, 1, 1, 80},
        // A step wider than the rectangle moves it all at once.
        SlideCase{"StepWiderThanWidth", &SlideLeft, false, 3, 3, 3, 5, 9, 1, 1}),
    [](const auto& info) { return std::string(info.param.name); });

// Uses literal columns rather than ExpectedAfter, so a mistake in that helper cannot hide a wrong
// direction here. The rectangle covers rows 12 to 22 and columns 4 to 23.
TEST_F(TransitionsTest, SlideRightFirstShowsTheRightmostColumnAtTheLeftEdge) {
  RecordEvery(10, 1);
  SlideRight(1, 0, 12, 4, 11, 20, 1, 10);
  ASSERT_FALSE(rec.pages.empty());
  // clang-format on
  for (int r = 12; r <= 22; ++r) {
    EXPECT_EQ(CellOf(rec.pages[0], r, 4), CellOf(newPage, r, 23)) << r;
    EXPECT_EQ(CellOf(rec.pages[0], r, 23), CellOf(oldPage, r, 22)) << r;  // the old right edge is pushed out
  }
}

TEST_F(TransitionsTest, SlideLeftFirstShowsTheLeftmostColumnAtTheRightEdge) {
  // A single signal at 10 ms catches the picture after the first step; the remaining steps run
  // without being recorded.
  RecordEvery(10, 1);
  SlideLeft(1, 0, 12, 4, 11, 20, 1, 10);
  ASSERT_FALSE(rec.pages.empty());
  for (int r = 12; r <= 22; ++r) {
    EXPECT_EQ(CellOf(rec.pages[0], r, 23), CellOf(newPage, r, 4)) << r;
    EXPECT_EQ(CellOf(rec.pages[0], r, 4), CellOf(oldPage, r, 5)) << r;
  }
}

TEST_F(TransitionsTest, SlidesOverTheEdgeOfThePageMoveOnlyWhatIsOnIt) {
  for (SlideFn fn : {&SlideLeft, &SlideRight}) {
    // The first slide has changed page 0. Painting with the seed used in SetUp restores it to
    // oldPage, so the second function starts from the same picture.
    PaintDistinct(0, 0);
    // The rectangle would reach row 29 and column 89. What lies on the page is rows 20 to 25 and
    // columns 70 to 80, and a write past column 80 would show up at the start of the next row.
    fn(1, 0, 20, 70, 10, 20, 1, 1);
    for (int r = 1; r <= kScreenRows; ++r) {
      for (int c = 1; c <= kScreenCols; ++c) {
        const bool inside = r >= 20 && c >= 70;
        ASSERT_EQ(CellOf(video.pages[0], r, c), inside ? CellOf(newPage, r, c) : CellOf(oldPage, r, c))
            << r << "," << c;
      }
    }
  }
}

TEST_F(TransitionsTest, EmptyRectanglesAndZeroStepsDoNothing) {
  struct Call {
    int height, width, step;
  };
  for (const Call& call : {Call{0, 10, 1}, Call{5, 0, 1}, Call{5, -3, 1}, Call{5, 10, 0}, Call{5, 10, -2}}) {
    for (SlideFn fn : {&SlideLeft, &SlideRight}) {
      // Selected again before each call: even a slide with nothing to copy has to leave the
      // destination page selected.
      SelectPage(1);
      fn(1, 0, 3, 3, call.height, call.width, call.step, 10);
      EXPECT_EQ(video.pages[0], oldPage);
      EXPECT_EQ(screen.selectedPage, 0);
    }
  }
  // The clock is checked once after the ten calls, so a pause in any one of them fails here.
  EXPECT_EQ(sys.now, 0u);
}

// --- Cells, lines and the opening ---------------------------------------

TEST_F(TransitionsTest, CopyLineWithEqualEndsCopiesOneCell) {
  // The longer axis has length 0, yet one cell is copied and one 4 ms pause follows.
  CopyLine(1, 0, 7, 33, 7, 33, 4);
  EXPECT_EQ(sys.now, 4u);
  for (int r = 1; r <= kScreenRows; ++r) {
    for (int c = 1; c <= kScreenCols; ++c) {
      const bool target = r == 7 && c == 33;
      ASSERT_EQ(CellOf(video.pages[0], r, c), target ? CellOf(newPage, r, c) : CellOf(oldPage, r, c));
    }
  }
}

// Both ends belong to the line and are copied.
struct LineCase {
  int row1, col1, row2, col2;
};

void PrintTo(const LineCase& t, std::ostream* os) {
  *os << "(" << t.row1 << "," << t.col1 << ")-(" << t.row2 << "," << t.col2 << ")";
}

class CopyLineTest : public TransitionsTest, public ::testing::WithParamInterface<LineCase> {};

TEST_P(CopyLineTest, WalksCellByCellFromStartToEnd) {
  const LineCase& t = GetParam();
  // The longer axis sets the number of copies, plus one because both ends count. From (3,5) to
  // (10,30) that is max(7, 25) + 1 = 26.
  const int cells = std::max(std::abs(t.row2 - t.row1), std::abs(t.col2 - t.col1)) + 1;
  RecordEvery(1, cells);
  CopyLine(1, 0, t.row1, t.col1, t.row2, t.col2, 1);
  EXPECT_EQ(sys.now, static_cast<uint64_t>(cells));
  ASSERT_EQ(rec.pages.size(), static_cast<size_t>(cells));

  // Each pause follows exactly one newly copied cell.
  std::vector<std::pair<int, int>> order;
  // Each snapshot is compared with the one before it, starting from the untouched page, so the
  // difference is what was copied between two pauses.
  Page before = oldPage;
  for (const Page& seen : rec.pages) {
    std::vector<std::pair<int, int>> changed;
    for (int r = 1; r <= kScreenRows; ++r) {
      for (int c = 1; c <= kScreenCols; ++c) {
        if (!(CellOf(seen, r, c) == CellOf(before, r, c))) changed.emplace_back(r, c);
      }
    }
    // A count of 1 is reliable because the two pages differ in every cell: no copy can go
    // unnoticed. It also guards the indexing of changed below.
    ASSERT_EQ(changed.size(), 1u);
    EXPECT_EQ(CellOf(seen, changed[0].first, changed[0].second), CellOf(newPage, changed[0].first, changed[0].second));
    order.push_back(changed[0]);
    before = seen;
  }
  EXPECT_EQ(order.front(), std::make_pair(t.row1, t.col1));
  EXPECT_EQ(order.back(), std::make_pair(t.row2, t.col2));
  // On an exact diagonal such as (5,5) to (12,12) both axes advance with each copy, so the choice
  // made for a tie does not affect the result.
  const bool colsMajor = std::abs(t.col2 - t.col1) >= std::abs(t.row2 - t.row1);
  for (size_t i = 1; i < order.size(); ++i) {
    const int dr = order[i].first - order[i - 1].first;
    const int dc = order[i].second - order[i - 1].second;
    EXPECT_LE(std::abs(dr), 1);
    EXPECT_LE(std::abs(dc), 1);
    EXPECT_EQ(std::abs(colsMajor ? dc : dr), 1) << "the longer axis advances on every copy";
  }
}

INSTANTIATE_TEST_SUITE_P(Lines, CopyLineTest,
                         ::testing::Values(LineCase{3, 5, 10, 30}, LineCase{10, 30, 3, 5}, LineCase{1, 7, 25, 7},
                                           LineCase{4, 60, 4, 20}, LineCase{2, 2, 20, 9}, LineCase{5, 5, 12, 12},
                                           LineCase{24, 79, 23, 1}));

TEST_F(TransitionsTest, OpenFromCentreCopiesColumnsOutwardFromTheMiddle) {
  // One millisecond per cell: the time a cell first shows page 1 tells its
  // place in the order of copies.
  constexpr int kCopies = 80 * 25 + 25;  // the middle column goes twice
  RecordEvery(1, kCopies + 1);
  SelectPage(1);
  OpenFromCentre(1, 0, 1, 1, 25, 80, 1);
  EXPECT_EQ(sys.now, static_cast<uint64_t>(kCopies));
  EXPECT_EQ(video.pages[0], newPage);
  EXPECT_EQ(screen.selectedPage, 0);

  // Indexed directly by row and column, so index 0 stays unused. A value of 0 means not seen yet,
  // which is unambiguous because the first snapshot is taken at 1 ms.
  std::array<std::array<uint64_t, 81>, 26> firstSeen{};
  for (size_t i = 0; i < rec.pages.size(); ++i) {
    for (int r = 1; r <= 25; ++r) {
      for (int c = 1; c <= 80; ++c) {
        if (firstSeen[r][c] == 0 && CellOf(rec.pages[i], r, c) == CellOf(newPage, r, c)) firstSeen[r][c] = rec.times[i];
      }
    }
  }
  // Pass 0 copies column 41 twice; pass k then copies 41 - k and 41 + k,
  // top to bottom, 25 cells each. Column 80 comes with column 2 in pass 39,
  // and column 1 alone ends pass 40.
  for (int r = 1; r <= 25; ++r) {
    // The second copy of column 41 fills 26 to 50 ms without a visible change, which is why the
    // next column starts at 51.
    EXPECT_EQ(firstSeen[r][41], static_cast<uint64_t>(r));
    for (int k = 1; k <= 40; ++k) {
      EXPECT_EQ(firstSeen[r][41 - k], static_cast<uint64_t>(50 * k + r)) << "column " << 41 - k;
      // Pass 40 has no right-hand partner, since 41 + 40 = 81 lies outside the rectangle. In pass
      // 1, column 40 takes 51 to 75 ms and column 42 takes 76 to 100.
      if (k <= 39) { EXPECT_EQ(firstSeen[r][41 + k], static_cast<uint64_t>(50 * k + 25 + r)) << "column " << 41 + k; }
    }
  }
  // The bottom cell of column 80 comes at 50 * 39 + 50 = 2000 ms and that of column 1 at 2025, the
  // very last copy.
  EXPECT_EQ(firstSeen[25][80] + 25, firstSeen[25][1]);
  EXPECT_EQ(firstSeen[1][2], firstSeen[1][80] - 25);
}

TEST_F(TransitionsTest, OpenFromCentreWithAPausePerPassShowsEachPairOfColumns) {
  // The title screen's opening: no pause per cell, 8 ms after each pass.
  RecordEvery(8, 42);
  OpenFromCentre(1, 0, 1, 1, 25, 80, 0, 8);
  // Passes 0 to 40 make 41 pauses, 328 ms together; the cells themselves take no time.
  EXPECT_EQ(sys.now, 41u * 8u);
  ASSERT_EQ(rec.pages.size(), 41u);
  for (int k = 1; k <= 41; ++k) {
    // After pass k, columns 41 - (k - 1) .. 41 + (k - 1) are new.
    const Page& seen = rec.pages[k - 1];
    int wrong = 0;
    for (int r = 1; r <= kScreenRows; ++r) {
      for (int c = 1; c <= kScreenCols; ++c) {
        // For k = 41 the range is 1 to 81, but the loop stops at column 80, so the whole page
        // counts as opened.
        const bool opened = c >= 41 - (k - 1) && c <= 41 + (k - 1);
        if (!(CellOf(seen, r, c) == (opened ? CellOf(newPage, r, c) : CellOf(oldPage, r, c)))) ++wrong;
      }
    }
    EXPECT_EQ(wrong, 0) << "after pass " << k;
  }
  EXPECT_EQ(video.pages[0], newPage);
}

// The middle column is col + width / 2 in integer division: width 5 from 10 starts at 12, width 6
// from 30 at 33. An even width has one more column on the left, so it ends there.
struct OpeningCase {
  int col, width;
  std::vector<int> columns;  // in the order their first copy begins
};

void PrintTo(const OpeningCase& t, std::ostream* os) { *os << "width " << t.width << " from column " << t.col; }

class OpeningTest : public TransitionsTest, public ::testing::WithParamInterface<OpeningCase> {};

TEST_P(OpeningTest, StartsAtTheMiddleColumnAndAlternatesOutward) {
  const OpeningCase& t = GetParam();
  constexpr int kRow = 5;
  constexpr int kHeight = 3;
  const int copies = (t.width + 1) * kHeight;  // the middle column twice
  RecordEvery(1, copies + 1);
  OpenFromCentre(1, 0, kRow, t.col, kHeight, t.width, 1);
  EXPECT_EQ(sys.now, static_cast<uint64_t>(copies));

  std::vector<int> order;
  for (const Page& seen : rec.pages) {
    for (int c = t.col; c < t.col + t.width; ++c) {
      // A column is copied from top to bottom, so its top cell marks the moment the column begins.
      const bool topCopied = CellOf(seen, kRow, c) == CellOf(newPage, kRow, c);
      // A copied column still matches in later snapshots; the search keeps it from being listed
      // again.
      if (topCopied && std::find(order.begin(), order.end(), c) == order.end()) order.push_back(c);
    }
  }
  EXPECT_EQ(order, t.columns);
  for (int r = 1; r <= kScreenRows; ++r) {
    for (int c = 1; c <= kScreenCols; ++c) {
      const bool inside = r >= kRow && r < kRow + kHeight && c >= t.col && c < t.col + t.width;
      ASSERT_EQ(CellOf(video.pages[0], r, c), inside ? CellOf(newPage, r, c) : CellOf(oldPage, r, c));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Widths, OpeningTest,
                         ::testing::Values(OpeningCase{10, 5, {12, 11, 13, 10, 14}},
                                           OpeningCase{30, 6, {33, 32, 34, 31, 35, 30}}, OpeningCase{70, 1, {70}},
                                           OpeningCase{60, 2, {61, 60}}));

// The 5 ms cell pause would move the clock if even one cell were copied.
TEST_F(TransitionsTest, OpenFromCentreOfAnEmptyRectangleDoesNothing) {
  OpenFromCentre(1, 0, 1, 1, 0, 80, 5);
  OpenFromCentre(1, 0, 1, 1, 25, 0, 5);
  EXPECT_EQ(video.pages[0], oldPage);
  EXPECT_EQ(sys.now, 0u);
}

TEST_F(TransitionsTest, EveryTransitionLeavesTheDestinationSelectedAndTheSourceUnchanged) {
  const std::vector<std::pair<const char*, std::function<void()>>> calls = {
      {"SlideRight", [] { SlideRight(2, 3, 5, 5, 4, 10, 2, 0); }},
      {"SlideLeft", [] { SlideLeft(2, 3, 5, 5, 4, 10, 2, 0); }},
      {"OpenFromCentre", [] { OpenFromCentre(2, 3, 5, 5, 4, 10, 0); }},
      {"CopyLine", [] { CopyLine(2, 3, 5, 5, 9, 14, 0); }},
      {"CopyCell", [] { CopyCell(2, 3, 5, 5, 0); }},
  };
  for (const auto& [name, call] : calls) {
    // The previous call left part of page 2 on page 3. Repainting gives each function a
    // destination that still differs from the source, without which the inequality check could not
    // prove a copy.
    PaintDistinct(2, 7);
    PaintDistinct(3, 99);
    const Page source = video.pages[2];
    const Page target = video.pages[3];
    SelectPage(2);
    call();
    EXPECT_EQ(screen.selectedPage, 3) << name;
    EXPECT_EQ(video.pages[2], source) << name;
    EXPECT_NE(video.pages[3], target) << name;
    // Cell (5,5) is the corner of the rectangles and the start of the line, so it is a target
    // common to all five calls.
    EXPECT_EQ(CellOf(video.pages[3], 5, 5), CellOf(source, 5, 5)) << name;
  }
}

}  // namespace
}  // namespace dd::test
