/*
 * Runs ShowPresentsScreen, ShowTitleScreen and DrawGameBoard against a scripted platform with
 * virtual time, then checks the text and colours left in the video pages, the moment each call
 * returns and the input it took. A screen call holds control until the screen ends, so a test sets
 * its settings, key presses, clicks and samples first. States in the middle of a call are caught
 * by scripted signals, whose handler copies page 0 into the fixture's Probe. With animation on,
 * the picture is composed on page 1 and brought to page 0, so many tests compare the two; in fast
 * mode or on the monochrome adapter page 1 must stay blank.
 */
#include "screens/title.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "game/dice.h"
#include "game/session.h"
#include "platform/devices/mouse.h"
#include "platform/screen/screen.h"
#include "screens/title_art.h"
#include "support/fixture.h"
#include "ui/attributes.h"
#include "ui/command_bar.h"
#include "ui/keys.h"
#include "ui/windows.h"

namespace dd::test {
namespace {

using Page = std::array<uint8_t, kPageBytes>;

// Snapshots of page 0 taken by signals scripted at chosen virtual times;
// they are delivered at the first pause at or after that time.
struct Sample {
  // The time the signal was delivered, which can be later than the time asked for. A test that
  // depends on an exact moment has to check this field.
  uint64_t at;
  Page page;
};
// What the signal handler needs: the platform for its clock, and a place for the snapshots, which
// are kept in order of delivery.
struct Probe {
  ScriptedPlatform* sys = nullptr;
  std::vector<Sample> samples;
};
// The handler is a plain function with no argument for context, so it finds the running test
// through this pointer. It is set only between SetUp and TearDown of a TitleTest.
Probe* probe = nullptr;

// Copies the whole page by value, so later drawing does not change a sample already taken.
void TakeSample(int) { probe->samples.push_back({probe->sys->now, video.pages[0]}); }

// Rows and columns count from 1, and each cell takes two bytes, the character and then its
// attribute. Row 2, column 3 is cell 82, so its character is byte 164 and its attribute byte 165.
uint8_t CharOf(const Page& page, int row, int col) { return page[((row - 1) * 80 + (col - 1)) * 2]; }
uint8_t AttrOf(const Page& page, int row, int col) { return page[((row - 1) * 80 + (col - 1)) * 2 + 1]; }
std::string RowOf(const Page& page, int row) {
  std::string out;
  for (int c = 1; c <= 80; ++c) out.push_back(static_cast<char>(CharOf(page, row, c)));
  return out;
}

// Turns a row of unsigned glyph bytes into a string, so it can be compared directly with what
// TextAt returns.
std::string ArtRow(const auto& glyphs) { return {glyphs.begin(), glyphs.end()}; }

// First column of a text centred between two columns, rounded down. Four characters in 57..79 give
// (137 - 4) / 2 = 66, so they fill 66..69; forty characters in 1..80 start at column 21.
int CentredCol(int left, int right, size_t length) { return (left + right + 1 - static_cast<int>(length)) / 2; }

enum class Which { Presents, Title };

void Show(Which which) {
  if (which == Which::Presents) {
    ShowPresentsScreen();
  } else {
    ShowTitleScreen();
  }
}

// GoogleTest finds this overload by argument lookup and uses it to name the parameter in its
// messages.
void PrintTo(Which which, std::ostream* os) { *os << (which == Which::Presents ? "Presents" : "Title"); }

// Fixture shared by the tests here. It adds fixed title texts, so their lengths and centred
// columns are known, and the sampling of page 0 in the middle of a call.
class TitleTest : public GameTest {
 protected:
  void SetUp() override {
    GameTest::SetUp();
    probe_.sys = &sys;
    probe = &probe_;
    // The handler that scripted signals reach, which is what makes SampleAt work.
    sys.SetQuitHandler(&TakeSample);
    texts.title = "Dicedare";
    texts.version = "v1.1";
    texts.notice = "Open source";
    texts.author = "Contributors";
    LoadFaceSet();
  }
  void TearDown() override {
    // The pointer aims into this fixture object, so it must not outlive it.
    probe = nullptr;
    GameTest::TearDown();
  }

  // Puts the platform, the detected screen, the setting and the palette in step. The palette is
  // set up last, once the adapter and the monochrome setting are both in place.
  void UseMonochromeAdapter() {
    sys.caps.colours = 2;
    DetectScreen();
    settings.monochrome = true;
    InitPalette();
  }

  // Must be called before the screen is shown. The snapshot is taken at the first pause at or
  // after this time, and none is taken if the screen ends earlier.
  void SampleAt(uint64_t ms) { sys.At(ms).Signal(1); }

  // Virtual time of the k-th change of the clock's seconds after `from`.
  uint64_t ChangeTime(uint64_t from, int k) const {
    // Milliseconds from midnight to the start of the test. Virtual time starts at 0 there, so
    // adding this offset gives the time of day.
    const ClockTime& t = sys.startTime;
    const uint64_t offset = ((t.hour * 60ull + t.minute) * 60ull + t.second) * 1000ull + t.hundredths * 10ull;
    // Rounds up to the next whole second, strictly after the given time. With a start 950 ms into
    // a second and from = 185, the sum is 1135 past that second, which rounds to 2000, so the
    // first change comes at 1050 and the second at 2050.
    const uint64_t first = ((offset + from) / 1000 + 1) * 1000 - offset;
    return first + 1000ull * static_cast<uint64_t>(k - 1);
  }

  // The expected content of a page nobody drew on: spaces in attribute 0x07. Tests compare page 1
  // with it to show that no hidden page was used.
  static Page BlankPage() {
    Page page{};
    for (int i = 0; i < kPageCells; ++i) {
      page[i * 2] = ' ';
      page[i * 2 + 1] = 0x07;
    }
    return page;
  }

  Probe probe_;
};

// --- The 2- and 30-second rules ----------------------------------------

enum class Setup { Colour, Fast, MonoAdapter };
// KeysAtStart and Demo both end the screen on the second change of the seconds; with None it runs
// until the thirtieth.
enum class Input { KeysAtStart, None, Demo };

struct TimingCase {
  const char* name;
  Which which;
  Setup setup;
  uint16_t startHundredths;  // where in its second the clock starts
  Input input;
};

void PrintTo(const TimingCase& t, std::ostream* os) { *os << t.name; }

class TimingTest : public TitleTest, public ::testing::WithParamInterface<TimingCase> {};

// The end is tied to changes of the clock's seconds, not to elapsed time, so the same input gives
// different durations depending on where in its second the clock starts. The late starts, at 95
// and 99 hundredths, are there to tell the two rules apart.
TEST_P(TimingTest, EndsOnTheCountedChangesOfTheSeconds) {
  const TimingCase& t = GetParam();
  if (t.setup == Setup::MonoAdapter) UseMonochromeAdapter();
  settings.fastMode = t.setup == Setup::Fast;
  settings.demoMode = t.input == Input::Demo;
  sys.startTime.hundredths = t.startHundredths;
  // The presents screen starts counting after its 37 slide steps of 5 ms,
  // the title screen after its opening of 41 passes of 8 ms.
  const uint64_t opening = t.which == Which::Presents ? 185 : 328;
  // Fast mode and the monochrome adapter have no opening animation, so there the count begins at
  // once.
  const uint64_t animationStart = t.setup == Setup::Colour ? opening : 0;
  const int changes = t.input == Input::None ? 30 : 2;
  const uint64_t due = ChangeTime(animationStart, changes);
  // Both keys are waiting from the very start, yet the screen must hold until the second change; a
  // key pressed early is kept, not dropped.
  if (t.input == Input::KeysAtStart) sys.At(0).Type("xy");
  if (t.input == Input::None) {
    // One sample on each side of the second change. With the clock starting on a full second these
    // are taken at 1700 and 2300 ms, and the prompt may appear only in the later one.
    SampleAt(ChangeTime(animationStart, 2) - 300);
    SampleAt(ChangeTime(animationStart, 2) + 300);
  }

  Show(t.which);

  EXPECT_GE(sys.now, due);
  // The margin covers the pass of the animation loop in which the change is noticed.
  EXPECT_LT(sys.now, due + 20) << "ends in the pass that counts the change";
  EXPECT_EQ(screen.selectedPage, 0);
  if (t.input == Input::KeysAtStart) {
    // The first key ends the screen and is read; the second still waits.
    EXPECT_EQ(LastKey, 'x');
    ASSERT_TRUE(sys.KeyWaiting());
    EXPECT_EQ(sys.ReadKeyByte(), 'y');
  } else {
    EXPECT_EQ(LastKey, 0);
  }
  if (t.input == Input::None) {
    // The first change comes up to one second after the count starts and 29 whole seconds follow,
    // so the wait lies between 29 and 30 seconds, plus the last pass. Starting at 0 hundredths,
    // the presents screen ends about 29815 ms after its slide.
    EXPECT_GE(sys.now - animationStart, 29000u);
    EXPECT_LT(sys.now - animationStart, 30020u);
    ASSERT_EQ(probe_.samples.size(), 2u);
    EXPECT_EQ(RowOf(probe_.samples[0].page, 25).find("AnyKey"), std::string::npos) << "not before two changes";
    EXPECT_NE(RowOf(probe_.samples[1].page, 25).find("AnyKey-Continue"), std::string::npos);
  }
  const std::string bar = RowBytes(25);
  if (t.input == Input::Demo) {
    EXPECT_NE(bar.find("(Demo Mode)"), std::string::npos);
  } else if (t.which == Which::Presents) {
    EXPECT_EQ(bar, std::string(80, ' ')) << "the presents screen leaves an empty bar";
  } else {
    EXPECT_NE(bar.find("AnyKey-Continue"), std::string::npos);
  }
  // Without a hidden page in use, nothing is drawn on page 1.
  if (t.setup == Setup::Colour) {
    EXPECT_NE(video.pages[1], BlankPage());
  } else {
    EXPECT_EQ(video.pages[1], BlankPage());
  }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Seconds, TimingTest,
    ::testing::Values(TimingCase{"PresentsKey", Which::Presents, Setup::Colour, 0, Input::KeysAtStart},
                      TimingCase{"PresentsKeyLateInSecond", Which::Presents, Setup::Colour, 95, Input::KeysAtStart},
                      TimingCase{"PresentsNoInput", Which::Presents, Setup::Colour, 0, Input::None},
                      TimingCase{"PresentsNoInputMidSecond", Which::Presents, Setup::Colour, 50, Input::None},
                      TimingCase{"PresentsDemo", Which::Presents, Setup::Colour, 30, Input::Demo},
                      TimingCase{"PresentsFastKey", Which::Presents, Setup::Fast, 0, Input::KeysAtStart},
                      TimingCase{"PresentsFastNoInput", Which::Presents, Setup::Fast, 70, Input::None},
                      TimingCase{"PresentsMonoAdapterKey", Which::Presents, Setup::MonoAdapter, 10, Input::KeysAtStart},
                      TimingCase{"TitleKey", Which::Title, Setup::Colour, 0, Input::KeysAtStart},
                      TimingCase{"TitleKeyLateInSecond", Which::Title, Setup::Colour, 99, Input::KeysAtStart},
                      TimingCase{"TitleNoInput", Which::Title, Setup::Colour, 0, Input::None},
                      TimingCase{"TitleNoInputMidSecond", Which::Title, Setup::Colour, 40, Input::None},
                      TimingCase{"TitleDemo", Which::Title, Setup::Colour, 0, Input::Demo},
                      TimingCase{"TitleFastKey", Which::Title, Setup::Fast, 20, Input::KeysAtStart},
                      TimingCase{"TitleMonoAdapterNoInput", Which::Title, Setup::MonoAdapter, 0, Input::None}),
    [](const auto& info) { return std::string(info.param.name); });

class ClickTest : public TitleTest, public ::testing::WithParamInterface<Which> {
 protected:
  void SetUp() override {
    TitleTest::SetUp();
    MouseDetect();
    // Set after the detection, so that the tests do not depend on what it found.
    mouse.mousePresent = true;
  }
};

// Unlike a key, which waits in the buffer, a click made before the second change is not
// remembered. The screen then runs its full thirty changes as if there had been no input.
TEST_P(ClickTest, AClickBeforeTwoChangesIsLost) {
  const uint64_t start = GetParam() == Which::Presents ? 185 : 328;
  sys.At(500).Click(20, 40);
  Show(GetParam());
  // clang-format on
  EXPECT_GE(sys.now, ChangeTime(start, 30));
  EXPECT_LT(sys.now, ChangeTime(start, 30) + 20);
}

// By 5500 ms two changes have passed for both screens, so the click ends the screen within one
// pass and its button is still recorded afterwards.
TEST_P(ClickTest, AClickAfterTwoChangesEndsTheScreen) {
  sys.At(5500).Click(20, 40);
  Show(GetParam());
  EXPECT_GE(sys.now, 5500u);
  EXPECT_LT(sys.now, 5520u);
  EXPECT_GT(mouse.buttons, 0);
}

INSTANTIATE_TEST_SUITE_P(Screens, ClickTest, ::testing::Values(Which::Presents, Which::Title), [](const auto& info) {
  return std::string(info.param == Which::Presents ? "Presents" : "Title");
});

// --- The presents screen ------------------------------------------------

TEST_F(TitleTest, PresentsScreenIsComposedOnPageOneAndSlidIn) {
  SampleAt(185);  // right after the last slide step, before any animation
  sys.Type("x");
  ShowPresentsScreen();
  ASSERT_FALSE(probe_.samples.empty());
  const Sample& s = probe_.samples.front();
  // The test needs exactly the moment between the slide and the animation. A later delivery could
  // show colours that have already moved, and the cell by cell comparison below would fail for the
  // wrong reason.
  ASSERT_EQ(s.at, 185u);
  const Page& shown = s.page;
  // Page 1 is read after the screen has ended, so the comparison also requires that the animation
  // left the composed picture alone.
  const Page& composed = video.pages[1];
  const uint8_t field = MakeAttr(palette.tableColor, 0);
  EXPECT_EQ(sys.border, palette.tableColor);

  for (int r = 1; r <= 25; ++r) {
    for (int c = 1; c <= 80; ++c) {
      // The part of the page that slides in, frame included. Around it page 0 must show plain
      // table colour, even though something was composed on page 1.
      const bool slid = r >= 2 && r <= 24 && c >= 4 && c <= 77;
      if (slid) {
        ASSERT_EQ(CharOf(shown, r, c), CharOf(composed, r, c)) << r << "," << c;
        ASSERT_EQ(AttrOf(shown, r, c), AttrOf(composed, r, c)) << r << "," << c;
      } else {
        ASSERT_EQ(CharOf(shown, r, c), ' ') << r << "," << c;
        ASSERT_EQ(AttrOf(shown, r, c), field) << r << "," << c;
      }
    }
  }

  // " Presents" turned one more character on every row, P first on row 3.
  EXPECT_EQ(TextAt(3, 5, 9, 1), "Presents ");
  EXPECT_EQ(TextAt(4, 5, 9, 1), "resents P");
  // The pattern first repeats on row 12, but the box covers that row, so the check uses row 21,
  // two full turns of nine below row 3.
  EXPECT_EQ(TextAt(21, 5, 72, 1), TextAt(3, 5, 72, 1));  // nine rows on, the same again
  const std::string word = " Presents";
  for (int r = 3; r <= 23; ++r) {
    for (int c = 5; c <= 76; ++c) {
      // The box hides the pattern here. Its shadow is not left out, because a shadow cell changes
      // colour but keeps its character.
      const bool underBox = r >= 10 && r <= 16 && c >= 6 && c <= 74;
      if (underBox) continue;
      // Index 0 of the word is the space. Row 3, column 5 gives (0 + 1) % 9 = 1, the P; one row
      // down the index is 2, so each row starts one letter further on.
      ASSERT_EQ(CharOf(composed, r, c), static_cast<uint8_t>(word[(c - 5 + r - 2) % 9])) << r << "," << c;
    }
  }

  // Bars mirrored around row 13, white text on colours 1..7, over the frame rows too.
  for (int k = 0; k <= 11; ++k) {
    for (int c = 5; c <= 76; ++c) {
      if (c >= 6 && c <= 75 && (13 - k >= 10 || 13 + k <= 17)) continue;  // the box and its shadow
      const uint8_t above = AttrOf(composed, 13 - k, c);
      ASSERT_EQ(above, AttrOf(composed, 13 + k, c)) << k << "," << c;
      ASSERT_EQ(above & 0x0F, 15);
      ASSERT_GE(above >> 4, 1);
      ASSERT_LE(above >> 4, 7);
    }
  }

  // The frame around the field.
  EXPECT_EQ(CharOf(composed, 2, 4), 219);
  EXPECT_EQ(AttrOf(composed, 2, 4), MakeAttr(0, 15));
  EXPECT_EQ(CharOf(composed, 24, 77), 219);
  EXPECT_EQ(CharOf(composed, 2, 40), 223);
  EXPECT_EQ(CharOf(composed, 24, 40), 220);

  // The banner box: letters, subtitle, shadow, and the saved logo.
  EXPECT_EQ(CharOf(composed, 10, 6), 219);
  EXPECT_EQ(AttrOf(composed, 10, 6), MakeAttr(2, 11));
  EXPECT_EQ(CharOf(composed, 16, 74), 219);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(TextAt(11 + i, 8, 65, 1), ArtRow(PresentsBanner[i]));
    for (int c = 8; c <= 72; ++c) EXPECT_EQ(AttrAt(11 + i, c, 1), MakeAttr(2, 14));
  }
  const int subCol = CentredCol(1, 80, kMakerSubtitle.size());
  EXPECT_EQ(TextAt(15, subCol, static_cast<int>(kMakerSubtitle.size()), 1), std::string(kMakerSubtitle));
  EXPECT_EQ(AttrAt(15, subCol, 1), MakeAttr(2, 15));
  EXPECT_EQ(AttrAt(17, 7, 1), palette.shadowAttr);
  EXPECT_EQ(AttrAt(11, 75, 1), palette.shadowAttr);

  for (int r = 0; r < 7; ++r) {
    for (int c = 0; c < 69; ++c) {
      // The snapshot holds the box as 7 rows of 69 cells, character before attribute. Its cell (1,
      // 2) is number 71, bytes 142 and 143, and stands at row 11, column 8, the first cell of the
      // banner.
      const size_t i = static_cast<size_t>(r * 69 + c) * 2;
      ASSERT_EQ(logoSnapshot[i], CharOf(composed, 10 + r, 6 + c)) << r << "," << c;
      ASSERT_EQ(logoSnapshot[i + 1], AttrOf(composed, 10 + r, 6 + c)) << r << "," << c;
    }
  }
  EXPECT_EQ(LastKey, 'x');
}

// Looks at the state left at the end. A letter must have one attribute over its whole block, a
// bright foreground on the box's background, while the gaps between letters keep the colour they
// were drawn in.
TEST_F(TitleTest, PresentsLettersFlickerOneWholeLetterAtATime) {
  ShowPresentsScreen();  // no input: 30 seconds of animation
  std::set<int> inSpan;
  int recoloured = 0;
  for (const LetterSpan& span : LetterSpans) {
    const uint8_t attr = AttrAt(11, span.firstCol);
    if (attr != MakeAttr(2, 14)) ++recoloured;
    EXPECT_EQ(attr >> 4, 2);
    EXPECT_GE(attr & 0x0F, 8);
    for (int r = 11; r <= 14; ++r) {
      for (int c = span.firstCol; c < span.firstCol + span.width; ++c) {
        EXPECT_EQ(AttrAt(r, c), attr) << r << "," << c;
        inSpan.insert(c);
      }
    }
  }
  // At least one letter must differ from its first colour, or the checks above would also pass on
  // a screen that never moved.
  EXPECT_GT(recoloured, 0);
  for (int r = 11; r <= 14; ++r) {
    for (int c = 8; c <= 72; ++c) {
      if (inSpan.count(c) == 0) { EXPECT_EQ(AttrAt(r, c), MakeAttr(2, 14)) << "gap " << r << "," << c; }
    }
    EXPECT_EQ(TextAt(r, 8, 65), ArtRow(PresentsBanner[r - 11])) << "the animation changes colours only";
  }
}

TEST_F(TitleTest, PresentsBarsTravelRoundTheBannerBoxAndLeaveItAlone) {
  ShowPresentsScreen();  // no input: 30 seconds, some 300 moves of the bars
  // Above and below the box whole rows move; beside it only the edge cells.
  for (int r = 2; r <= 24; ++r) {
    if (r >= 10 && r <= 17) {
      EXPECT_EQ(AttrAt(r, 5), AttrAt(r, 76)) << r;
    } else {
      for (int c = 6; c <= 76; ++c) EXPECT_EQ(AttrAt(r, c), AttrAt(r, 5)) << r << "," << c;
    }
  }
  // The shadow starts one row below the top of the box and one column in from its left side. Cells
  // (10,75) and (17,6) are therefore still part of the bars and must move with them.
  EXPECT_EQ(AttrAt(10, 75), AttrAt(10, 76));
  EXPECT_EQ(AttrAt(17, 6), AttrAt(17, 5));
  // The box keeps its colours except where its letters flicker; the shadow stays.
  for (int r = 0; r < 7; ++r) {
    for (int c = 0; c < 69; ++c) {
      const int row = 10 + r;
      const int col = 6 + c;
      bool letter = false;
      for (const LetterSpan& span : LetterSpans) {
        letter = letter || (row >= 11 && row <= 14 && col >= span.firstCol && col < span.firstCol + span.width);
      }
      // Letter cells may have any flicker colour at the end, so they are left out; the rest of the
      // box must still match the snapshot taken of it.
      if (letter) continue;
      ASSERT_EQ(AttrAt(row, col), logoSnapshot[static_cast<size_t>(r * 69 + c) * 2 + 1]) << row << "," << col;
    }
  }
  for (int c = 7; c <= 75; ++c) EXPECT_EQ(AttrAt(17, c), palette.shadowAttr) << c;
  for (int r = 11; r <= 16; ++r) EXPECT_EQ(AttrAt(r, 75), palette.shadowAttr) << r;
}

struct BarCase {
  const char* name;
  bool monochrome;
};

void PrintTo(const BarCase& t, std::ostream* os) { *os << t.name; }

class BarsTest : public TitleTest, public ::testing::WithParamInterface<BarCase> {};

TEST_P(BarsTest, MovingBarsKeepTheFrameRowsOnlyInMonochrome) {
  settings.monochrome = GetParam().monochrome;
  InitPalette();
  // The first twelve draws colour the bars, rows 2 and 24 last: rows 2..3
  // and 23..24 start in colour 3, which monochrome keeps apart from the rest.
  sys.ForceRandom({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 2});
  // One sample a second from 1.5 to 29.5 seconds. They must be spread out, because the moving
  // colours may happen to match the first ones at any single moment.
  for (int s = 1; s <= 29; ++s) SampleAt(1000ull * s + 500);
  ShowPresentsScreen();
  ASSERT_EQ(probe_.samples.size(), 29u);
  // A drawn 2 gives colour 3 and a drawn 0 gives colour 1, so colour 3 starts on the two outermost
  // bars and nowhere else.
  const uint8_t first = MakeAttr(3, 15);
  int frameChanged = 0;
  int innerChanged = 0;
  for (const Sample& s : probe_.samples) {
    for (int row : {2, 24}) {
      bool same = true;
      for (int c = 5; c <= 76; ++c) same = same && AttrOf(s.page, row, c) == first;
      if (!same) ++frameChanged;
    }
    // Row 3 starts in the same colour as the frame row above it, but it has to change in both
    // modes. This shows that the frame rows stay still in monochrome while the bars next to them
    // move.
    if (AttrOf(s.page, 3, 5) != first) ++innerChanged;
  }
  EXPECT_GT(innerChanged, 0) << "the bars move";
  if (GetParam().monochrome) {
    EXPECT_EQ(frameChanged, 0);
  } else {
    EXPECT_GT(frameChanged, 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Modes, BarsTest, ::testing::Values(BarCase{"Colour", false}, BarCase{"Monochrome", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// Without the hidden page the same picture must land on page 0, and the logo must still be saved
// for later use.
TEST_F(TitleTest, FastModeDrawsThePresentsScreenStraightOnPageZero) {
  settings.fastMode = true;
  sys.Type("x");
  ShowPresentsScreen();
  EXPECT_EQ(video.pages[1], BlankPage());
  for (int i = 0; i < 4; ++i) EXPECT_EQ(TextAt(11 + i, 8, 65), ArtRow(PresentsBanner[i]));
  EXPECT_EQ(TextAt(3, 5, 9), "Presents ");
  EXPECT_EQ(ReadChar(10, 6), 219);
  EXPECT_EQ(logoSnapshot[0], 219);
}

// --- The title screen ---------------------------------------------------

TEST_F(TitleTest, TitleScreenShowsTrayArtTextsAndOpensFromTheCentre) {
  sys.Type("x");
  ShowTitleScreen();
  EXPECT_EQ(LastKey, 'x');
  EXPECT_EQ(sys.border, palette.tableColor);
  const Page& composed = video.pages[1];
  const uint8_t tray = MakeAttr(palette.playAreaColor, 15);

  // Tray on the left, boxed title on the right with its solid shadow.
  EXPECT_EQ(CharOf(composed, 2, 3), 219);
  EXPECT_EQ(AttrOf(composed, 2, 3), tray);
  EXPECT_EQ(CharOf(composed, 22, 54), 219);
  EXPECT_EQ(CharOf(composed, 2, 57), kFrameStyles[3][0]);
  EXPECT_EQ(AttrOf(composed, 2, 57), MakeAttr(5, 14));
  EXPECT_EQ(CharOf(composed, 22, 78), kFrameStyles[3][3]);
  EXPECT_EQ(CharOf(composed, 2, 79), 220);
  EXPECT_EQ(AttrOf(composed, 10, 79), MakeAttr(0, 0));
  EXPECT_EQ(CharOf(composed, 23, 60), 223);

  // The art, then version, notice and author centred in the box.
  for (int i = 0; i < 16; ++i) { EXPECT_EQ(TextAt(3 + i, 58, 20, 1), ArtRow(TitleBanner[i])) << "row " << 3 + i; }
  const std::vector<std::pair<int, std::string>> lines = {{19, texts.version}, {20, texts.notice}, {21, texts.author}};
  for (const auto& [row, text] : lines) {
    const int col = CentredCol(57, 79, text.size());
    EXPECT_EQ(TextAt(row, col, static_cast<int>(text.size()), 1), text);
    EXPECT_EQ(AttrAt(row, col, 1), MakeAttr(5, 15));
  }
  const int versionCol = CentredCol(57, 79, texts.version.size());
  for (int c = 58; c <= 77; ++c) {
    // The version is written over the art, so its cells no longer hold the art's glyphs.
    if (c >= versionCol && c < versionCol + static_cast<int>(texts.version.size())) continue;
    EXPECT_EQ(CharOf(composed, 19, c), TitleBanner[16][c - 58]) << c;
  }
  const int dedicationCol = CentredCol(1, 80, kDedication.size());
  EXPECT_EQ(TextAt(24, dedicationCol, static_cast<int>(kDedication.size()), 1), std::string(kDedication));
  EXPECT_EQ(AttrAt(24, dedicationCol, 1), MakeAttr(palette.tableColor, 15));

  // The letter columns, on the composed page and again on screen at the end.
  struct Column {
    int col, rows;
    uint8_t colour;
  };
  // The outer columns reach down to row 19 and the middle one ends on row 18. Checking page 0 as
  // well shows that these colours are back in place once the screen has ended.
  for (const Column& k : {Column{58, 17, 12}, Column{65, 16, 15}, Column{72, 17, 11}}) {
    for (int r = 3; r < 3 + k.rows; ++r) {
      for (int c = k.col; c < k.col + 6; ++c) {
        if (r == 19 && c >= versionCol && c < versionCol + static_cast<int>(texts.version.size())) continue;
        EXPECT_EQ(AttrAt(r, c, 1), MakeAttr(5, k.colour)) << r << "," << c;
        EXPECT_EQ(AttrAt(r, c), MakeAttr(5, k.colour)) << r << "," << c;
      }
    }
  }
  for (int r = 3; r <= 18; ++r) {
    EXPECT_EQ(AttrAt(r, 64, 1), MakeAttr(5, 9));
    EXPECT_EQ(AttrAt(r, 71, 1), MakeAttr(5, 9));
  }

  // Dice stand on the tray's places.
  int dice = 0;
  // The tray has 4 by 5 places for dice, with corners at rows 3, 8, 13, 18 and columns 5, 15, 25,
  // 35, 45. A solid block in the corner cell means the place is taken.
  for (int row = 3; row <= 18; row += 5) {
    for (int col = 5; col <= 45; col += 10) {
      if (CharOf(composed, row, col) == 219) ++dice;
    }
  }
  EXPECT_GE(dice, 10);

  // Everything outside the tray (where the animation adds dice) and the bar
  // row reached page 0.
  for (int r = 1; r <= 24; ++r) {
    for (int c = 1; c <= 80; ++c) {
      if (r >= 3 && r <= 22 && c >= 4 && c <= 53) continue;
      ASSERT_EQ(ReadChar(r, c), CharOf(composed, r, c)) << r << "," << c;
    }
  }
}

// The samples must show each letter column in a single bright colour and a tray that changed
// between them. Which colours and dice come up is left to chance, so no particular ones are
// expected.
TEST_F(TitleTest, TitleAnimationFlickersLetterColumnsAndAddsDice) {
  SampleAt(3000);
  SampleAt(12000);
  ShowTitleScreen();  // no input: 30 seconds
  ASSERT_EQ(probe_.samples.size(), 2u);
  for (const Sample& s : probe_.samples) {
    for (int col : {58, 65, 72}) {
      const uint8_t attr = AttrOf(s.page, 3, col);
      EXPECT_EQ(attr >> 4, 5);
      EXPECT_GE(attr & 0x0F, 8);
      // Stops at row 18, the last row that the three columns share and that the version text does
      // not touch.
      for (int r = 3; r <= 18; ++r) {
        for (int c = col; c < col + 6; ++c) EXPECT_EQ(AttrOf(s.page, r, c), attr);
      }
    }
  }
  bool trayChanged = false;
  for (int r = 3; r <= 21 && !trayChanged; ++r) {
    for (int c = 4; c <= 53; ++c) {
      trayChanged = trayChanged || CharOf(probe_.samples[0].page, r, c) != CharOf(probe_.samples[1].page, r, c) ||
                    AttrOf(probe_.samples[0].page, r, c) != AttrOf(probe_.samples[1].page, r, c);
    }
  }
  EXPECT_TRUE(trayChanged);
  // Whatever the flicker last chose, the letter columns must end in their fixed colours.
  EXPECT_EQ(AttrAt(3, 58), MakeAttr(5, 12));
  EXPECT_EQ(AttrAt(3, 65), MakeAttr(5, 15));
  EXPECT_EQ(AttrAt(3, 72), MakeAttr(5, 11));
}

TEST_F(TitleTest, MonochromeTitleDiceAreColourFourteenWithPipsSix) {
  UseMonochromeAdapter();
  SampleAt(4000);
  ShowTitleScreen();
  ASSERT_EQ(probe_.samples.size(), 1u);
  // Checks both the picture during the animation and the final one, so dice added along the way
  // must follow the same rule as the first ones.
  for (const Page* page : {&probe_.samples[0].page, &video.pages[0]}) {
    int dice = 0;
    for (int row = 3; row <= 18; row += 5) {
      for (int col = 5; col <= 45; col += 10) {
        if (CharOf(*page, row, col) != 219) continue;
        ++dice;
        // A die is 3 rows by 7 columns, with one more row below it for its shadow. That row begins
        // one cell in, so its first cell still shows the tray's background.
        for (int r = row; r < row + 3; ++r) {
          for (int c = col; c < col + 7; ++c) ASSERT_EQ(AttrOf(*page, r, c), MakeAttr(6, 14)) << r << "," << c;
        }
        EXPECT_EQ(AttrOf(*page, row + 3, col), MakeAttr(palette.playAreaColor, 14));
        for (int c = col + 1; c < col + 7; ++c) EXPECT_EQ(AttrOf(*page, row + 3, c), MakeAttr(0, 14));
      }
    }
    EXPECT_GE(dice, 10);
  }
  EXPECT_EQ(video.pages[1], BlankPage());
}

TEST_F(TitleTest, BannersKeepToTheirLetterCells) {
  static_assert(PresentsBanner.size() == 4 && PresentsBanner[0].size() == 65);
  static_assert(TitleBanner.size() == 17 && TitleBanner[0].size() == 20);
  const std::set<uint8_t> glyphs = {' ', 219, 220, 223};

  // Presents: art column j stands at screen column 7 + j.
  const std::vector<std::pair<int, int>> spans = {{8, 7},  {16, 4}, {21, 7}, {29, 7}, {37, 7},
                                                  {45, 7}, {53, 4}, {58, 7}, {66, 7}};
  ASSERT_EQ(LetterSpans.size(), spans.size());
  for (size_t k = 0; k < spans.size(); ++k) {
    EXPECT_EQ(LetterSpans[k].firstCol, spans[k].first);
    EXPECT_EQ(LetterSpans[k].width, spans[k].second);
  }
  for (int j = 1; j <= 65; ++j) {
    // The array index is j - 1, so a screen column c is found at index c - 8.
    const int col = 7 + j;
    bool inLetter = false;
    for (const auto& [first, width] : spans) inLetter = inLetter || (col >= first && col < first + width);
    for (int r = 0; r < 4; ++r) {
      EXPECT_EQ(glyphs.count(PresentsBanner[r][j - 1]), 1u);
      if (!inLetter) { EXPECT_EQ(PresentsBanner[r][j - 1], ' ') << "column " << col; }
    }
  }
  for (const auto& [first, width] : spans) {
    int ink = 0;
    for (int r = 0; r < 4; ++r) {
      for (int c = first; c < first + width; ++c) ink += PresentsBanner[r][c - 8] != ' ';
    }
    EXPECT_GT(ink, 0) << "letter at " << first;
  }

  // Title: three columns of stacked letters; counted in half rows, the outer
  // columns hold three letters each and the middle one two.
  for (int r = 0; r < 17; ++r) {
    for (int c = 0; c < 20; ++c) EXPECT_EQ(glyphs.count(TitleBanner[r][c]), 1u);
    // Indexes 6 and 13 are screen columns 64 and 71, the gaps between the stacks. A glyph there
    // would join two letters and fall outside the columns that are recoloured.
    EXPECT_EQ(TitleBanner[r][6], ' ');
    EXPECT_EQ(TitleBanner[r][13], ' ');
  }
  for (int c = 7; c <= 12; ++c) EXPECT_EQ(TitleBanner[16][c], ' ') << "middle column ends on row 16";
  struct Stack {
    int firstCol, lastRow, letters;
  };
  for (const Stack& s : {Stack{0, 17, 3}, Stack{7, 16, 2}, Stack{14, 17, 3}}) {
    // Two entries for each text row, upper half first. Glyph 219 inks both halves, 223 the upper
    // and 220 the lower, so a gap of half a row between two letters is still seen.
    std::vector<bool> ink;
    for (int r = 0; r < s.lastRow; ++r) {
      bool upper = false;
      bool lower = false;
      for (int c = s.firstCol; c < s.firstCol + 6; ++c) {
        const uint8_t g = TitleBanner[r][c];
        upper = upper || g == 219 || g == 223;
        lower = lower || g == 219 || g == 220;
      }
      ink.push_back(upper);
      ink.push_back(lower);
    }
    EXPECT_TRUE(ink.front()) << "starts on row 1";
    EXPECT_TRUE(ink.back()) << "ends on its last row";
    int runs = 0;
    // Counts the places where ink begins, at the top or right after an empty half row. Three
    // letters in a stack therefore need exactly two gaps, and no letter may have an empty half row
    // inside it.
    for (size_t i = 0; i < ink.size(); ++i) runs += ink[i] && (i == 0 || !ink[i - 1]);
    EXPECT_EQ(runs, s.letters) << "column at " << s.firstCol;
  }
  EXPECT_LE(kMakerSubtitle.size(), 30u);
  EXPECT_LE(kDedication.size(), 73u);
}

// --- The game board -----------------------------------------------------

class BoardTest : public TitleTest, public ::testing::WithParamInterface<bool> {};

TEST_P(BoardTest, ClearsTheTitleIntoTheEmptyBoardAndWritesTheStatusLine) {
  const bool fast = GetParam();
  settings.fastMode = fast;
  sys.Type("x");
  ShowTitleScreen();
  // Saved before the board is drawn, because the bar left by the title screen must come through
  // unchanged.
  const std::string bar = RowBytes(25);
  bool dice = false;
  for (int r = 3; r <= 21; ++r) dice = dice || TextAt(r, 4, 50).find('\xdb') != std::string::npos;
  // Without dice in the tray, the later check that it is empty would prove nothing.
  ASSERT_TRUE(dice) << "the title's tray holds dice";

  const uint64_t before = sys.now;
  DrawGameBoard();
  // The move takes exactly half a second of virtual time; fast mode must not pause at all.
  EXPECT_EQ(sys.now - before, fast ? 0u : 500u);

  const uint8_t table = palette.tableAttr;
  const std::string status = "Dicedare v1.1, Open source, Contributors";
  std::string row24(80, ' ');
  // Columns count from 1 and string positions from 0, hence the - 1. The status line is 40
  // characters long, so it starts at column 21, position 20.
  row24.replace(static_cast<size_t>(CentredCol(1, 80, status.size()) - 1), status.size(), status);
  EXPECT_EQ(RowBytes(24), row24);
  EXPECT_EQ(AttrAt(24, 1), table);
  EXPECT_EQ(AttrAt(24, CentredCol(1, 80, status.size())), MakeAttr(palette.tableColor, 15));
  EXPECT_EQ(RowBytes(25), bar) << "the bar is left alone";

  if (fast) {
    for (int r = 1; r <= 23; ++r) {
      EXPECT_EQ(RowBytes(r), std::string(80, ' '));
      for (int c = 1; c <= 80; ++c) EXPECT_EQ(AttrAt(r, c), table);
    }
    return;
  }
  // The title's tray now stands at columns 26..77, empty.
  const uint8_t tray = MakeAttr(palette.playAreaColor, 15);
  // The whole tray has moved 23 columns to the right: its sides from 3 and 54 to 26 and 77, and
  // its shadow from 55 to 78.
  for (int r = 2; r <= 22; ++r) {
    EXPECT_EQ(ReadChar(r, 26), 219) << r;
    EXPECT_EQ(ReadChar(r, 77), 219) << r;
    EXPECT_EQ(AttrAt(r, 26), tray);
  }
  for (int c = 27; c <= 76; ++c) {
    EXPECT_EQ(ReadChar(2, c), 223) << c;
    EXPECT_EQ(ReadChar(22, c), 220) << c;
    EXPECT_EQ(AttrAt(22, c), tray) << c;
  }
  for (int r = 3; r <= 21; ++r) {
    for (int c = 27; c <= 76; ++c) {
      ASSERT_EQ(ReadChar(r, c), ' ') << r << "," << c;
      ASSERT_EQ(AttrAt(r, c), tray) << r << "," << c;
    }
  }
  // Its solid shadow came along.
  EXPECT_EQ(ReadChar(2, 78), 220);
  for (int r = 3; r <= 22; ++r) EXPECT_EQ(AttrAt(r, 78), MakeAttr(0, 0)) << r;
  for (int c = 27; c <= 78; ++c) EXPECT_EQ(ReadChar(23, c), 223) << c;
  // The left edge spread over columns 1..25; columns 79..80 are table.
  for (int r = 1; r <= 23; ++r) {
    EXPECT_EQ(TextAt(r, 1, 25), std::string(25, ' ')) << r;
    for (int c = 1; c <= 25; ++c) EXPECT_EQ(AttrAt(r, c), MakeAttr(palette.tableColor, 0));
    EXPECT_EQ(TextAt(r, 79, 2), "  ");
    EXPECT_EQ(AttrAt(r, 79), table);
    EXPECT_EQ(AttrAt(r, 80), table);
  }
}

// Every cell different, so the model of the two shifts can be checked exactly.
TEST_F(TitleTest, GameBoardShiftsFollowTheirModel) {
  for (int r = 1; r <= 25; ++r) {
    for (int c = 1; c <= 80; ++c) {
      // The character alone repeats, but the pair does not. Row 1, column 6 and row 2, column 1
      // both give character 11, with attributes 86 and 161, so a cell copied from the wrong place
      // is noticed.
      FillArea(r, c, 1, 1, static_cast<uint8_t>(r * 5 + c), static_cast<uint8_t>(r * 80 + c));
    }
  }
  // A copy of the page, needed because the shifts overwrite their own source.
  const Page before = video.pages[0];
  DrawGameBoard();
  for (int r = 1; r <= 23; ++r) {
    for (int c = 1; c <= 80; ++c) {
      // Column 78 comes from 55 and column 26 from 3, while columns 1 to 24 all repeat column 1.
      // Inside the tray, from row 3 down, the sweep then replaces what the first shift brought
      // there with old column 4.
      int from = std::max(1, c - 23);              // 23 shifts of columns 1..79
      if (r >= 3 && c >= 27 && c <= 76) from = 4;  // column 27 (once column 4) swept over 28..76
      if (c >= 79) {
        ASSERT_EQ(ReadChar(r, c), ' ');
        ASSERT_EQ(AttrAt(r, c), palette.tableAttr);
      } else {
        ASSERT_EQ(ReadChar(r, c), CharOf(before, r, from)) << r << "," << c;
        ASSERT_EQ(AttrAt(r, c), AttrOf(before, r, from)) << r << "," << c;
      }
    }
  }
  EXPECT_EQ(RowBytes(25), RowOf(before, 25));
}

INSTANTIATE_TEST_SUITE_P(Modes, BoardTest, ::testing::Values(false, true),
                         [](const auto& info) { return std::string(info.param ? "Fast" : "Animated"); });

}  // namespace
}  // namespace dd::test
