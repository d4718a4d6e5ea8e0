/*
 * Checks the attribute, palette, centring, number, letter and tone helpers against fixed expected
 * values. The display mode is the global settings.monochrome: MakeAttr follows it at each call,
 * while palette fields keep what the last InitPalette stored. A test that changes mode and then
 * reads the palette must therefore go through UsePalette. The fixture resets the globals before
 * each test, so no mode carries over.
 */
#include "ui/attributes.h"

#include <gtest/gtest.h>

#include "game/session.h"
#include "support/fixture.h"

namespace dd::test {
namespace {

class AttributesTest : public GameTest {
 protected:
  void UsePalette(bool mono) {
    settings.monochrome = mono;
    InitPalette();
  }
};

struct AttrCase {
  uint8_t bg, fg, colour, mono;
};

TEST_F(AttributesTest, MakeAttrInBothModes) {
  // In colour the background is the high digit, so 1 and 12 give 0x1C; a foreground from 16 up
  // loses 16 and gains the blink bit 0x80, so 0 and 20 give 0x84. In monochrome backgrounds 3 and
  // 7 turn into 0x70, and the others here into black with foreground 7 or, for a bright one, 15.
  const AttrCase cases[] = {
      {4, 15, 0x4F, 0x0F}, {7, 0, 0x70, 0x70},  {0, 8, 0x08, 0x0F},  {3, 5, 0x35, 0x70},
      {0, 20, 0x84, 0x87}, {0, 30, 0x8E, 0x8F}, {7, 20, 0xF4, 0xF0}, {0, 7, 0x07, 0x07},
      {1, 12, 0x1C, 0x0F}, {3, 31, 0xBF, 0xF0}, {5, 14, 0x5E, 0x0F}, {6, 2, 0x62, 0x07},
  };
  for (const AttrCase& c : cases) {
    settings.monochrome = false;
    EXPECT_EQ(MakeAttr(c.bg, c.fg), c.colour) << int(c.bg) << "," << int(c.fg);
    settings.monochrome = true;
    EXPECT_EQ(MakeAttr(c.bg, c.fg), c.mono) << int(c.bg) << "," << int(c.fg);
  }
}

TEST_F(AttributesTest, MonochromeBlinkRangeIncludes32) {
  settings.monochrome = true;
  // 32 still counts as blinking and bright. Taking 16 off shows the split further down: 23 leaves
  // 7, which is normal, and 24 leaves 8, which is bright.
  EXPECT_EQ(MakeAttr(0, 32), 0x8F);
  EXPECT_EQ(MakeAttr(3, 32), 0xF0);
  EXPECT_EQ(MakeAttr(7, 32), 0xF0);
  EXPECT_EQ(MakeAttr(0, 23), 0x87);
  EXPECT_EQ(MakeAttr(0, 24), 0x8F);
  // Beyond 32 the foreground is left alone (and only the low byte kept).
  EXPECT_EQ(MakeAttr(0, 33), 33);
  // Background 7 still adds its 0x70 here: 40 + 112 is 152, or 0x98.
  EXPECT_EQ(MakeAttr(7, 40), static_cast<uint8_t>(40 + 0x70));
}

struct NamedAttr {
  const char* name;
  // A pointer to member, so one row can check the same field after each of the two palette
  // set-ups.
  uint8_t Palette::*field;
  uint8_t colour, mono;
};

TEST_F(AttributesTest, PaletteTableInBothModes) {
  const NamedAttr table[] = {
      {"tableAttr", &Palette::tableAttr, 0x4F, 0x0F},
      {"plainAttr", &Palette::plainAttr, 0x0F, 0x0F},
      {"barKeyAttr", &Palette::barKeyAttr, 0x1C, 0x70},
      {"barLabelAttr", &Palette::barLabelAttr, 0x17, 0x70},
      {"helpFrameAttr", &Palette::helpFrameAttr, 0x5E, 0x0F},
      {"helpTextAttr", &Palette::helpTextAttr, 0x5F, 0x0F},
      {"topTenFrameAttr", &Palette::topTenFrameAttr, 0x0F, 0x0F},
      {"topTenTextAttr", &Palette::topTenTextAttr, 0x07, 0x07},
      {"topTenHeadAttr", &Palette::topTenHeadAttr, 0x0E, 0x0F},
      {"statsFrameAttr", &Palette::statsFrameAttr, 0x0F, 0x0F},
      {"statsTextAttr", &Palette::statsTextAttr, 0x07, 0x07},
      {"questionFrameAttr", &Palette::questionFrameAttr, 0x7E, 0x70},
      {"questionTextAttr", &Palette::questionTextAttr, 0x70, 0x70},
      {"shadowAttr", &Palette::shadowAttr, 0x08, 0x07},
      {"choiceOnKeyAttr", &Palette::choiceOnKeyAttr, 0x0F, 0x0F},
      {"choiceOnAttr", &Palette::choiceOnAttr, 0x0E, 0x0F},
      {"choiceOffKeyAttr", &Palette::choiceOffKeyAttr, 0x7F, 0x70},
      {"choiceOffAttr", &Palette::choiceOffAttr, 0x7E, 0x70},
  };
  UsePalette(false);
  for (const NamedAttr& a : table) EXPECT_EQ(palette.*a.field, a.colour) << a.name << " colour";
  UsePalette(true);
  for (const NamedAttr& a : table) EXPECT_EQ(palette.*a.field, a.mono) << a.name << " mono";
}

TEST_F(AttributesTest, PaletteColoursAndPlayerDefaults) {
  roster.colors[3] = 8;  // a colour picked earlier is reset by the next pass
  UsePalette(false);
  EXPECT_EQ(palette.tableColor, 4);
  EXPECT_EQ(palette.playAreaColor, 7);
  EXPECT_EQ(palette.helpColor, 5);
  EXPECT_EQ(palette.questionColor, 7);
  const uint8_t colours[] = {9, 13, 11, 14, 12, 10, 8};
  // Players count from 1 and the array from 0, hence p - 1.
  for (int p = 1; p <= 7; ++p) EXPECT_EQ(roster.colors[p], colours[p - 1]) << p;
  UsePalette(true);
  EXPECT_EQ(palette.playAreaColor, 0);
  for (int p = 1; p <= 7; ++p) EXPECT_EQ(roster.colors[p], 14) << p;
}

TEST_F(AttributesTest, CentringHelpers) {
  EXPECT_EQ(CenterCol(80), 1);
  // The results fit (80 - width) / 2 + 1 with the half dropped: width 33 leaves 47, half of that
  // is 23, and the column is 24. Rows work alike from 25, so height 4 gives 10 + 1.
  EXPECT_EQ(CenterCol(0), 41);
  EXPECT_EQ(CenterCol(33), 24);
  EXPECT_EQ(CenterCol(78), 2);
  EXPECT_EQ(CenterCol(61), 10);
  EXPECT_EQ(CenterRow(25), 1);
  EXPECT_EQ(CenterRow(13), 7);
  EXPECT_EQ(CenterRow(4), 11);
}

TEST_F(AttributesTest, FormatNumberPadsButNeverCuts) {
  EXPECT_EQ(FormatNumber(5, 2), " 5");
  EXPECT_EQ(FormatNumber(123, 2), "123");
  EXPECT_EQ(FormatNumber(-7, 4), "  -7");
  EXPECT_EQ(FormatNumber(0, 3), "  0");
  // The lowest 16-bit value takes six characters, as many as the widest padding, and comes out
  // whole even at width 1.
  EXPECT_EQ(FormatNumber(-32768, 1), "-32768");
  EXPECT_EQ(FormatNumber(7, 9), "     7");  // six characters at most
}

TEST_F(AttributesTest, UpCaseIfOnlyLetters) {
  EXPECT_EQ(UpCaseIf(true, 's'), 'S');
  EXPECT_EQ(UpCaseIf(false, 's'), 's');
  EXPECT_EQ(UpCaseIf(true, '1'), '1');
  EXPECT_EQ(UpCaseIf(true, 'T'), 'T');
}

TEST_F(AttributesTest, PlayToneSoundsAndWaitsOnlyWithSound) {
  settings.soundOn = true;
  PlayTone(220, 100);
  // An ASSERT, because the lines below index both entries and must not run on a shorter log.
  ASSERT_EQ(sys.tones.size(), 2u);
  // A tone event holds the time and then the frequency: on at 0 ms, off at 100 ms with frequency
  // 0.
  EXPECT_EQ(sys.tones[0], (ToneEvent{0, 220}));
  EXPECT_EQ(sys.tones[1], (ToneEvent{100, 0}));
  settings.soundOn = false;
  PlayTone(220, 100);
  // The clock still stands where the first tone left it, so the silent call did not wait.
  EXPECT_EQ(sys.now, 100u);
  EXPECT_EQ(sys.tones.size(), 2u);
}

TEST_F(AttributesTest, BorderColourIgnoredInMonochrome) {
  settings.monochrome = true;
  SetBorderColor(4);
  // -1 is no colour, so the monochrome call has set nothing on the platform.
  EXPECT_EQ(sys.border, -1);
  settings.monochrome = false;
  SetBorderColor(4);
  EXPECT_EQ(sys.border, 4);
}

}  // namespace
}  // namespace dd::test
