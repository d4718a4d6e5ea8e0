/*
 * Keeps the text screen as plain memory: drawing calls change cells of the selected page, and
 * nothing here sends them to a terminal. Text goes through WriteLinear, which treats a page as one
 * run of 2000 cells, while rectangles go through ForEachCell, which skips cells off the page. Both
 * writes and fills leave screen.writePos just past what they drew, and WriteNext continues from
 * there. Changes to page 0 raise video.generation, which tells a presenter to draw again.
 */
#include "platform/screen/screen.h"

#include <algorithm>

#include "platform/platform.h"

namespace dd {

ScreenState screen;
VideoMemory video;

namespace {

bool InPage(int row, int col) { return row >= 1 && row <= kScreenRows && col >= 1 && col <= kScreenCols; }

int CellIndex(int row, int col) { return (row - 1) * kScreenCols + (col - 1); }

// The upper limit is 2000, one past the last cell, so once a page is full WriteNext drops its text
// instead of overwriting the last cell.
uint16_t ClampPos(long index) { return static_cast<uint16_t>(std::clamp<long>(index, 0, kPageCells)); }

uint8_t* Page() { return video.pages[screen.selectedPage].data(); }

// Page 0 is the one on view, so drawing on a hidden page gives a presenter nothing new to show.
void Touched() {
  if (screen.selectedPage == 0) ++video.generation;
}

// Writes text into consecutive cells from a linear index, as display memory
// runs on from the end of one row to the start of the next; cells past
// either end of the page are dropped.
void WriteLinear(long start, uint16_t attr, std::string_view text) {
  uint8_t* page = Page();
  for (size_t i = 0; i < text.size(); ++i) {
    const long idx = start + static_cast<long>(i);
    if (idx < 0 || idx >= kPageCells) continue;
    page[idx * 2] = static_cast<uint8_t>(text[i]);
    if (attr != KeepAttr) page[idx * 2 + 1] = static_cast<uint8_t>(attr);
  }
  // Counts dropped cells too: five characters from index -3 fill cells 0 and 1 and leave the
  // position at 2.
  screen.writePos = ClampPos(start + static_cast<long>(text.size()));
  Touched();
}

// Visits every cell of a rectangle that lies on the page.
template <typename Fn>
void ForEachCell(int row, int col, int height, int width, Fn fn) {
  for (int r = 0; r < height; ++r) {
    for (int c = 0; c < width; ++c) {
      if (InPage(row + r, col + c)) fn(CellIndex(row + r, col + c), r * width + c);
    }
  }
}

// Leaves the position just after the bottom right cell: row 2, column 3, height 2, width 4 ends at
// index 165, giving 166. An empty area gives its own top left cell.
void EndOfArea(int row, int col, int height, int width) {
  if (height <= 0 || width <= 0) {
    screen.writePos = ClampPos(static_cast<long>(row - 1) * kScreenCols + (col - 1));
  } else {
    screen.writePos = ClampPos(static_cast<long>(row + height - 2) * kScreenCols + (col + width - 1));
  }
}

}  // namespace

void ResetVideoMemory() {
  for (auto& page : video.pages) {
    for (int i = 0; i < kPageCells; ++i) {
      page[i * 2] = ' ';
      page[i * 2 + 1] = 0x07;
    }
  }
  video.cursorShape = kTerminalCursor;
  video.cursorRow.fill(1);
  video.cursorCol.fill(1);
  ++video.generation;
}

void DetectScreen() {
  const DisplayCaps caps = CurrentPlatform().QueryDisplay();
  screen.videoMode = 3;
  screen.columns = kScreenCols;
  screen.displayCode = (caps.colours < 8 || caps.noColor) ? 1 : 8;
  // Pages are plain memory here, so a colour screen gets all seven hidden
  // pages; a monochrome one keeps the single-page behaviour of its adapter.
  screen.maxPage = screen.displayCode == 1 ? 0 : kPageCount - 1;
  screen.snowCheck = false;
  screen.startCursor = kTerminalCursor;
  screen.normalCursor = kUnderlineCursor;
  screen.halfCursor = kBlockCursor;
  screen.selectedPage = 0;
  screen.writePos = 0;
}

void WriteAt(int row, int col, uint16_t attr, std::string_view text) {
  WriteLinear(static_cast<long>(row - 1) * kScreenCols + (col - 1), attr, text);
}

void WriteCentered(int row, int leftCol, int rightCol, uint16_t attr, std::string_view text) {
  // Ten characters between columns 1 and 80 give 72, so they start at column 36 with 35 blanks on
  // either side; an odd spare blank falls on the right.
  const long span = static_cast<long>(leftCol) + rightCol + 1 - static_cast<long>(text.size());
  // Floor division keeps the rule for texts wider than the span too.
  const long start = span >= 0 ? span / 2 : -((-span + 1) / 2);
  WriteAt(row, static_cast<int>(start), attr, text);
}

void WriteNext(uint16_t attr, std::string_view text) { WriteLinear(screen.writePos, attr, text); }

int NextWriteCol() { return screen.writePos % kScreenCols + 1; }

void FillArea(int row, int col, int height, int width, uint16_t attr, uint8_t ch) {
  uint8_t* page = Page();
  ForEachCell(row, col, height, width, [&](int idx, int) {
    page[idx * 2] = ch;
    if (attr != KeepAttr) page[idx * 2 + 1] = static_cast<uint8_t>(attr);
  });
  EndOfArea(row, col, height, width);
  Touched();
}

void SetAreaAttr(int row, int col, int height, int width, uint16_t attr) {
  // Returns before EndOfArea, so the write position stays put as well.
  if (attr == KeepAttr) return;
  uint8_t* page = Page();
  ForEachCell(row, col, height, width, [&](int idx, int) { page[idx * 2 + 1] = static_cast<uint8_t>(attr); });
  EndOfArea(row, col, height, width);
  Touched();
}

void SaveArea(int row, int col, int height, int width, std::span<uint8_t> buffer) {
  if (height <= 0 || width <= 0) return;
  const uint8_t* page = Page();
  ForEachCell(row, col, height, width, [&](int idx, int n) {
    // Offsets ignore clipping, so a save and a restore of the same rectangle line up; slots of
    // cells off the page keep what the buffer held.
    if (static_cast<size_t>(n) * 2 + 1 >= buffer.size()) return;
    buffer[n * 2] = page[idx * 2];
    buffer[n * 2 + 1] = page[idx * 2 + 1];
  });
}

void RestoreArea(int row, int col, int height, int width, std::span<const uint8_t> buffer) {
  if (height <= 0 || width <= 0) return;
  uint8_t* page = Page();
  ForEachCell(row, col, height, width, [&](int idx, int n) {
    if (static_cast<size_t>(n) * 2 + 1 >= buffer.size()) return;
    page[idx * 2] = buffer[n * 2];
    page[idx * 2 + 1] = buffer[n * 2 + 1];
  });
  Touched();
}

uint8_t ReadAttr(int row, int col) {
  if (!InPage(row, col)) return 0;
  return Page()[CellIndex(row, col) * 2 + 1];
}

uint8_t ReadChar(int row, int col) {
  if (!InPage(row, col)) return ' ';
  return Page()[CellIndex(row, col) * 2];
}

void SelectPage(uint8_t page) {
  // A page above maxPage is ignored and the earlier selection stays.
  if (page <= screen.maxPage) screen.selectedPage = page;
}

void SetCursorPos(int row, int col) {
  video.cursorRow[screen.selectedPage] = static_cast<uint8_t>(std::clamp(row, 1, kScreenRows));
  video.cursorCol[screen.selectedPage] = static_cast<uint8_t>(std::clamp(col, 1, kScreenCols));
  Touched();
}

void SetCursorShape(uint16_t shape) {
  video.cursorShape = shape;
  // The shape is shared by all pages, so it counts as a change whichever page is selected.
  ++video.generation;
}

void SetCursorVisible(bool visible) {
  // Clears bits 13 and 14 but keeps the scan lines: 0x0607 hides as 0x2607 and comes back as
  // 0x0607.
  uint16_t shape = video.cursorShape & ~0x6000;
  if (!visible) shape |= HiddenCursor;
  SetCursorShape(shape);
}

}  // namespace dd
