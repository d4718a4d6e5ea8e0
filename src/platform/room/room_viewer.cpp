/*
 * Turns a terminal's own description into the settings its pictures and text are drawn with.
 * ReadHello cleans the fields, SetUpViewer derives colour mode, glyphs and scrolling from them,
 * and the text functions then rely on the utf8 flag it set. OnPicture uses the stored size to map
 * mouse cells back to the centred picture.
 */
#include "platform/room/room_viewer.h"

#include <algorithm>
#include <cctype>
#include <charconv>

#include "platform/room/room_wire.h"
#include "platform/screen/cp437.h"
#include "platform/screen/screen.h"

namespace dd {

namespace {

// VT100's line-drawing set, which every terminal of that family has.
constexpr std::string_view kVt100Acsc = "``aaffggiijjkkllmmnnooppqqrrssttuuvvwwxxyyzz{{||}}~~";
constexpr size_t kLongestName = 40;
constexpr int kLargestSide = 1000;

// Cuts to 40 characters before filtering, so the result may be shorter still, or empty.
std::string CleanName(std::string_view name) {
  std::string out;
  for (const char c : name.substr(0, kLongestName)) {
    if (std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '.' || c == '_' || c == '+' || c == '-') out += c;
  }
  return out;
}

// The whole text must be a number of at least 1: "80x", "0", an empty or an overflowing value
// gives the fallback, while 5000 becomes 1000.
int ReadSide(const std::string& text, int fallback) {
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value < 1) return fallback;
  return std::min(value, kLargestSide);
}

// Only text is lowered, so part must be given in lower case.
bool Has(std::string_view text, std::string_view part) {
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  return lower.find(part) != std::string::npos;
}

bool XtermFamily(std::string_view term) {
  for (const char* family : {"xterm", "screen", "tmux", "rxvt", "alacritty", "kitty", "foot", "wezterm"}) {
    if (term.starts_with(family)) return true;
  }
  return false;
}

// The order matters: "xterm-256color" also starts with a family name and would stop at 16 colours,
// and "16color" also contains "color". A plain "vt100" matches nothing and gets Mono.
ColourMode ModeOf(const ViewerHello& hello) {
  if (hello.colorTerm == "truecolor" || hello.colorTerm == "24bit") return ColourMode::Direct;
  if (Has(hello.term, "256color")) return ColourMode::Palette256;
  if (XtermFamily(hello.term) || hello.term.starts_with("linux") || Has(hello.term, "16color")) {
    return ColourMode::Ansi16;
  }
  if (Has(hello.term, "color")) return ColourMode::Ansi8;
  return ColourMode::Mono;
}

}  // namespace

ViewerHello ReadHello(std::string_view body) {
  const auto fields = ReadFields(body);
  ViewerHello hello;
  const auto get = [&](std::string_view key) {
    const auto it = fields.find(key);
    return it == fields.end() ? std::string() : it->second;
  };
  if (const std::string term = CleanName(get("term")); !term.empty()) hello.term = term;
  hello.colorTerm = CleanName(get("colorterm"));
  hello.lang = CleanName(get("lang"));
  hello.size.cols = ReadSide(get("cols"), kScreenCols);
  hello.size.rows = ReadSide(get("rows"), kScreenRows);
  return hello;
}

std::string WriteHello(const ViewerHello& hello) {
  return WriteField("term", hello.term) + WriteField("colorterm", hello.colorTerm) + WriteField("lang", hello.lang) +
         WriteField("cols", std::to_string(hello.size.cols)) + WriteField("rows", std::to_string(hello.size.rows));
}

void SetUpViewer(RoomViewer& viewer, const ViewerHello& hello) {
  viewer.hello = hello;
  viewer.utf8 = Has(hello.lang, "utf-8") || Has(hello.lang, "utf8");
  Presenter& p = viewer.presenter;
  p.mode = ModeOf(hello);
  p.glyphs = &Utf8Glyphs();
  if (!viewer.utf8) {
    viewer.glyphs = LegacyGlyphs(kVt100Acsc, "\x1b(0", "\x1b(B");
    // The presenter now points into this viewer, so the viewer must stay at one address; in a
    // copy, p.glyphs would still aim at the old one.
    p.glyphs = &viewer.glyphs;
  }
  p.shiftCells = XtermFamily(hello.term);
  p.scrollRows = XtermFamily(hello.term);
  // A page paints block cells from their two colours, without reverse.
  p.swapColours = false;
  InvalidatePresenter(p);
}

std::string ViewerEnterBytes() { return "\x1b[?1049h\x1b[H\x1b[2J"; }

// Mouse reports, pen, cursor shape and cursor visibility are reset before the last sequence leaves
// the alternate screen that ViewerEnterBytes opened.
std::string ViewerLeaveBytes() { return "\x1b[?1006l\x1b[?1000l\x1b[0m\x1b[0 q\x1b[?25h\x1b[?1049l"; }

std::string ViewerText(const RoomViewer& viewer, std::string_view cp437) {
  std::string out;
  for (const char c : cp437) {
    const auto byte = static_cast<uint8_t>(c);
    if (viewer.utf8) {
      out += Cp437Utf8(byte);
    } else {
      out += Cp437Ascii(byte);
    }
  }
  return out;
}

// Each byte is judged alone: for C3 A9, one accented letter, C3 gives '?' and A9 is dropped, so a
// character split between two calls still gives one mark.
std::string ViewerBytes(const RoomViewer& viewer, std::string_view utf8) {
  if (viewer.utf8) return std::string(utf8);
  std::string out;
  for (const char c : utf8) {
    const auto byte = static_cast<uint8_t>(c);
    if (byte < 0x80) {
      out += c;
    } else if (byte >= 0xC0) {
      out += '?';  // one for each character's first byte
    }
  }
  return out;
}

// Cells count from 1 and the spare margin is halved, rounding down: on 100 columns by 30 rows the
// picture starts at row 3, column 11, which becomes 1, 1. A click outside the picture still leaves
// the event shifted; a terminal too small for the picture leaves it alone.
bool OnPicture(const RoomViewer& viewer, TermMouseEvent& event) {
  const TermSize size = viewer.hello.size;
  if (size.rows < kScreenRows || size.cols < kScreenCols) return false;
  event.row -= (size.rows - kScreenRows) / 2;
  event.col -= (size.cols - kScreenCols) / 2;
  return event.row >= 1 && event.row <= kScreenRows && event.col >= 1 && event.col <= kScreenCols;
}

}  // namespace dd
