// platform/screen: the text screen memory, code page 437 and the screen transitions.

// The text screen: pages of 25 x 80 cells in memory (character, attribute),
// page 0 on view. Every operation works on the selected page and is clipped
// to it, so no call can reach memory outside the page.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace dd {

constexpr int kScreenRows = 25;
constexpr int kScreenCols = 80;
constexpr int kPageCells = kScreenRows * kScreenCols;
constexpr int kPageBytes = kPageCells * 2;
constexpr int kPageCount = 8;

// Attribute argument meaning "leave the attributes as they are".
constexpr uint16_t KeepAttr = 0xFFFF;

// Cursor shapes: high byte first scan line, low byte last; bit 13 hides.
constexpr uint16_t HiddenCursor = 0x2000;
constexpr uint16_t kUnderlineCursor = 0x0607;
constexpr uint16_t kBlockCursor = 0x0407;
// The terminal's own cursor, as found at start-up.
constexpr uint16_t kTerminalCursor = 0x0E0F;

struct ScreenState {
  uint8_t videoMode = 3;
  uint8_t columns = kScreenCols;
  uint8_t displayCode = 8;
  uint8_t maxPage = 7;
  bool snowCheck = false;
  uint8_t selectedPage = 0;
  uint16_t writePos = 0;
  uint16_t startCursor = kTerminalCursor;
  uint16_t normalCursor = kUnderlineCursor;
  uint16_t halfCursor = kBlockCursor;
};

// What the display hardware holds: page memory and the cursor.
struct VideoMemory {
  std::array<std::array<uint8_t, kPageBytes>, kPageCount> pages{};
  uint16_t cursorShape = kTerminalCursor;
  std::array<uint8_t, kPageCount> cursorRow{};
  std::array<uint8_t, kPageCount> cursorCol{};
  // Bumped on every change of page 0 or the cursor, so a presenter can
  // skip work when nothing moved.
  uint32_t generation = 0;
};

extern ScreenState screen;
extern VideoMemory video;

// Blanks every page (grey on black) and puts the cursor back.
void ResetVideoMemory();

void DetectScreen();

void WriteAt(int row, int col, uint16_t attr, std::string_view text);
void WriteCentered(int row, int leftCol, int rightCol, uint16_t attr, std::string_view text);
void WriteNext(uint16_t attr, std::string_view text);
int NextWriteCol();
void FillArea(int row, int col, int height, int width, uint16_t attr, uint8_t ch);
void SetAreaAttr(int row, int col, int height, int width, uint16_t attr);
void SaveArea(int row, int col, int height, int width, std::span<uint8_t> buffer);
void RestoreArea(int row, int col, int height, int width, std::span<const uint8_t> buffer);
uint8_t ReadAttr(int row, int col);
uint8_t ReadChar(int row, int col);
void SelectPage(uint8_t page);
void SetCursorPos(int row, int col);
void SetCursorShape(uint16_t shape);
void SetCursorVisible(bool visible);

}  // namespace dd
