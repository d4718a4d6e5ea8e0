/*
 * Draws a die as text cells from a table of glyphs, with half blocks giving steps of half a row.
 * LoadFaceSet copies the pip or numeral table into activeFaces, and DrawDie reads only that copy,
 * so a change of settings.pipsOnDice shows once LoadFaceSet has run and the die is drawn again.
 */
#include "ui/dice_faces.h"

#include "platform/screen/screen.h"
#include "ui/attributes.h"
#include "ui/state.h"

namespace dd {

namespace {
constexpr uint8_t F = 219;  // full block: die colour
constexpr uint8_t H = 223;  // upper half: a pip or stroke half a cell high
constexpr uint8_t B = 32;   // blank: pip colour over the whole cell
}  // namespace

// clang-format off
const DiceFaceSet PipFaces = {{
    {},
    {{{F, F, F, F, F, F, F}, {F, F, F, H, F, F, F}, {F, F, F, F, F, F, F}}},
    {{{F, H, F, F, F, F, F}, {F, F, F, F, F, F, F}, {F, F, F, F, F, H, F}}},
    {{{F, H, F, F, F, F, F}, {F, F, F, H, F, F, F}, {F, F, F, F, F, H, F}}},
    {{{F, H, F, F, F, H, F}, {F, F, F, F, F, F, F}, {F, H, F, F, F, H, F}}},
    {{{F, H, F, F, F, H, F}, {F, F, F, H, F, F, F}, {F, H, F, F, F, H, F}}},
    {{{F, H, F, F, F, H, F}, {F, H, F, F, F, H, F}, {F, H, F, F, F, H, F}}},
}};
// clang-format on

// clang-format off
const DiceFaceSet NumeralFaces = {{
    {},
    {{{F, F, H, H, F, F, F}, {F, F, F, B, F, F, F}, {F, F, H, B, H, F, F}}},
    {{{F, H, H, H, H, H, F}, {F, F, H, H, H, B, F}, {F, B, H, H, H, H, F}}},
    {{{F, H, H, H, H, H, F}, {F, F, F, H, H, B, F}, {F, H, H, H, H, B, F}}},
    {{{F, H, F, F, H, F, F}, {F, B, H, H, B, H, F}, {F, F, F, F, B, F, F}}},
    {{{F, H, H, H, H, H, F}, {F, B, H, H, H, H, F}, {F, H, H, H, H, B, F}}},
    {{{F, H, H, H, H, H, F}, {F, B, H, H, H, H, F}, {F, B, H, H, H, B, F}}},
}};
// clang-format on

DiceFaceSet activeFaces = PipFaces;

void DrawDie(int row, int col, uint8_t face, uint8_t dieColor, uint8_t pipColor, uint8_t shadowColor,
             uint8_t surroundColor) {
  // Entry 0 of each set is all zeros, so a face outside 1..6 is drawn as a 1.
  const DieFace& glyphs = activeFaces[(face >= 1 && face <= 6) ? face : 1];
  // The die is the foreground and the pip the background, so an upper half block leaves the pip in
  // the cell's lower half.
  const uint8_t faceAttr = MakeAttr(pipColor, dieColor);
  for (int i = 0; i < 3; ++i) {
    WriteAt(row + i, col, faceAttr,
            std::string_view(reinterpret_cast<const char*>(glyphs[i].data()), glyphs[i].size()));
  }
  // The right-hand shadow starts half a row down: surround above, shadow below, then three full
  // cells.
  if (!settings.monochrome) {
    FillArea(row, col + 7, 1, 1, MakeAttr(shadowColor, surroundColor), 223);
    FillArea(row + 1, col + 7, 3, 1, MakeAttr(shadowColor, shadowColor), ' ');
  }
  // The die's lower edge reaches half a row further; its left corner has surround beneath it
  // instead of shadow.
  FillArea(row + 3, col, 1, 1, MakeAttr(surroundColor, dieColor), 223);
  FillArea(row + 3, col + 1, 1, 6, MakeAttr(shadowColor, dieColor), 223);
}

void LoadFaceSet() { activeFaces = settings.pipsOnDice ? PipFaces : NumeralFaces; }

}  // namespace dd
