#include "screens/title.h"

#include <string>

#include "platform/devices/mouse.h"
#include "platform/narration.h"
#include "platform/platform.h"
#include "platform/screen/screen.h"
#include "platform/screen/transitions.h"
#include "screens/title_art.h"
#include "ui/attributes.h"
#include "ui/command_bar.h"
#include "ui/dice_faces.h"
#include "ui/keys.h"
#include "ui/state.h"
#include "ui/windows.h"

namespace dd {

std::array<uint8_t, 7 * 69 * 2> logoSnapshot{};

namespace {

// The presents screen's field of bars lies inside its frame, columns 5..76.
constexpr int kFieldLeft = 5;
constexpr int kFieldRight = 76;
constexpr int kFieldWidth = kFieldRight - kFieldLeft + 1;

// The title screen's three columns of letters: first column, rows.
struct LetterColumn {
  int col;
  int rows;
  uint8_t restColour;  // colour when the animation is not touching it
};
constexpr std::array<LetterColumn, 3> kTitleColumns = {{{58, 17, 12}, {65, 16, 15}, {72, 17, 11}}};

std::string_view Row(const auto& glyphs) { return {reinterpret_cast<const char*>(glyphs.data()), glyphs.size()}; }

// The opening from the centre: 41 passes of 8 ms, 328 ms in all.
constexpr uint16_t kOpeningPassMs = 8;

bool UseHiddenPage() { return screen.maxPage > 0 && !settings.fastMode; }

// The animations run on a budget of changes of the clock's seconds, not of
// elapsed time: the first change may come at once, so the 2 s and 30 s
// limits are really "after one to two" and "after 29 to 30" seconds.
struct SecondsCount {
  int secs = 0;
  uint16_t last = 0;
};

uint16_t ClockSeconds() {
  uint16_t hour = 0, minute = 0, second = 0, hundredths = 0;
  GetClockTime(hour, minute, second, hundredths);
  return second;
}

SecondsCount StartCounting() { return {0, ClockSeconds()}; }

void CountSeconds(SecondsCount& count) {
  const uint16_t now = ClockSeconds();
  if (now == count.last) return;
  ++count.secs;
  count.last = now;
  // The first two seconds cannot be skipped, so only then say how to go on.
  if (count.secs == 2) {
    InstallBar(AnyKeyBar);
    Narrate("Press any key to go on.");
  }
}

// Pauses, polls, and tells whether the screen has run its course. A waiting
// key is only looked at, never read, so that it ends the screen once the
// first two seconds have passed and then lands in LastKey.
bool PassEndsScreen(const SecondsCount& count) {
  DelayMs(10);
  if (!KeyWaiting()) WaitKey(false, KeyList{});
  if (count.secs < 2) return false;
  return KeyWaiting() || count.secs >= 30 || mouse.buttons > 0 || LastKey != 0 || settings.demoMode;
}

void ReadWaitingKey() {
  if (KeyWaiting()) WaitKey(false, KeyList{});
}

void SetRowAttr(int row, int col, int width, uint8_t attr) { SetAreaAttr(row, col, 1, width, attr); }

// New colours enter beside the banner box on row 13, climb and descend the
// box's two sides, then spread across the full width above and below it.
void MoveBars() {
  const int top = settings.monochrome ? 3 : 2;  // in monochrome the frame rows keep their look
  const int bottom = settings.monochrome ? 23 : 24;
  for (int r = top; r <= 12; ++r) {
    const uint8_t attr = ReadAttr(r + 1, kFieldLeft);
    if (r <= 9) {
      SetRowAttr(r, kFieldLeft, kFieldWidth, attr);
    } else {
      SetRowAttr(r, kFieldLeft, 1, attr);
      SetRowAttr(r, kFieldRight, 1, attr);
    }
  }
  for (int r = bottom; r >= 14; --r) {
    const uint8_t attr = ReadAttr(r - 1, kFieldLeft);
    if (r >= 18) {
      SetRowAttr(r, kFieldLeft, kFieldWidth, attr);
    } else {
      SetRowAttr(r, kFieldLeft, 1, attr);
      SetRowAttr(r, kFieldRight, 1, attr);
    }
  }
  // The corners the box's shadow leaves open.
  SetRowAttr(10, 75, 1, ReadAttr(10, 76));
  SetRowAttr(17, 6, 1, ReadAttr(17, 5));
  const uint8_t attr = MakeAttr(static_cast<uint8_t>(RandomBelow(7) + 1), 15);
  SetRowAttr(13, kFieldLeft, 1, attr);
  SetRowAttr(13, kFieldRight, 1, attr);
}

void DrawPresentsBackground() {
  std::string s = " Presents";
  for (int r = 3; r <= 23; ++r) {
    s = s.substr(1) + s.front();
    for (int k = 0; k < 8; ++k) WriteAt(r, 5 + 9 * k, KeepAttr, s);
  }
  DrawBox(2, 4, 23, 74, 5, MakeAttr(0, 15), kNoAttr, kNoAttr, MakeAttr(0, 15), "");
  for (int k = 0; k <= 11; ++k) {
    const uint8_t attr = MakeAttr(static_cast<uint8_t>(RandomBelow(7) + 1), 15);
    SetRowAttr(13 + k, kFieldLeft, kFieldWidth, attr);
    SetRowAttr(13 - k, kFieldLeft, kFieldWidth, attr);
  }
}

void DrawPresentsBanner() {
  DrawBox(10, 6, 7, 69, 5, MakeAttr(2, 11), MakeAttr(2, 15), palette.shadowAttr, MakeAttr(2, 15), "");
  for (int i = 0; i < 4; ++i) {
    WriteAt(kPresentsBannerRow + i, kPresentsBannerCol, MakeAttr(2, 14), Row(PresentsBanner[i]));
  }
  WriteCentered(15, 1, 80, MakeAttr(2, 15), kMakerSubtitle);
  SaveArea(10, 6, 7, 69, logoSnapshot);
}

void RecolourLetter(int letter) {
  const LetterSpan& span = LetterSpans[letter - 1];
  const uint8_t attr = MakeAttr(2, static_cast<uint8_t>(RandomBelow(8) + 8));
  SetAreaAttr(kPresentsBannerRow, span.firstCol, 4, span.width, attr);
}

uint8_t TitleDieColour() { return settings.monochrome ? 14 : static_cast<uint8_t>(RandomBelow(8) + 8); }

// A die on one of the tray's twenty places; the draws are made in a fixed
// order so that a seeded run always shows the same picture.
void DrawTitleDie(uint8_t colour) {
  const int row = 3 + 5 * RandomBelow(4);
  const int col = 5 + 10 * RandomBelow(5);
  const auto face = static_cast<uint8_t>(RandomBelow(6) + 1);
  DrawDie(row, col, face, colour, static_cast<uint8_t>(colour - 8), 0, palette.playAreaColor);
}

void ColourTitleColumn(const LetterColumn& column, uint8_t colour) {
  SetAreaAttr(kTitleBannerRow, column.col, column.rows, 6, MakeAttr(5, colour));
}

void DrawTitlePicture() {
  DrawBox(2, 57, 21, 22, 3, MakeAttr(5, 14), MakeAttr(5, 14), kNoAttr, MakeAttr(5, 14), "");
  DrawSolidShadow(2, 57, 21, 22, 0, palette.tableColor);
  WriteCentered(24, 1, 80, MakeAttr(palette.tableColor, 15), kDedication);
  DrawGameTray(2, 3, "");
  for (int i = 0; i < 60; ++i) DrawTitleDie(TitleDieColour());
  for (int i = 0; i < 17; ++i) WriteAt(kTitleBannerRow + i, kTitleBannerCol, MakeAttr(5, 9), Row(TitleBanner[i]));
  for (const LetterColumn& column : kTitleColumns) ColourTitleColumn(column, column.restColour);
  WriteCentered(19, 57, 79, MakeAttr(5, 15), texts.version);
  WriteCentered(20, 57, 79, MakeAttr(5, 15), texts.notice);
  WriteCentered(21, 57, 79, MakeAttr(5, 15), texts.author);
}

}  // namespace

void ShowPresentsScreen() {
  const uint8_t blank = MakeAttr(palette.tableColor, 0);
  SetBorderColor(palette.tableColor);
  FillArea(1, 1, kScreenRows, kScreenCols, blank, ' ');
  const bool hidden = UseHiddenPage();
  if (hidden) SelectPage(1);
  FillArea(1, 1, kScreenRows, kScreenCols, blank, ' ');
  DrawPresentsBackground();
  DrawPresentsBanner();
  if (hidden) SlideLeft(1, 0, 2, 4, 23, 74, 2, 5);
  Narrate(std::string(kMakerSubtitle) + " present:");

  int n = 0;
  SecondsCount count = StartCounting();
  for (;;) {
    ++n;
    const int letter = RandomBelow(9) + 1;
    CountSeconds(count);
    if (n % 3 == 0) RecolourLetter(letter);
    if (n % 10 == 0) MoveBars();
    if (PassEndsScreen(count)) break;
  }
  ReadWaitingKey();
  InstallBar(EmptyBar);
}

void ShowTitleScreen() {
  SetBorderColor(palette.tableColor);
  const bool hidden = UseHiddenPage();
  if (hidden) SelectPage(1);
  FillArea(1, 1, kScreenRows, kScreenCols, MakeAttr(palette.tableColor, 0), ' ');
  DrawTitlePicture();
  // On the PC the copies themselves were slow enough to watch; here a pause
  // after each of the 41 passes gives the same third of a second.
  if (hidden) OpenFromCentre(1, 0, 1, 1, kScreenRows, kScreenCols, 0, kOpeningPassMs);
  Narrate(texts.title + " " + texts.version + ", a dice game. " + texts.notice + ", by " + texts.author + ". " +
          std::string(kDedication));

  // Each column of letters flickers at its own pace; all change at once first.
  constexpr std::array<int, 3> kColumnPace = {15, 25, 35};
  int n = 0;
  SecondsCount count = StartCounting();
  for (;;) {
    for (size_t k = 0; k < kTitleColumns.size(); ++k) {
      if (n % kColumnPace[k] == 0) ColourTitleColumn(kTitleColumns[k], static_cast<uint8_t>(RandomBelow(8) + 8));
    }
    const uint8_t colour = TitleDieColour();
    if (n % 3 == 0) DrawTitleDie(colour);
    ++n;
    CountSeconds(count);
    if (PassEndsScreen(count)) break;
  }
  ReadWaitingKey();
  for (const LetterColumn& column : kTitleColumns) ColourTitleColumn(column, column.restColour);
}

}  // namespace dd
