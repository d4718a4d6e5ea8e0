// Colour rule, the named attributes, and small layout helpers.
#pragma once

#include <cstdint>
#include <string>

namespace dd {

struct Palette {
  // Colour numbers.
  uint8_t tableColor = 4;
  uint8_t playAreaColor = 7;
  uint8_t helpColor = 5;
  uint8_t topTenColor = 0;
  uint8_t statsColor = 0;
  uint8_t questionColor = 7;
  // Attribute bytes.
  uint8_t tableAttr = 0;
  uint8_t plainAttr = 0;
  uint8_t barKeyAttr = 0;
  uint8_t barLabelAttr = 0;
  uint8_t helpFrameAttr = 0;
  uint8_t helpTextAttr = 0;
  uint8_t topTenFrameAttr = 0;
  uint8_t topTenTextAttr = 0;
  uint8_t topTenHeadAttr = 0;
  uint8_t statsFrameAttr = 0;
  uint8_t statsTextAttr = 0;
  uint8_t questionFrameAttr = 0;
  uint8_t questionTextAttr = 0;
  uint8_t shadowAttr = 0;
  uint8_t choiceOnKeyAttr = 0;
  uint8_t choiceOnAttr = 0;
  uint8_t choiceOffKeyAttr = 0;
  uint8_t choiceOffAttr = 0;
};

extern Palette palette;

// (background, foreground) to an attribute byte; a foreground of 16..31
// blinks. With the monochrome option on, maps onto the few attributes a
// monochrome screen shows well.
uint8_t MakeAttr(uint8_t background, uint8_t foreground);
void InitPalette();
uint8_t CenterCol(uint8_t width);
uint8_t CenterRow(uint8_t height);
std::string FormatNumber(int16_t value, uint8_t width);
char UpCaseIf(bool flag, char ch);
void PlayTone(uint16_t frequency, uint16_t duration);
// The screen border; nothing happens while the monochrome option is on.
void SetBorderColor(uint8_t colour);

}  // namespace dd
