/*
 * Builds the SGR sequences that set the pen in each colour mode and counts their bytes. PenChange
 * writes the difference between two pens, AppendLayer a single colour; FullSgr and PenParamsFrom
 * are built on them. PenCost repeats their decisions arithmetically through LayerLength, so a
 * change to what one side writes must be made on the other too.
 */
#include "platform/vt/pen_encoding.h"

#include <algorithm>
#include <charconv>

namespace dd {

namespace {

// PC colour number (0..7) to the ANSI colour of the same name.
constexpr std::array<int, 8> kAnsiOf = {0, 4, 2, 6, 1, 5, 3, 7};

// The squared distance is enough, since distances are only compared with each other.
constexpr int Distance(Rgb a, Rgb b) {
  const int dr = a.r - b.r, dg = a.g - b.g, db = a.b - b.b;
  return dr * dr + dg * dg + db * db;
}

// Takes 16 to 255; a lower index would read before the start of kLevels. Index 130 is 114 into the
// colour cube, so its levels are 3, 1 and 0: 175, 95, 0. From 232 on come the greys, 8 to 238 in
// steps of 10.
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
      // Only a strictly nearer entry replaces the best, so a tie keeps the lowest index. Colour 7,
      // 170 in each part, gets grey 248 (168 each) rather than cube entry 145 (175 each).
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
      // Bright colours lie 60 above the plain ones: foreground 12 is 30 + 60 + 1 = 91, background
      // 9 is 40 + 60 + 4 = 104.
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
    // The pen the reset leaves, as far as the mode can rely on it: not bold, and in Mono not
    // reversed either. The -1 elsewhere differs from every real colour, so the layer is written
    // out. In Ansi8 an unknown pen to (12, 1) gives "0;1;31;44".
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
      // Only the low three bits count, so a bright background shows as its dark counterpart.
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
      // Mono has no background colours: any background but 0 becomes reverse.
      if ((bg != 0) != (fromBg != 0)) {
        Separate(params);
        params += bg != 0 ? "7" : "27";
      }
      break;
  }
  return params;
}

// The length of one layer's parameters where both layers are colours of
// their own, as AppendLayer writes them.
int LayerLength(int layer, int colour, ColourMode mode) {
  switch (mode) {
    case ColourMode::Direct: {
      const Rgb c = kTextPalette[colour & 15];
      // The 7 is "38;2;" plus the two separators between the parts: "38;2;170;85;0" is 7 + 3 + 2 +
      // 1 = 13.
      return 7 + IntLength(c.r) + IntLength(c.g) + IntLength(c.b);
    }
    case ColourMode::Palette256: return 5 + IntLength(kNearest256[colour & 15]);
    // Only bright backgrounds, 100 to 107, need three digits.
    default: return colour < 8 || layer == 38 ? 2 : 3;
  }
}

}  // namespace

void AppendInt(std::string& out, int value) {
  // Room for the longest int, 11 characters with its sign; to_chars adds no terminator, so the
  // append goes by res.ptr.
  char buf[12];
  const auto res = std::to_chars(buf, buf + sizeof buf, value);
  out.append(buf, res.ptr);
}

int IntLength(int value) { return value >= 100 ? 3 : value >= 10 ? 2 : 1; }

std::string FullSgr(int fg, int bg, ColourMode mode) {
  std::string params;
  // These two modes go through an unknown pen and so begin with a reset. The others just state
  // both colours, which leaves reverse as it was; a caller that needs it off must add 27 itself,
  // as SetMarginPen does.
  if (mode == ColourMode::Ansi8 || mode == ColourMode::Mono) {
    params = PenChange(-1, -1, fg, bg, mode);
  } else {
    AppendLayer(params, 38, fg, mode);
    params += ';';
    AppendLayer(params, 48, bg, mode);
  }
  return "\x1b[" + params + "m";
}

bool ReverseUsable(ColourMode mode) {
  return mode == ColourMode::Direct || mode == ColourMode::Palette256 || mode == ColourMode::Ansi16;
}

std::string PenParamsFrom(const Pen& from, const Pen& to, ColourMode mode) {
  std::string params = PenChange(from.fg, from.bg, to.fg, to.bg, mode);
  const bool reversedNow = from.fg >= 0 && from.bg >= 0 && from.reverse;  // an unknown pen is reset first
  if (to.reverse != reversedNow) {
    Separate(params);
    params += to.reverse ? "7" : "27";
  }
  return params;
}

int PenCost(const Pen& from, const Pen& to, const void* context) {
  if (from == to) return 0;
  const ColourMode mode = *static_cast<const ColourMode*>(context);
  // Bold and reverse make the parameters depend on both pens here, so they are built and measured;
  // the 3 is for ESC, [ and m.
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
  // One separator fewer than there are parts. In Ansi16, (7, 0) to (12, 9) costs 3 + 2 + 3 + 1 =
  // 9, the length of ESC [91;104m.
  return n + std::max(parts - 1, 0);
}

int Palette256Index(int colour) { return kNearest256[colour & 15]; }

std::string SgrForColours(uint8_t foreground, uint8_t background, ColourMode mode) {
  return FullSgr(foreground & 15, background & 15, mode);
}

}  // namespace dd
