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

namespace dd {
namespace {

// Every parameter of every SGR sequence (ESC [ ... m) in bytes.
std::vector<int> SgrParameters(const std::string& bytes) {
  std::vector<int> params;
  for (size_t i = bytes.find("\x1b["); i != std::string::npos; i = bytes.find("\x1b[", i + 1)) {
    size_t end = i + 2;
    while (end < bytes.size() && ((bytes[end] >= '0' && bytes[end] <= '9') || bytes[end] == ';')) ++end;
    if (end >= bytes.size() || bytes[end] != 'm') continue;
    const std::string body = bytes.substr(i + 2, end - i - 2);
    size_t at = 0;
    do {
      const size_t semi = std::min(body.find(';', at), body.size());
      params.push_back(semi == at ? 0 : std::stoi(body.substr(at, semi - at)));
      at = semi + 1;
    } while (at <= body.size());
  }
  return params;
}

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

}  // namespace
}  // namespace dd
