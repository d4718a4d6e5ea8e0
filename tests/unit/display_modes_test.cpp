// The picture in the display modes a terminal may impose or the player may
// choose: monochrome sends attributes only, whatever colours the terminal
// has.
#include <gtest/gtest.h>

#include <array>
#include <iostream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "game/session.h"
#include "platform/scripted/scripted_platform.h"
#include "platform/vt/presenter.h"
#include "support/fixture.h"
#include "support/presenting_platform.h"
#include "support/sgr_parameters.h"

namespace dd {
namespace {

using test::SgrParameters;

class MonochromeGame : public ::testing::TestWithParam<ColourMode> {};

// A whole demo game with the B option at normal speed, on a terminal that
// could show colours: every SGR parameter is one of normal, bold, reverse,
// blink or their ends.
TEST_P(MonochromeGame, SendsAttributesOnlyOnAColourTerminal) {
  struct Done {};
  test::ResetGlobals();
  ScriptedPlatform sys;
  sys.args = {"BDS"};
  Presenter presenter;
  presenter.mode = GetParam();
  test::PresentingPlatform watch(sys, presenter);
  std::set<int> seen;
  size_t frames = 0;
  watch.onFrame = [&](const std::string& bytes, const Frame&, uint16_t) {
    ++frames;
    for (const int p : SgrParameters(bytes)) seen.insert(p);
  };
  SetPlatform(&watch);
  sys.onPoll = [&] {
    if (test::ScreenHas("Play again?")) throw Done{};
  };
  EXPECT_THROW(RunSession(), Done);
  SetPlatform(nullptr);
  EXPECT_TRUE(sys.monochrome);
  EXPECT_EQ(watch.presenter.mode, ColourMode::Mono);
  EXPECT_GT(frames, 1000u);
  const std::set<int> attributes = {0, 1, 5, 7, 22, 25, 27};
  for (const int p : seen) EXPECT_TRUE(attributes.count(p) == 1) << "SGR parameter " << p;
  EXPECT_TRUE(seen.count(7) == 1 && seen.count(1) == 1) << "reverse and bold both in use";
  // The farewell left on the screen and the console's colours alike.
  for (const int p : SgrParameters(RenderPageLines(video.pages[0], 25, watch.presenter.mode) +
                                   SgrForColours(14, 1, watch.presenter.mode))) {
    EXPECT_TRUE(attributes.count(p) == 1) << "SGR parameter " << p;
  }
}

std::string ModeName(const ::testing::TestParamInfo<ColourMode>& info) {
  static constexpr const char* kNames[] = {"direct", "palette256", "ansi16", "ansi8", "mono"};
  return kNames[static_cast<int>(info.param)];
}

INSTANTIATE_TEST_SUITE_P(Terminals, MonochromeGame,
                         ::testing::Values(ColourMode::Direct, ColourMode::Palette256, ColourMode::Ansi16,
                                           ColourMode::Ansi8),
                         ModeName);

// Off again, the terminal's own colours come back, and everything is drawn
// anew in them.
TEST(Monochrome, OffGivesTheTerminalsModeBackAndRedraws) {
  Presenter p;
  p.mode = ColourMode::Ansi16;
  p.valid = true;
  SetPresenterMonochrome(p, ColourMode::Ansi16, true);
  EXPECT_EQ(p.mode, ColourMode::Mono);
  EXPECT_FALSE(p.valid);
  p.valid = true;
  SetPresenterMonochrome(p, ColourMode::Ansi16, true);
  EXPECT_TRUE(p.valid) << "no change, no redraw";
  SetPresenterMonochrome(p, ColourMode::Ansi16, false);
  EXPECT_EQ(p.mode, ColourMode::Ansi16);
  EXPECT_FALSE(p.valid);
}

struct CharsetCase {
  const char* name;
  const char* smacs;
  const char* rmacs;
  const char* enacs;
  const char* enable;   // sent before the first smacs
  const char* restore;  // sent on every way out
};

void PrintTo(const CharsetCase& c, std::ostream* os) { *os << c.name; }

class LineDrawingSets : public ::testing::TestWithParam<CharsetCase> {};

// Where smacs shifts to the second set (SO), enacs designates that set as
// line drawing first; the way out shifts back and designates ASCII again.
TEST_P(LineDrawingSets, AreMadeReadyFirstAndGivenBackOnTheWayOut) {
  const CharsetCase& c = GetParam();
  const GlyphSet set = LegacyGlyphs("lqkxmjqq", c.smacs, c.rmacs, c.enacs);
  EXPECT_EQ(set.enableAlternate, c.enable);
  EXPECT_EQ(set.restoreAlternate, c.restore);
  EXPECT_EQ(set.alternate[218], *c.smacs != '\0') << "the corner in the line-drawing set";
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Terminals, LineDrawingSets,
    ::testing::Values(
        // xterm designates the first set itself: nothing to make ready.
        CharsetCase{"xterm", "\x1b(0", "\x1b(B", "", "", "\x1b(B"},
        CharsetCase{"tmux_screen_vt100", "\x0e", "\x0f", "\x1b(B\x1b)0", "\x1b(B\x1b)0", "\x0f\x1b(B\x1b)B"},
        CharsetCase{"linux", "\x0e", "\x0f", "\x1b)0", "\x1b)0", "\x0f\x1b)B"},
        // Without a way into the set there is no line drawing, and nothing to send.
        CharsetCase{"no_smacs", "", "\x0f", "\x1b)0", "", ""}),
    [](const ::testing::TestParamInfo<CharsetCase>& info) { return std::string(info.param.name); });

// ---- Eight colours against sixteen, cell by cell.

// A cell as a terminal shows it: its character and the PC colours of its
// two layers (the foreground means nothing on a blank).
struct Shown {
  std::string glyph;
  int fg = 7;
  int bg = 0;
  bool operator==(const Shown& o) const { return glyph == o.glyph && bg == o.bg && (glyph == " " || fg == o.fg); }
};

// The PC colour of ANSI colour n (0..7).
constexpr std::array<int, 8> kPcOfAnsi = {0, 4, 2, 6, 1, 5, 3, 7};

// The rows RenderPageLines draws, read back: SGR with bold as bright for
// eight colours, UTF-8 glyphs, a line end per row.
std::vector<std::vector<Shown>> ReadRendered(const std::string& bytes, bool boldIsBright) {
  std::vector<std::vector<Shown>> rows(1);
  int ansiFg = 7, ansiBg = 0;
  bool bold = false;
  size_t i = 0;
  while (i < bytes.size()) {
    if (bytes.compare(i, 2, "\x1b[") == 0) {
      const size_t end = bytes.find('m', i);
      for (int n : SgrParameters(bytes.substr(i, end + 1 - i))) {
        if (n == 0) ansiFg = 7, ansiBg = 0, bold = false;
        if (n == 1) bold = true;
        if (n == 22) bold = false;
        if (n >= 30 && n <= 37) ansiFg = n - 30;
        if (n >= 90 && n <= 97) ansiFg = n - 90 + 8;
        if (n >= 40 && n <= 47) ansiBg = n - 40;
        if (n >= 100 && n <= 107) ansiBg = n - 100 + 8;
      }
      i = end + 1;
    } else if (bytes.compare(i, 2, "\r\n") == 0) {
      rows.emplace_back();
      i += 2;
    } else {
      const auto lead = static_cast<unsigned char>(bytes[i]);
      const size_t len = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
      const int fg = kPcOfAnsi[ansiFg & 7] + ((ansiFg >= 8 || (boldIsBright && bold)) ? 8 : 0);
      const int bg = kPcOfAnsi[ansiBg & 7] + (ansiBg >= 8 ? 8 : 0);
      rows.back().push_back(Shown{bytes.substr(i, len), fg, bg});
      i += len;
    }
  }
  rows.pop_back();
  return rows;
}

bool HalfBlock(const std::string& g) { return g == "\u2580" || g == "\u2584"; }

// Why a cell that eight colours draw differently from sixteen may do so;
// empty when nothing explains it (a seam, a colour lost).
std::string WhyItDiffers(const std::vector<Shown>& row16, size_t c, const Shown& a, const Shown& b) {
  // Full blocks: sixteen draw a blank in the block's colour.
  if (a.glyph == " " && a.bg >= 8 && a.bg != 8 && b.glyph == "\u2588" && b.fg == a.bg) return "bright block as a glyph";
  if (a.glyph == " " && a.bg == 8 && b.glyph == "\u2592" && b.fg == 7 && b.bg == 0) return "dark grey block as a shade";
  if (a.glyph == b.glyph && !HalfBlock(a.glyph) && a.fg >= 8 && (a.fg & 7) == a.bg && b.bg == a.bg && b.fg != a.fg) {
    return "bright glyph on its own dark twin";
  }
  if (a.glyph == b.glyph && HalfBlock(a.glyph) && a.fg == 8 && a.bg == 0 && b.fg == 7 && b.bg == 0) {
    return "dark grey half block (a shadow) as grey";
  }
  // A pip: a half block whose neighbours left and right show its other
  // colour whole; its own dark twin becomes black.
  const auto solid = [&](size_t at, int colour) {
    return at < row16.size() && (row16[at].glyph == " " ? row16[at].bg == colour : false);
  };
  if (HalfBlock(a.glyph) && a.glyph == b.glyph && a.fg >= 8 && (a.fg & 7) == a.bg && b.fg == a.fg && b.bg == 0 &&
      c > 0 && solid(c - 1, a.fg) && solid(c + 1, a.fg)) {
    return "pip in its die's dark twin, turned black";
  }
  return {};
}

// Pages from a whole demo game at normal speed, every so many frames.
std::vector<std::array<uint8_t, kPageBytes>> GamePages(size_t every) {
  struct Done {};
  test::ResetGlobals();
  ScriptedPlatform sys;
  sys.args = {"DS"};
  test::PresentingPlatform watch(sys, Presenter{});
  std::vector<std::array<uint8_t, kPageBytes>> pages;
  size_t frames = 0;
  watch.onFrame = [&](const std::string&, const Frame&, uint16_t) {
    if (++frames % every == 0) pages.emplace_back(video.pages[0]);
  };
  SetPlatform(&watch);
  sys.onPoll = [&] {
    if (test::ScreenHas("Play again?")) throw Done{};
  };
  EXPECT_THROW(RunSession(), Done);
  SetPlatform(nullptr);
  pages.emplace_back(video.pages[0]);
  return pages;
}

// Every cell of a whole game's pictures where eight colours differ from
// sixteen is a pip, a block or a bright glyph that would vanish; no box or
// frame edge turns black, and no other colour changes.
TEST(EightColours, DifferFromSixteenOnlyWherePipsAndBrightColoursMust) {
  std::map<std::string, std::set<std::pair<int, int>>> why;
  int unexplained = 0;
  std::string examples;
  for (const auto& page : GamePages(25)) {
    const auto rows16 = ReadRendered(RenderPageLines(page, kScreenRows, ColourMode::Ansi16), false);
    const auto rows8 = ReadRendered(RenderPageLines(page, kScreenRows, ColourMode::Ansi8), true);
    ASSERT_EQ(rows16.size(), static_cast<size_t>(kScreenRows));
    // clang-format on
    ASSERT_EQ(rows8.size(), static_cast<size_t>(kScreenRows));
    for (int r = 0; r < kScreenRows; ++r) {
      ASSERT_EQ(rows16[r].size(), static_cast<size_t>(kScreenCols));
      ASSERT_EQ(rows8[r].size(), static_cast<size_t>(kScreenCols));
      for (size_t c = 0; c < kScreenCols; ++c) {
        const Shown& a = rows16[r][c];
        const Shown& b = rows8[r][c];
        if (a == b) continue;
        const std::string reason = WhyItDiffers(rows16[r], c, a, b);
        if (!reason.empty()) {
          why[reason].emplace(r + 1, static_cast<int>(c) + 1);
        } else if (++unexplained <= 8) {
          examples += " " + std::to_string(r + 1) + "," + std::to_string(c + 1) + " '" + a.glyph + "' " +
                      std::to_string(a.fg) + "/" + std::to_string(a.bg) + " -> '" + b.glyph + "' " +
                      std::to_string(b.fg) + "/" + std::to_string(b.bg);
        }
      }
    }
  }
  EXPECT_EQ(unexplained, 0) << "cells that differ for no reason:" << examples;
  EXPECT_FALSE(why["pip in its die's dark twin, turned black"].empty()) << "the dice's pips are among them";
  for (const auto& [reason, cells] : why)
    std::cout << "eight colours: " << cells.size() << " cells, " << reason << "\n";
}

// A row of half blocks in a bright colour over its dark twin, as a box's
// edge in a player's colour is: bold over the twin, never black, never
// another colour.
TEST(EightColours, BoxEdgesKeepTheirColours) {
  for (const uint8_t glyph : {uint8_t{223}, uint8_t{220}}) {
    for (int colour = 9; colour < 16; ++colour) {
      std::array<uint8_t, kPageBytes> page{};
      for (int i = 0; i < kPageCells; ++i) page[i * 2] = ' ', page[i * 2 + 1] = 0x07;
      for (int c = 10; c < 30; ++c) {
        page[(5 * kScreenCols + c) * 2] = glyph;
        page[(5 * kScreenCols + c) * 2 + 1] = static_cast<uint8_t>((colour & 7) << 4 | colour);
      }
      const auto rows = ReadRendered(RenderPageLines(page, kScreenRows, ColourMode::Ansi8), true);
      for (int c = 10; c < 30; ++c) {
        EXPECT_EQ(rows[5][c].fg, colour) << int(glyph) << " in " << colour << " at " << c;
        EXPECT_EQ(rows[5][c].bg, colour & 7) << int(glyph) << " in " << colour << " at " << c;
      }
    }
  }
}

}  // namespace
}  // namespace dd
