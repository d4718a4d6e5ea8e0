#include "platform/vt/die_pips.h"

namespace dd {

namespace {

// The colours of a cell's upper and lower halves as drawn; any glyph but a
// block shows its background there.
struct Halves {
  int top;
  int bottom;
};

Halves HalvesOf(PageView page, int idx, bool blinkVisible) {
  const uint8_t ch = page[idx * 2];
  const uint8_t attr = page[idx * 2 + 1];
  const int bg = (attr >> 4) & 7;
  const int fg = (attr & 0x80) != 0 && !blinkVisible ? bg : attr & 15;
  switch (ch) {
    case kFullBlock: return {fg, fg};
    case kUpperHalf: return {fg, bg};
    case kLowerHalf: return {bg, fg};
    default: return {bg, bg};
  }
}

// The colour of a half cell, counted in half rows (y) from the top, or -1
// off the page.
int HalfColour(PageView page, int y, int x, bool blinkVisible) {
  if (y < 0 || y >= 2 * kScreenRows || x < 0 || x >= kScreenCols) return -1;
  const Halves h = HalvesOf(page, (y / 2) * kScreenCols + x, blinkVisible);
  return y % 2 == 0 ? h.top : h.bottom;
}

// True when none of the eight half cells around carries on its colour: a
// dot half a cell high, as a die's pip is, rather than part of a stroke.
bool HalfStandsAlone(PageView page, int y, int x, bool blinkVisible) {
  const int colour = HalfColour(page, y, x, blinkVisible);
  for (int dy = -1; dy <= 1; ++dy) {
    for (int dx = -1; dx <= 1; ++dx) {
      if ((dy != 0 || dx != 0) && HalfColour(page, y + dy, x + dx, blinkVisible) == colour) return false;
    }
  }
  return true;
}

}  // namespace

std::optional<Pip> PipOnFace(PageView page, int idx, bool blinkVisible) {
  const uint8_t ch = page[idx * 2];
  if (ch != kUpperHalf && ch != kLowerHalf) return std::nullopt;
  const Halves h = HalvesOf(page, idx, blinkVisible);
  if (h.top == h.bottom) return std::nullopt;
  const int y = 2 * (idx / kScreenCols);
  const int x = idx % kScreenCols;
  // An upper half block draws its lower half in the background.
  const PipIn lowerIn = ch == kUpperHalf ? PipIn::Background : PipIn::Foreground;
  const PipIn upperIn = ch == kUpperHalf ? PipIn::Foreground : PipIn::Background;
  Pip pip{};
  if (HalfStandsAlone(page, y + 1, x, blinkVisible)) {
    pip = {h.bottom, h.top, lowerIn};
  } else if (HalfStandsAlone(page, y, x, blinkVisible)) {
    pip = {h.top, h.bottom, upperIn};
  } else {
    return std::nullopt;
  }
  // A pip sits inside its face: the ground fills the cells on either side,
  // which a box's corner or the end of a shadow does not.
  const auto solidGround = [&](int at) {
    const Halves side = HalvesOf(page, at, blinkVisible);
    return side.top == pip.ground && side.bottom == pip.ground;
  };
  if (x == 0 || x + 1 == kScreenCols || !solidGround(idx - 1) || !solidGround(idx + 1)) return std::nullopt;
  return pip;
}

}  // namespace dd
