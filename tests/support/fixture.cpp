/*
 * Gives each test a reset game on its own scripted platform, and reads or fills video memory
 * directly. SetUp clears the globals first, because InitPalette then fills the palette from the
 * settings. The cell helpers share one layout: rows and columns count from 1, and a character byte
 * is followed by its attribute.
 */
#include "support/fixture.h"

#include <cstring>
#include <fstream>
#include <iterator>

#include "game/dice.h"
#include "game/session.h"
#include "game/turn.h"
#include "platform/devices/mouse.h"
#include "platform/screen/screen.h"
#include "records/stats.h"
#include "records/top_ten.h"
#include "screens/title.h"
#include "ui/attributes.h"
#include "ui/command_bar.h"
#include "ui/keys.h"
#include "ui/windows.h"

namespace dd::test {

void ResetGlobals() {
  settings = Settings{};
  roster = Roster{};
  texts = HeldTexts{};
  session = SessionValues{};
  palette = Palette{};
  windowStack.depth = 0;
  screen = ScreenState{};
  mouse = MouseState{};
  LastKey = 0;
  stats = SessionStats{};
  topTen = TopTenTable{};
  topTenChanged = false;
  topTenLedger = TopTenLedger{};
  logoSnapshot.fill(0);
  turn = TurnState{};
  commandBar = CommandBar{};
  commandBar.currentBar = NoBar;
  activeFaces = PipFaces;
  ResetVideoMemory();
}

std::string RowBytes(int row, int page) { return TextAt(row, 1, 80, page); }

std::string TextAt(int row, int col, int length, int page) {
  std::string out;
  // Stops at column 80 instead of running into the next row, so column 78 with length 10 gives
  // three characters.
  for (int c = col; c < col + length && c <= 80; ++c) {
    out.push_back(static_cast<char>(video.pages[page][((row - 1) * 80 + (c - 1)) * 2]));
  }
  return out;
}

uint8_t AttrAt(int row, int col, int page) { return video.pages[page][((row - 1) * 80 + (col - 1)) * 2 + 1]; }

bool ScreenHas(const std::string& text, int page) {
  for (int r = 1; r <= 25; ++r) {
    // Rows are searched one at a time, so text that wraps onto the next row is not found.
    if (RowBytes(r, page).find(text) != std::string::npos) return true;
  }
  return false;
}

void PaintDistinct(int page, int salt) {
  for (int r = 1; r <= kScreenRows; ++r) {
    for (int c = 1; c <= kScreenCols; ++c) {
      const int i = ((r - 1) * kScreenCols + (c - 1)) * 2;
      video.pages[page][i] = static_cast<uint8_t>(33 + (r * 80 + c + salt) % 90);
      video.pages[page][i + 1] = static_cast<uint8_t>((r * 7 + c * 3 + salt) & 0x7F);
    }
  }
}

void GameTest::EnableMouse() {
  // A failed assertion leaves only this method; the test that called it goes on.
  ASSERT_TRUE(MouseDetect());
  mouse.mousePresent = true;
}

void GameTest::SetUp() {
  ResetGlobals();
  SetPlatform(&sys);
  DetectScreen();
  InitPalette();
}

// sys is destroyed with the fixture, so the game must not keep its address.
void GameTest::TearDown() { SetPlatform(nullptr); }

std::vector<int16_t> ReadSamples(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Whole samples only: five bytes give two samples and the last byte is dropped.
  std::vector<int16_t> samples(bytes.size() / sizeof(int16_t));
  std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(int16_t));
  return samples;
}

}  // namespace dd::test
