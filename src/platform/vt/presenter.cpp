#include "platform/vt/presenter.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <optional>

#include "platform/screen/cp437.h"
#include "platform/vt/pen_plan.h"

namespace dd {

namespace {

// PC colour number (0..7) to the ANSI colour of the same name.
constexpr std::array<int, 8> kAnsiOf = {0, 4, 2, 6, 1, 5, 3, 7};

constexpr uint8_t kFullBlock = 219;
constexpr uint8_t kMediumShade = 177;
constexpr int kAnyFg = 16;  // a blank looks the same in every foreground
constexpr uint32_t kKnown = 1u << 24;

// DECSCUSR parameters: the PC's cursors blink.
constexpr int kStyleOwn = 0;
constexpr int kStyleBlock = 1;
constexpr int kStyleUnderline = 3;

void AppendInt(std::string& out, int value) {
  char buf[12];
  const auto res = std::to_chars(buf, buf + sizeof buf, value);
  out.append(buf, res.ptr);
}

int IntLength(int value) { return value >= 100 ? 3 : value >= 10 ? 2 : 1; }

void AppendCup(std::string& out, int row, int col) {
  out += "\x1b[";
  AppendInt(out, row);
  out += ';';
  AppendInt(out, col);
  out += 'H';
}

int CupLength(int row, int col) { return 4 + IntLength(row) + IntLength(col); }

// CUF: n columns to the right.
void AppendForward(std::string& out, int n) {
  if (n <= 0) return;
  out += "\x1b[";
  if (n > 1) AppendInt(out, n);
  out += 'C';
}

int ForwardLength(int n) { return n <= 0 ? 0 : n == 1 ? 3 : 3 + IntLength(n); }

// CUF, CUB, CUD or CUU: n cells in one direction (final C, D, B or A).
void AppendStep(std::string& out, int n, char final) {
  if (n <= 0) return;
  out += "\x1b[";
  if (n > 1) AppendInt(out, n);
  out += final;
}

// Sideways from one column to another on the same row.
void AppendAcross(std::string& out, int from, int to) {
  if (to > from) AppendStep(out, to - from, 'C');
  if (to < from) AppendStep(out, from - to, 'D');
}

constexpr int Distance(Rgb a, Rgb b) {
  const int dr = a.r - b.r, dg = a.g - b.g, db = a.b - b.b;
  return dr * dr + dg * dg + db * db;
}

constexpr Rgb Xterm256(int index) {
  if (index >= 232) {
    const auto v = static_cast<uint8_t>(8 + 10 * (index - 232));
    return {v, v, v};
  }
  constexpr std::array<uint8_t, 6> kLevels = {0, 95, 135, 175, 215, 255};
  const int i = index - 16;
  return {kLevels[i / 36], kLevels[(i / 6) % 6], kLevels[i % 6]};
}

constexpr std::array<int, 16> BuildNearest256() {
  std::array<int, 16> out{};
  for (int c = 0; c < 16; ++c) {
    int best = 16;
    for (int i = 17; i < 256; ++i) {
      if (Distance(Xterm256(i), kTextPalette[c]) < Distance(Xterm256(best), kTextPalette[c])) best = i;
    }
    out[c] = best;
  }
  return out;
}

constexpr std::array<int, 16> kNearest256 = BuildNearest256();

void AppendRgb(std::string& out, int layer, int colour) {
  const Rgb c = kTextPalette[colour & 15];
  AppendInt(out, layer);
  out += ";2;";
  AppendInt(out, c.r);
  out += ';';
  AppendInt(out, c.g);
  out += ';';
  AppendInt(out, c.b);
}

// The SGR parameter(s) that set one layer (38 foreground, 48 background) in
// the modes where both layers are independent colours.
void AppendLayer(std::string& out, int layer, int colour, ColourMode mode) {
  switch (mode) {
    case ColourMode::Direct: AppendRgb(out, layer, colour); break;
    case ColourMode::Palette256:
      AppendInt(out, layer);
      out += ";5;";
      AppendInt(out, kNearest256[colour & 15]);
      break;
    default: {
      const int base = layer == 38 ? 30 : 40;
      AppendInt(out, colour < 8 ? base + kAnsiOf[colour] : base + 60 + kAnsiOf[colour & 7]);
      break;
    }
  }
}

void Separate(std::string& params) {
  if (!params.empty()) params += ';';
}

// The parameters that turn pen (fromFg, fromBg) into (fg, bg); -1 in the
// old pen means not known, which resets first.
std::string PenChange(int fromFg, int fromBg, int fg, int bg, ColourMode mode) {
  std::string params;
  const bool known = fromFg >= 0 && fromBg >= 0;
  if (!known) {
    params.assign(1, '0');  // not = "0": GCC 12 warns falsely (-Wrestrict) at -O3
    fromFg = mode == ColourMode::Ansi8 || mode == ColourMode::Mono ? 7 : -1;
    fromBg = mode == ColourMode::Mono ? 0 : -1;
  }
  switch (mode) {
    case ColourMode::Direct:
    case ColourMode::Palette256:
    case ColourMode::Ansi16:
      if (fg != fromFg) {
        Separate(params);
        AppendLayer(params, 38, fg, mode);
      }
      if (bg != fromBg) {
        Separate(params);
        AppendLayer(params, 48, bg, mode);
      }
      break;
    case ColourMode::Ansi8:
      if ((fg >= 8) != (fromFg >= 8)) {
        Separate(params);
        params += fg >= 8 ? "1" : "22";
      }
      if (!known || (fg & 7) != (fromFg & 7)) {
        Separate(params);
        AppendInt(params, 30 + kAnsiOf[fg & 7]);
      }
      if (!known || (bg & 7) != (fromBg & 7)) {
        Separate(params);
        AppendInt(params, 40 + kAnsiOf[bg & 7]);
      }
      break;
    case ColourMode::Mono:
      if ((fg >= 8) != (fromFg >= 8)) {
        Separate(params);
        params += fg >= 8 ? "1" : "22";
      }
      if ((bg != 0) != (fromBg != 0)) {
        Separate(params);
        params += bg != 0 ? "7" : "27";
      }
      break;
  }
  return params;
}

// A complete SGR for a pen, from any state of the terminal.
std::string FullSgr(int fg, int bg, ColourMode mode) {
  std::string params;
  if (mode == ColourMode::Ansi8 || mode == ColourMode::Mono) {
    params = PenChange(-1, -1, fg, bg, mode);
  } else {
    AppendLayer(params, 38, fg, mode);
    params += ';';
    AppendLayer(params, 48, bg, mode);
  }
  return "\x1b[" + params + "m";
}

bool BlankGlyph(uint8_t ch) { return ch == 0 || ch == 32 || ch == 255; }

struct Look {
  uint8_t glyph;  // the byte as drawn
  int fg;         // kAnyFg for a blank
  int bg;
};

// Where a lone half on a die's face (PipOnFace) is in a cell: its glyph's
// foreground or its background.
enum class PipIn : uint8_t { None, Foreground, Background };

// How a cell looks in the given blink phase, reduced to what the mode can
// tell apart, so that changes that would not show send nothing.
Look CellLook(uint8_t ch, uint8_t attr, bool blinkVisible, ColourMode mode, PipIn pip) {
  int fg = attr & 15;
  int bg = (attr >> 4) & 7;
  uint8_t glyph = ch;
  if ((attr & 0x80) != 0 && !blinkVisible) fg = bg;
  if (BlankGlyph(glyph)) glyph = ' ';
  // A full block is a blank in its foreground's colour: no font leaves a
  // seam or a trail that way. Eight colours have no bright backgrounds, so
  // a bright block stays a glyph there.
  if (glyph == kFullBlock && !(mode == ColourMode::Ansi8 && fg >= 8)) {
    glyph = ' ';
    bg = fg;
  }
  if (fg == bg && mode == ColourMode::Mono) glyph = ' ';
  switch (mode) {
    case ColourMode::Mono:
      // Normal, bold, reverse: all a monochrome screen has.
      return {glyph, fg >= 8 ? 15 : 7, bg != 0 ? 7 : 0};
    case ColourMode::Ansi8: {
      // A pip of a bright die in the die's dark twin differs only by bold,
      // which many terminals draw in the same colour: the twin becomes
      // black, so the pip stays visible. Nowhere else: on a frame's or a
      // box's edge black would show as a seam.
      if (pip == PipIn::Background && fg >= 8 && (fg & 7) == bg) bg = 0;
      if (fg == 8 && glyph == kFullBlock) {
        // Dark grey is bold black, black in a terminal whose bold is only
        // a font: a shade of grey over black stays dark grey everywhere.
        return {kMediumShade, 7, 0};
      }
      // Bold may be only a heavier font, so a bright colour over its own
      // dark twin (white on grey, dark grey on black) would vanish: such a
      // glyph takes a colour that stands out from its background instead.
      // A half block of an edge in a bright colour keeps its colours, so the
      // edge stays whole; dark grey over black turns grey, as its blocks do.
      const bool half = glyph >= 220 && glyph <= 223;
      if (fg >= 8 && (fg & 7) == bg && glyph != ' ' && glyph != kFullBlock &&
          (!half || fg == 8 || pip == PipIn::Foreground)) {
        fg = fg == 8 ? 7 : fg == 15 ? 0 : 15;
      }
      break;
    }
    default: break;
  }
  return {glyph, glyph == ' ' ? kAnyFg : fg, bg};
}

constexpr uint8_t kLowerHalf = 220;
constexpr uint8_t kUpperHalf = 223;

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

// The colours of a lone half cell on a face, as a die's pip is: the pip's
// colour and that of the face around it.
struct Pip {
  int dot;
  int ground;
  PipIn in;
};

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

// A pip as an 'o' on the face's colour, reduced to what the mode shows.
Look DotLook(Pip pip, ColourMode mode) {
  int dot = pip.dot, ground = pip.ground;
  switch (mode) {
    case ColourMode::Mono: return Look{'o', dot >= 8 ? 15 : 7, ground != 0 ? 7 : 0};
    case ColourMode::Ansi8:
      // No bright backgrounds: the ground takes its dark twin, and a dot of
      // that same colour turns black, or white on black.
      ground &= 7;
      if ((dot & 7) == ground) dot = ground == 0 ? 15 : 0;
      return Look{'o', dot, ground};
    default: return Look{'o', dot, ground};
  }
}

// How the cell at idx looks, its neighbours included where the glyph set has
// no blocks.
Look PageCellLook(PageView page, int idx, bool blinkVisible, ColourMode mode, const GlyphSet& glyphs) {
  // Only dots and eight colours treat a pip apart; the rest need not look.
  const bool asks = glyphs.dotsForLoneHalves || mode == ColourMode::Ansi8;
  const std::optional<Pip> pip = asks ? PipOnFace(page, idx, blinkVisible) : std::nullopt;
  if (glyphs.dotsForLoneHalves && pip) return DotLook(*pip, mode);
  return CellLook(page[idx * 2], page[idx * 2 + 1], blinkVisible, mode, pip ? pip->in : PipIn::None);
}

uint32_t ShownValue(const Look& look) {
  return kKnown | look.glyph | (static_cast<uint32_t>(look.fg) << 8) | (static_cast<uint32_t>(look.bg) << 16);
}

Look LookOfShown(uint32_t v) {
  return {static_cast<uint8_t>(v & 0xFF), static_cast<int>((v >> 8) & 0xFF), static_cast<int>((v >> 16) & 0xFF)};
}

struct Geometry {
  int top;   // terminal rows above the picture
  int left;  // terminal columns left of it
};

Geometry Place(TermSize size) { return {(size.rows - kScreenRows) / 2, (size.cols - kScreenCols) / 2}; }

void AppendSpaces(std::string& out, int n) { out.append(static_cast<size_t>(std::max(n, 0)), ' '); }

// Swapping the two colours of a cell (SGR 7) shows exactly the same glyph in
// the other's colours where both are colours of their own; with 8 colours
// bright is bold, and monochrome uses reverse for its backgrounds.
bool ReverseUsable(ColourMode mode) {
  return mode == ColourMode::Direct || mode == ColourMode::Palette256 || mode == ColourMode::Ansi16;
}

// The pen that draws the look, with a blank keeping the foreground it finds.
bool PenMatches(const Presenter& p, const Look& look) {
  return PenDraws(Pen{p.fg, p.bg, p.reverse}, CellColours{look.fg == kAnyFg ? -1 : look.fg, look.bg});
}

// The SGR parameters that turn one pen into another.
std::string PenParamsFrom(const Pen& from, const Pen& to, ColourMode mode) {
  std::string params = PenChange(from.fg, from.bg, to.fg, to.bg, mode);
  const bool reversedNow = from.fg >= 0 && from.bg >= 0 && from.reverse;  // an unknown pen is reset first
  if (to.reverse != reversedNow) {
    Separate(params);
    params += to.reverse ? "7" : "27";
  }
  return params;
}

// The length of one layer's parameters where both layers are colours of
// their own, as AppendLayer writes them.
int LayerLength(int layer, int colour, ColourMode mode) {
  switch (mode) {
    case ColourMode::Direct: {
      const Rgb c = kTextPalette[colour & 15];
      return 7 + IntLength(c.r) + IntLength(c.g) + IntLength(c.b);
    }
    case ColourMode::Palette256: return 5 + IntLength(kNearest256[colour & 15]);
    default: return colour < 8 || layer == 38 ? 2 : 3;
  }
}

// The bytes of the SGR that turns one pen into another, counted as the
// row's plan weighs many of them: the same as PenParamsFrom's, without
// building it.
int PenCost(const Pen& from, const Pen& to, const void* context) {
  if (from == to) return 0;
  const ColourMode mode = *static_cast<const ColourMode*>(context);
  if (!ReverseUsable(mode)) return static_cast<int>(PenParamsFrom(from, to, mode).size()) + 3;
  const bool known = from.fg >= 0 && from.bg >= 0;
  int n = 3, parts = 0;  // ESC [ and m
  const auto add = [&](int length) {
    n += length;
    ++parts;
  };
  if (!known) add(1);
  if (!known || to.fg != from.fg) add(LayerLength(38, to.fg, mode));
  if (!known || to.bg != from.bg) add(LayerLength(48, to.bg, mode));
  if (to.reverse != (known && from.reverse)) add(to.reverse ? 1 : 2);
  return n + std::max(parts - 1, 0);
}

// The margin's pen: the border colour as background, reverse off. A pen
// that is not known (after a resize, say) may still be reversed on the
// terminal: it is reset first.
void SetMarginPen(Presenter& p, std::string& out) {
  const int bg = p.mode == ColourMode::Mono ? 0 : p.border;
  std::string sgr = FullSgr(7, bg, p.mode);
  const bool known = p.fg >= 0 && p.bg >= 0;
  const bool resets = p.mode == ColourMode::Ansi8 || p.mode == ColourMode::Mono;  // FullSgr's own reset
  if (!known && !resets) sgr.insert(2, "0;");
  if (known && p.reverse) sgr.insert(2, "27;");
  out += sgr;
  p.fg = 7;
  p.bg = bg;
  p.reverse = false;
}

// The cheapest way from where the cursor is to (row, col): CUP, steps up,
// down and sideways (CUU, CUD, CUF, CUB), CR or CR LF, or writing again the
// cells in between when they need no change of pen or character set.
void MoveTo(Presenter& p, std::string& out, int row, int col, const Geometry& g, bool inAlternate) {
  if (p.atRow == row && p.atCol == col) return;
  int bestCost = CupLength(row, col);
  enum class How { Cup, Forward, Resend, Return, NewLine, Steps } how = How::Cup;
  int from = 0;  // column the relative move starts from
  const auto consider = [&](How h, int cost, int start) {
    if (cost < bestCost) {
      bestCost = cost;
      how = h;
      from = start;
    }
  };
  if (p.atRow == row && col > p.atCol) {
    consider(How::Forward, ForwardLength(col - p.atCol), p.atCol);
    int cost = 0;
    const int firstPictureCol = g.left + 1;
    for (int c = p.atCol; c < col && cost < bestCost; ++c) {
      if (c < firstPictureCol) {
        cost = bestCost;
        break;
      }
      const uint32_t v = p.shown[(row - g.top - 1) * kScreenCols + (c - firstPictureCol)];
      const Look look = LookOfShown(v);
      if ((v & kKnown) == 0 || !PenMatches(p, look) || p.glyphs->alternate[look.glyph] != inAlternate) {
        cost = bestCost;
        break;
      }
      cost += static_cast<int>(p.glyphs->text[look.glyph].size());
    }
    consider(How::Resend, cost, p.atCol);
  }
  if (p.atRow == row && col >= 1) consider(How::Return, 1 + ForwardLength(col - 1), 1);
  if (p.atRow != 0)
    consider(How::Steps, ForwardLength(std::abs(row - p.atRow)) + ForwardLength(std::abs(col - p.atCol)), p.atCol);
  // A line feed below the last row would scroll.
  if (p.atRow != 0 && p.atRow + 1 == row && row <= p.size.rows) consider(How::NewLine, 2 + ForwardLength(col - 1), 1);

  switch (how) {
    case How::Cup: AppendCup(out, row, col); break;
    case How::Forward: AppendForward(out, col - from); break;
    case How::Resend:
      for (int c = from; c < col; ++c) {
        out += p.glyphs->text[p.shown[(row - g.top - 1) * kScreenCols + (c - g.left - 1)] & 0xFF];
      }
      break;
    case How::Return:
      out += '\r';
      AppendForward(out, col - 1);
      break;
    case How::NewLine:
      out += "\r\n";
      AppendForward(out, col - 1);
      break;
    case How::Steps:
      AppendStep(out, row - p.atRow, 'B');
      AppendStep(out, p.atRow - row, 'A');
      AppendAcross(out, from, col);
      break;
  }
  p.atRow = row;
  p.atCol = col;
}

// What one row of the picture should show.
struct RowWant {
  std::array<Look, kScreenCols> looks;
  std::array<uint32_t, kScreenCols> values;
};

// The pens for the cells of row r that are to be drawn, planned over the
// whole row (by column; the other columns are left as they are).
using RowPens = std::array<Pen, kScreenCols>;

void PlanRowPens(const Presenter& p, int r, const RowWant& want, RowPens& plan) {
  std::array<CellColours, kScreenCols> cells;
  std::array<int, kScreenCols> cols;
  size_t n = 0;
  for (int c = 0; c < kScreenCols; ++c) {
    if (p.shown[r * kScreenCols + c] == want.values[c]) continue;
    const Look& look = want.looks[c];
    cells[n] = CellColours{look.fg == kAnyFg ? -1 : look.fg, look.bg};
    cols[n++] = c;
  }
  std::array<Pen, kScreenCols> pens;
  PlanPens(Pen{p.fg, p.bg, p.reverse}, std::span(cells.data(), n), p.swapColours && ReverseUsable(p.mode), PenCost,
           &p.mode, std::span(pens.data(), n));
  for (size_t i = 0; i < n; ++i) plan[static_cast<size_t>(cols[i])] = pens[i];
}

// Writes the cells of picture row r that differ from what is shown.
void DrawRowCells(Presenter& p, std::string& out, int r, const RowWant& want, const Geometry& g, bool& inAlternate) {
  const GlyphSet& glyphs = *p.glyphs;
  const int termRow = g.top + r + 1;
  RowPens plan;
  PlanRowPens(p, r, want, plan);
  for (int c = 0; c < kScreenCols; ++c) {
    const int idx = r * kScreenCols + c;
    if (p.shown[idx] == want.values[c]) continue;
    const Look& look = want.looks[c];
    const int termCol = g.left + c + 1;
    MoveTo(p, out, termRow, termCol, g, inAlternate);
    p.shown[idx] = want.values[c];
    const Pen& pen = plan[static_cast<size_t>(c)];
    const Pen now{p.fg, p.bg, p.reverse};
    if (!(pen == now)) {
      out += "\x1b[";
      out += PenParamsFrom(now, pen, p.mode);
      out += 'm';
      p.fg = pen.fg;
      p.bg = pen.bg;
      p.reverse = pen.reverse;
    }
    if (glyphs.alternate[look.glyph] != inAlternate) {
      inAlternate = !inAlternate;
      out += inAlternate ? glyphs.enterAlternate : glyphs.leaveAlternate;
    }
    out += glyphs.text[look.glyph];
    // Past the last column the terminal waits to wrap, and not every
    // terminal agrees on what comes next: the position is not certain.
    p.atRow = termCol < p.size.cols ? termRow : 0;
    p.atCol = termCol + 1;
  }
}

// A sideways move of the cells first..last of a row by `by` columns
// (negative: to the left). The cells it uncovers count as unknown.
struct Shift {
  int first = 0, last = -1, by = 0;
  int gain = 0;  // cells that then show what they should, less those lost
};

bool Matches(uint32_t shown, uint32_t want) { return shown != 0 && shown == want; }

// The span where moving what is shown by `by` columns brings the most cells
// to what they should be.
Shift BestSpan(const uint32_t* shown, const RowWant& want, int by) {
  const int k = by < 0 ? -by : by;
  Shift best{.first = 0, .last = -1, .by = by, .gain = 0};
  int runStart = 0, run = 0;
  // Cells c that would take what is now at c - by.
  const int lo = by > 0 ? k : 0;
  const int hi = by > 0 ? kScreenCols : kScreenCols - k;
  for (int c = lo; c < hi; ++c) {
    if (run <= 0) {
      run = 0;
      runStart = c;
    }
    run += int{Matches(shown[c - by], want.values[c])} - int{Matches(shown[c], want.values[c])};
    if (run > best.gain) best = {.first = runStart, .last = c, .by = by, .gain = run};
  }
  if (best.gain <= 0) return Shift{};
  // The cells the move uncovers: before the span for a move to the right,
  // after it for one to the left.
  if (by > 0) {
    best.first -= k;
  } else {
    best.last += k;
  }
  const int gapFrom = by > 0 ? best.first : best.last - k + 1;
  for (int c = gapFrom; c < gapFrom + k; ++c) best.gain -= int{Matches(shown[c], want.values[c])};
  return best;
}

// ICH and DCH move everything up to the end of the terminal's line, so each
// shift is a pair: what one of them pushes past the span the other brings
// back, and nothing right of the span moves (or needs drawing again).
void ShiftRow(Presenter& p, std::string& out, int r, const Shift& s, const Geometry& g, bool inAlternate) {
  const int k = s.by < 0 ? -s.by : s.by;
  const int termRow = g.top + r + 1;
  const int first = g.left + s.first + 1;
  const int last = g.left + s.last + 1;
  const auto op = [&](int col, char final) {
    MoveTo(p, out, termRow, col, g, inAlternate);
    out += "\x1b[";
    if (k > 1) AppendInt(out, k);
    out += final;
  };
  const bool atLineEnd = last == p.size.cols;
  uint32_t* row = &p.shown[r * kScreenCols];
  if (s.by < 0) {
    op(first, 'P');
    if (!atLineEnd) op(last - k + 1, '@');
    std::copy(row + s.first + k, row + s.last + 1, row + s.first);
    std::fill(row + s.last - k + 1, row + s.last + 1, 0);
  } else {
    if (!atLineEnd) op(last - k + 1, 'P');
    op(first, '@');
    std::copy_backward(row + s.first, row + s.last - k + 1, row + s.last + 1);
    std::fill(row + s.first, row + s.first + k, 0);
  }
}

// What the presenter knows about the terminal and one row of it, to try two
// ways of drawing the row and keep the shorter.
struct RowState {
  int fg, bg, atRow, atCol;
  bool reverse, inAlternate;
  std::array<uint32_t, kScreenCols> shown;
};

RowState SaveRow(const Presenter& p, int r, bool inAlternate) {
  RowState s{p.fg, p.bg, p.atRow, p.atCol, p.reverse, inAlternate, {}};
  std::copy_n(&p.shown[r * kScreenCols], kScreenCols, s.shown.begin());
  return s;
}

void LoadRow(Presenter& p, int r, bool& inAlternate, const RowState& s) {
  p.fg = s.fg;
  p.bg = s.bg;
  p.reverse = s.reverse;
  p.atRow = s.atRow;
  p.atCol = s.atCol;
  inAlternate = s.inAlternate;
  std::copy(s.shown.begin(), s.shown.end(), &p.shown[r * kScreenCols]);
}

// The shift of up to this many columns is looked for: slides and rolling
// dice move one or two a frame.
constexpr int kLongestShift = 4;
// Below this many cells gained a shift never pays for its two sequences.
constexpr int kLeastShiftGain = 3;

void DrawRow(Presenter& p, std::string& out, int r, const RowWant& want, const Geometry& g, bool& inAlternate) {
  Shift best;
  if (p.shiftCells) {
    const uint32_t* shown = &p.shown[r * kScreenCols];
    for (int k = 1; k <= kLongestShift; ++k) {
      for (const int by : {k, -k}) {
        const Shift s = BestSpan(shown, want, by);
        if (s.gain > best.gain) best = s;
      }
    }
  }
  if (best.gain < kLeastShiftGain) {
    DrawRowCells(p, out, r, want, g, inAlternate);
    return;
  }
  const RowState before = SaveRow(p, r, inAlternate);
  std::string plain;
  DrawRowCells(p, plain, r, want, g, inAlternate);
  const RowState afterPlain = SaveRow(p, r, inAlternate);
  LoadRow(p, r, inAlternate, before);
  std::string shifted;
  ShiftRow(p, shifted, r, best, g, inAlternate);
  DrawRowCells(p, shifted, r, want, g, inAlternate);
  if (shifted.size() < plain.size()) {
    out += shifted;
  } else {
    LoadRow(p, r, inAlternate, afterPlain);
    out += plain;
  }
}

void DrawRowIfChanged(Presenter& p, std::string& out, int r, const RowWant& want, const Geometry& g,
                      bool& inAlternate) {
  if (!std::equal(want.values.begin(), want.values.end(), &p.shown[r * kScreenCols])) {
    DrawRow(p, out, r, want, g, inAlternate);
  }
}

// Picture rows top..bottom scrolled `by` rows (negative: up); the row that
// scrolls in is blank in a colour that depends on the terminal, so unknown.
struct Band {
  int top = 0, bottom = -1, by = 0;
  int gain = 0;  // cells that then show what they should, less those lost
};

// Below this many cells gained scrolling never pays for its sequences and
// the row that scrolls in.
constexpr int kLeastScrollGain = 40;

int RowMatches(const Presenter& p, int shownRow, const RowWant& want) {
  int n = 0;
  for (int c = 0; c < kScreenCols; ++c) n += int{Matches(p.shown[shownRow * kScreenCols + c], want.values[c])};
  return n;
}

// The band of rows where scrolling what is shown by one row brings the most
// cells to what they should be.
Band BestBand(const Presenter& p, const std::array<RowWant, kScreenRows>& want, int by) {
  Band best{.top = 0, .bottom = -1, .by = by, .gain = 0};
  int runStart = 0, run = 0;
  const int lo = by > 0 ? 1 : 0;
  const int hi = by > 0 ? kScreenRows : kScreenRows - 1;
  for (int r = lo; r < hi; ++r) {
    if (run <= 0) {
      run = 0;
      runStart = r;
    }
    run += RowMatches(p, r - by, want[r]) - RowMatches(p, r, want[r]);
    if (run > best.gain) best = {.top = runStart, .bottom = r, .by = by, .gain = run};
  }
  if (best.gain <= 0) return Band{};
  const int blank = by > 0 ? --best.top : ++best.bottom;
  best.gain -= RowMatches(p, blank, want[blank]);
  return best;
}

// The margins left and right of a picture row, in the pen already set.
void AppendRowMargins(std::string& out, int termRow, const Geometry& g, int cols) {
  if (g.left > 0) {
    AppendCup(out, termRow, 1);
    AppendSpaces(out, g.left);
  }
  const int right = cols - g.left - kScreenCols;
  if (right > 0) {
    AppendCup(out, termRow, g.left + kScreenCols + 1);
    AppendSpaces(out, right);
  }
}

void DrawRowMargins(Presenter& p, std::string& out, int termRow, const Geometry& g) {
  const int right = p.size.cols - g.left - kScreenCols;
  if (g.left == 0 && right == 0) return;
  SetMarginPen(p, out);
  AppendRowMargins(out, termRow, g, p.size.cols);
  p.atRow = right > 0 ? 0 : termRow;  // a space in the last column leaves a wrap pending
  p.atCol = g.left + 1;
}

// The region is set, the cursor put on its edge, one line feed (or reverse
// index) scrolls it, and the region is given back to the whole screen.
void ScrollBand(Presenter& p, std::string& out, const Band& band, const Geometry& g, bool& inAlternate) {
  if (inAlternate) {
    out += p.glyphs->leaveAlternate;
    inAlternate = false;
  }
  const int top = g.top + band.top + 1;
  const int bottom = g.top + band.bottom + 1;
  out += "\x1b[";
  AppendInt(out, top);
  out += ';';
  AppendInt(out, bottom);
  out += 'r';
  if (band.by < 0) {
    AppendCup(out, bottom, 1);
    out += '\n';
  } else {
    AppendCup(out, top, 1);
    out += "\x1bM";
  }
  out += "\x1b[r";  // the cursor goes home
  p.atRow = 1;
  p.atCol = 1;
  uint32_t* rows = &p.shown[band.top * kScreenCols];
  const int cells = (band.bottom - band.top) * kScreenCols;
  if (band.by < 0) {
    std::copy_n(rows + kScreenCols, cells, rows);
    std::fill_n(rows + cells, kScreenCols, 0);
  } else {
    std::copy_backward(rows, rows + cells, rows + cells + kScreenCols);
    std::fill_n(rows, kScreenCols, 0);
  }
  DrawRowMargins(p, out, band.by < 0 ? bottom : top, g);
}

// The band drawn both ways, scrolled and not; the shorter is kept.
void DrawBand(Presenter& p, std::string& out, const Band& band, const std::array<RowWant, kScreenRows>& want,
              const Geometry& g, bool& inAlternate) {
  Presenter plain = p;
  bool plainAlternate = inAlternate;
  std::string plainOut;
  for (int r = band.top; r <= band.bottom; ++r) DrawRowIfChanged(plain, plainOut, r, want[r], g, plainAlternate);
  std::string scrolled;
  ScrollBand(p, scrolled, band, g, inAlternate);
  for (int r = band.top; r <= band.bottom; ++r) DrawRowIfChanged(p, scrolled, r, want[r], g, inAlternate);
  if (plainOut.size() <= scrolled.size()) {
    p = plain;
    inAlternate = plainAlternate;
    out += plainOut;
  } else {
    out += scrolled;
  }
}

std::string DrawMargin(Presenter& p, TermSize size, Geometry g) {
  std::string out;
  SetMarginPen(p, out);
  for (int r = 1; r <= size.rows; ++r) {
    const bool pictureRow = r > g.top && r <= g.top + kScreenRows;
    if (!pictureRow) {
      AppendCup(out, r, 1);
      AppendSpaces(out, size.cols);
      continue;
    }
    AppendRowMargins(out, r, g, size.cols);
  }
  p.atRow = 0;
  return out;
}

std::string DrawTooSmall(Presenter& p, TermSize size) {
  std::string out = "\x1b[0m\x1b[?25l\x1b[H\x1b[2J";
  p.fg = p.bg = -1;
  p.reverse = false;
  p.cursorVisible = 0;
  const std::string message = TooSmallMessage(size);
  // In a very narrow terminal the message goes on two lines.
  std::string lines[2] = {message, ""};
  if (static_cast<int>(message.size()) > size.cols) {
    const size_t cut = message.find("; ");
    lines[0] = message.substr(0, cut + 1);
    lines[1] = message.substr(cut + 2);
  }
  const int count = lines[1].empty() ? 1 : 2;
  const int firstRow = std::max(1, (size.rows - count) / 2 + 1);
  for (int i = 0; i < count; ++i) {
    std::string text = lines[i].substr(0, static_cast<size_t>(std::max(size.cols, 0)));
    const int col = std::max(1, (size.cols - static_cast<int>(text.size())) / 2 + 1);
    AppendCup(out, firstRow + i, col);
    out += text;
  }
  p.atRow = 0;
  return out;
}

int CursorStyleFor(uint16_t shape) {
  if (shape == kUnderlineCursor) return kStyleUnderline;
  if (shape == kBlockCursor) return kStyleBlock;
  return kStyleOwn;
}

GlyphSet BuildUtf8Glyphs() {
  GlyphSet set;
  for (int i = 0; i < 256; ++i) set.text[i] = std::string(Cp437Utf8(static_cast<uint8_t>(i)));
  return set;
}

bool Printable(char c) { return c >= 0x20 && c < 0x7F; }

}  // namespace

const GlyphSet& Utf8Glyphs() {
  static const GlyphSet set = BuildUtf8Glyphs();
  return set;
}

GlyphSet LegacyGlyphs(std::string_view acsc, std::string_view smacs, std::string_view rmacs, std::string_view enacs) {
  GlyphSet set;
  // acsc pairs a VT100 line-drawing character with the terminal's own.
  std::array<char, 128> drawn{};
  const bool usable = !smacs.empty() && !rmacs.empty();
  for (size_t i = 0; usable && i + 1 < acsc.size(); i += 2) {
    if (Printable(acsc[i]) && Printable(acsc[i + 1])) drawn[static_cast<uint8_t>(acsc[i])] = acsc[i + 1];
  }
  for (int i = 0; i < 256; ++i) {
    const auto byte = static_cast<uint8_t>(i);
    const char line = Cp437LineDrawing(byte);
    if (line != 0 && drawn[static_cast<uint8_t>(line)] != 0) {
      set.text[i] = std::string(1, drawn[static_cast<uint8_t>(line)]);
      set.alternate[i] = true;
    } else {
      set.text[i] = std::string(1, Cp437Ascii(byte));
    }
  }
  set.enterAlternate = std::string(smacs);
  set.leaveAlternate = std::string(rmacs);
  if (usable) {
    set.enableAlternate = std::string(enacs);
    set.restoreAlternate = std::string(rmacs);
    if (enacs.find("\x1b(") != std::string_view::npos) set.restoreAlternate += "\x1b(B";
    if (enacs.find("\x1b)") != std::string_view::npos) set.restoreAlternate += "\x1b)B";
  }
  set.dotsForLoneHalves = true;
  return set;
}

int Palette256Index(int colour) { return kNearest256[colour & 15]; }

void InvalidatePresenter(Presenter& presenter) { presenter.valid = false; }

void SetPresenterMonochrome(Presenter& presenter, ColourMode terminalMode, bool on) {
  const ColourMode mode = on ? ColourMode::Mono : terminalMode;
  if (presenter.mode == mode) return;
  presenter.mode = mode;
  InvalidatePresenter(presenter);
}

std::string TooSmallMessage(TermSize size) {
  return "Dicedare needs 80x25; this terminal is " + std::to_string(size.cols) + "x" + std::to_string(size.rows) + ".";
}

std::string SgrForColours(uint8_t foreground, uint8_t background, ColourMode mode) {
  return FullSgr(foreground & 15, background & 15, mode);
}

bool PageBlinks(PageView page) {
  for (int i = 0; i < kPageCells; ++i) {
    const uint8_t ch = page[i * 2];
    const uint8_t attr = page[i * 2 + 1];
    if ((attr & 0x80) != 0 && !BlankGlyph(ch) && (attr & 15) != ((attr >> 4) & 7)) return true;
  }
  return false;
}

std::string PresentFrame(Presenter& p, const Frame& f) {
  std::string out;
  const bool fits = f.size.rows >= kScreenRows && f.size.cols >= kScreenCols;
  if (!p.valid || !(p.size == f.size)) {
    p.valid = true;
    p.size = f.size;
    p.tooSmall = !fits;
    p.shown.fill(0);
    p.border = -1;
    p.atRow = 0;
    p.fg = p.bg = -1;
    p.reverse = false;
    if (!fits) return DrawTooSmall(p, f.size);
  }
  if (p.tooSmall) return out;

  const Geometry g = Place(f.size);
  if (p.border != f.border) {
    p.border = f.border;
    out += DrawMargin(p, f.size, g);
  }

  const GlyphSet& glyphs = *p.glyphs;
  bool inAlternate = false;  // each frame leaves the terminal in its normal set
  std::string cells;
  std::array<RowWant, kScreenRows> want;
  for (int r = 0; r < kScreenRows; ++r) {
    for (int c = 0; c < kScreenCols; ++c) {
      want[r].looks[c] = PageCellLook(f.page, r * kScreenCols + c, f.blinkVisible, p.mode, glyphs);
      want[r].values[c] = ShownValue(want[r].looks[c]);
    }
  }
  Band band;
  if (p.scrollRows) {
    for (const int by : {-1, 1}) {
      const Band b = BestBand(p, want, by);
      if (b.gain > band.gain) band = b;
    }
  }
  for (int r = 0; r < kScreenRows; ++r) {
    if (band.gain >= kLeastScrollGain && r == band.top) {
      DrawBand(p, cells, band, want, g, inAlternate);
      r = band.bottom;
      continue;
    }
    DrawRowIfChanged(p, cells, r, want[r], g, inAlternate);
  }
  if (inAlternate) cells += glyphs.leaveAlternate;

  const bool wantVisible = (f.cursorShape & HiddenCursor) == 0;
  if (!cells.empty() && p.cursorVisible != 0) {
    out += "\x1b[?25l";  // no cursor running across the picture while it is drawn
    p.cursorVisible = 0;
  }
  out += cells;
  if (wantVisible) {
    const int style = CursorStyleFor(f.cursorShape);
    if (style != p.cursorStyle) {
      out += "\x1b[";
      AppendInt(out, style);
      out += " q";
      p.cursorStyle = style;
      if (style != kStyleOwn) p.styleChanged = true;
    }
    const int row = g.top + std::clamp(f.cursorRow, 1, kScreenRows);
    const int col = g.left + std::clamp(f.cursorCol, 1, kScreenCols);
    MoveTo(p, out, row, col, g, false);
    if (p.cursorVisible != 1) {
      out += "\x1b[?25h";
      p.cursorVisible = 1;
    }
  } else if (p.cursorVisible != 0) {
    out += "\x1b[?25l";
    p.cursorVisible = 0;
  }
  return out;
}

std::string RenderPageLines(PageView page, int rows, ColourMode mode, const GlyphSet& glyphs) {
  std::string out;
  rows = std::clamp(rows, 0, kScreenRows);
  for (int r = 0; r < rows; ++r) {
    int lastFg = -1, lastBg = -1;
    bool lastBlink = false;
    bool inAlternate = false;
    for (int c = 0; c < kScreenCols; ++c) {
      const int idx = r * kScreenCols + c;
      const uint8_t attr = page[idx * 2 + 1];
      const Look look = PageCellLook(page, idx, true, mode, glyphs);
      // The terminal blinks what stays behind; nobody is left to do it.
      const bool blink = (attr & 0x80) != 0 && look.glyph != ' ';
      const int fg = look.fg != kAnyFg ? look.fg : (lastFg >= 0 ? lastFg : 7);
      if (fg != lastFg || look.bg != lastBg || blink != lastBlink) {
        std::string sgr = FullSgr(fg, look.bg, mode);
        if (blink) sgr.insert(sgr.size() - 1, ";5");
        out += sgr;
        lastFg = fg;
        lastBg = look.bg;
        lastBlink = blink;
      }
      if (glyphs.alternate[look.glyph] != inAlternate) {
        inAlternate = !inAlternate;
        out += inAlternate ? glyphs.enterAlternate : glyphs.leaveAlternate;
      }
      out += glyphs.text[look.glyph];
    }
    if (inAlternate) out += glyphs.leaveAlternate;
    out += "\x1b[0m\r\n";
  }
  return out;
}

}  // namespace dd
