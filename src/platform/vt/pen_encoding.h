// Pen and colour encoding: the SGR sequences that set the terminal's pen in
// each colour mode, and what they cost. Pure.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "platform/vt/pen_plan.h"

namespace dd {

enum class ColourMode : uint8_t {
  Direct,      // 24-bit colour: the exact text palette
  Palette256,  // the nearest colours of the 256-colour palette
  Ansi16,      // the terminal's 16 colours
  Ansi8,       // 8 colours, bold for the bright foregrounds
  Mono,        // normal, bold, reverse and blink only
};

struct Rgb {
  uint8_t r, g, b;
};

// The 16 colours of the PC text palette.
// clang-format off
constexpr std::array<Rgb, 16> kTextPalette = {{
    {0x00, 0x00, 0x00}, {0x00, 0x00, 0xAA}, {0x00, 0xAA, 0x00}, {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00}, {0xAA, 0x00, 0xAA}, {0xAA, 0x55, 0x00}, {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55}, {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF},
}};
// clang-format on

// The entry of the 256-colour palette (16..255, which themes leave alone)
// nearest to a text colour.
int Palette256Index(int colour);

// The SGR sequence that selects foreground and background (0..15 each).
std::string SgrForColours(uint8_t foreground, uint8_t background, ColourMode mode);

// A complete SGR for a pen, from any state of the terminal.
std::string FullSgr(int fg, int bg, ColourMode mode);

// Swapping the two colours of a cell (SGR 7) shows exactly the same glyph in
// the other's colours where both are colours of their own; with 8 colours
// bright is bold, and monochrome uses reverse for its backgrounds.
bool ReverseUsable(ColourMode mode);

// The SGR parameters that turn one pen into another.
std::string PenParamsFrom(const Pen& from, const Pen& to, ColourMode mode);

// The bytes of the SGR that turns one pen into another, counted as the
// row's plan weighs many of them: the same as PenParamsFrom's, without
// building it. The context is the ColourMode.
int PenCost(const Pen& from, const Pen& to, const void* context);

// A number in decimal, and the digits it takes (up to three).
void AppendInt(std::string& out, int value);
int IntLength(int value);

}  // namespace dd
