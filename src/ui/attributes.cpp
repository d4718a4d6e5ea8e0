/*
 * Turns colour pairs into screen attribute bytes, fills the shared palette with them, and adds
 * small helpers for layout, text, tones and the border. InitPalette reads settings.monochrome and
 * passes its pairs through MakeAttr, so it has to run before anything draws with the palette, and
 * again after that setting changes.
 */
#include "ui/attributes.h"

#include "platform/platform.h"
#include "ui/state.h"

namespace dd {

Palette palette;

uint8_t MakeAttr(uint8_t background, uint8_t foreground) {
  unsigned bg = background;
  unsigned fg = foreground;
  // Foreground 28 on background 1 becomes 12 on 9, which packs to 156: a blinking 12 on 1.
  if (!settings.monochrome && fg > 15) {
    fg -= 16;
    bg += 8;  // lands on the blink bit once shifted into place
  }
  if (settings.monochrome) {
    // Backgrounds 3 and 7 become inverse video, so (7, 14) gives 112; other backgrounds turn
    // black, so (4, 15) gives 15.
    if (bg == 3 || bg == 7) {
      bg = 7;
      if (fg <= 15) {
        fg = 0;
      } else if (fg <= 32) {
        fg = 128;
      }
    } else {
      bg = 0;
      if (fg <= 7) {
        fg = 7;
      } else if (fg <= 15) {
        fg = 15;
      } else if (fg <= 23) {
        fg = 135;
      } else if (fg <= 32) {
        fg = 143;
      }
    }
  }
  return static_cast<uint8_t>(fg + bg * 16);
}

void InitPalette() {
  CurrentPlatform().SetMonochrome(settings.monochrome);
  Palette& p = palette;
  p.tableColor = 4;
  p.questionColor = 7;
  p.helpColor = 5;
  p.topTenColor = 0;
  p.statsColor = 0;

  p.tableAttr = MakeAttr(p.tableColor, 15);
  p.plainAttr = MakeAttr(0, 15);
  p.topTenFrameAttr = MakeAttr(p.topTenColor, 15);
  p.topTenTextAttr = MakeAttr(p.topTenColor, 7);
  p.topTenHeadAttr = MakeAttr(p.topTenColor, 14);
  p.choiceOnKeyAttr = MakeAttr(0, 15);
  p.choiceOnAttr = MakeAttr(0, 14);
  p.choiceOffKeyAttr = MakeAttr(p.questionColor, 15);
  p.choiceOffAttr = MakeAttr(p.questionColor, 14);
  p.questionFrameAttr = MakeAttr(p.questionColor, 14);
  p.questionTextAttr = MakeAttr(p.questionColor, 0);
  p.helpFrameAttr = MakeAttr(p.helpColor, 14);
  p.helpTextAttr = MakeAttr(p.helpColor, 15);
  p.statsFrameAttr = MakeAttr(p.statsColor, 15);
  p.statsTextAttr = MakeAttr(p.statsColor, 7);

  // Both branches overwrite roster.colors, so a colour picked for a player is lost on each call.
  if (settings.monochrome) {
    p.playAreaColor = 0;
    p.shadowAttr = MakeAttr(0, 7);
    for (int i = 1; i <= kMaxPlayers; ++i) roster.colors[i] = 14;
    p.barKeyAttr = p.barLabelAttr = MakeAttr(7, 0);
  } else {
    p.playAreaColor = 7;
    p.shadowAttr = MakeAttr(0, 8);
    // Entry 0 is filler, because players count from 1.
    constexpr uint8_t kDefaults[kMaxPlayers + 1] = {0, 9, 13, 11, 14, 12, 10, 8};
    for (int i = 1; i <= kMaxPlayers; ++i) roster.colors[i] = kDefaults[i];
    p.barLabelAttr = MakeAttr(1, 7);
    p.barKeyAttr = MakeAttr(1, 12);
  }
}

// Columns count from 1: width 15 gives 33, and an odd spare column falls on the right.
uint8_t CenterCol(uint8_t width) { return static_cast<uint8_t>((80 - width) / 2 + 1); }

uint8_t CenterRow(uint8_t height) { return static_cast<uint8_t>((25 - height) / 2 + 1); }

std::string FormatNumber(int16_t value, uint8_t width) {
  std::string text = std::to_string(value);
  // The text holds at most six characters, so wider requests stop there.
  const size_t target = width < 6 ? width : 6;
  // Pads on the left and never cuts: 1234 at width 2 keeps its four digits.
  if (text.size() < target) text.insert(0, target - text.size(), ' ');
  return text;
}

char UpCaseIf(bool flag, char ch) {
  if (flag && ch >= 'a' && ch <= 'z') return static_cast<char>(ch - 'a' + 'A');
  return ch;
}

void PlayTone(uint16_t frequency, uint16_t duration) {
  // With sound off the delay is skipped too, so the call returns at once.
  if (!settings.soundOn) return;
  ToneOn(frequency);
  DelayMs(duration);
  ToneOff();
}

void SetBorderColor(uint8_t colour) {
  if (settings.monochrome) return;
  CurrentPlatform().SetBorder(colour);
}

}  // namespace dd
