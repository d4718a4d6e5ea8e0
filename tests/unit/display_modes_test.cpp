// The picture in the display modes a terminal may impose or the player may
// choose: monochrome sends attributes only, whatever colours the terminal
// has.
#include <gtest/gtest.h>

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

}  // namespace
}  // namespace dd
