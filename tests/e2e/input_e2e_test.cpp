// Input on a real terminal around resizes and in a terminal larger than the
// picture: a resize never eats or splits a key, and a click in the margin
// is no click on the picture's edge.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "e2e/program_fixture.h"

namespace dd::e2e {
namespace {

using namespace std::chrono_literals;

// A left click as the terminal reports it in SGR mode (1-based cells).
std::string ClickAt(int row, int col) {
  const std::string cell = std::to_string(col) + ";" + std::to_string(row);
  return "\x1b[<0;" + cell + "M\x1b[<0;" + cell + "m";
}

class InputE2eTest : public ProgramTest {
 protected:
  // The name field of player 1 as the 80x25 picture places it, moved by
  // the picture's offset in the terminal.
  std::string NameField(int top, int left) { return Cells(Row(10 + top), 24 + left, 10); }
};

TEST_F(InputE2eTest, AResizeBetweenKeysNeitherEatsNorJoinsThem) {
  ASSERT_NO_FATAL_FAILURE(Start({"F"}, "Presents"));
  ASSERT_NO_FATAL_FAILURE(PassTitleScreens());
  Tty().SendText("Al");
  ASSERT_TRUE(WaitForLines([&](const std::vector<std::string>&) { return NameField(0, 0) == "Al        "; })) << Pane();

  struct Size {
    int cols, rows;
  };
  for (const Size size : {Size{100, 30}, Size{80, 25}, Size{120, 40}, Size{81, 26}, Size{80, 25}}) {
    SCOPED_TRACE(testing::Message() << size.cols << "x" << size.rows);
    Tty().Resize(size.cols, size.rows);
    // The key goes in while the program is still redrawing for the resize.
    Tty().SendKeys({"Escape"});
    ASSERT_TRUE(Tty().WaitForText("Exit Dicedare?")) << Pane();
    Tty().SendText("n");
    ASSERT_TRUE(WaitForGone("Exit Dicedare?")) << Pane();
  }
  // Nothing reached the name but what was typed into it (after each
  // question the edit starts again at the front of the field).
  Tty().SendKeys({"End"});
  Tty().SendText("x");
  EXPECT_TRUE(WaitForLines([&](const std::vector<std::string>&) { return NameField(0, 0) == "Alx       "; })) << Pane();
  Tty().SendKeys({"Escape"});
  ASSERT_TRUE(Tty().WaitForText("Exit Dicedare?")) << Pane();
  Tty().SendText("y");
  ExpectBackAtTheShell(0);
}

TEST_F(InputE2eTest, AClickInTheMarginOfALargerTerminalIsIgnored) {
  // 100x35: the picture's rows 1..25 are the terminal's 6..30, its
  // columns 1..80 the terminal's 11..90.
  constexpr int kTop = 5, kLeft = 10;
  ASSERT_NO_FATAL_FAILURE(Start({"F"}, "Presents", TmuxOptions{100, 35}));
  ASSERT_NO_FATAL_FAILURE(PassTitleScreens());
  const std::string bar = Row(25 + kTop);
  const int esc = ColumnOf(bar, "Esc-Exit");
  ASSERT_GT(esc, 0) << Pane();

  Tty().SendText("A");
  ASSERT_TRUE(WaitForLines([&](const std::vector<std::string>&) { return NameField(kTop, kLeft) == "A         "; }))
      << Pane();
  // Straight below "Esc-Exit", in the margin: once taken for the bar's edge.
  Tty().SendBytes(ClickAt(33, esc + 2));
  // Right of the picture, level with the name: once a click beside the
  // field, which ends the edit and sends the cursor back to its start.
  Tty().SendBytes(ClickAt(10 + kTop, 80 + kLeft + 3));
  Tty().SendText("Z");
  ASSERT_TRUE(WaitForLines([&](const std::vector<std::string>&) { return NameField(kTop, kLeft) == "AZ        "; }))
      << Pane();
  EXPECT_FALSE(Has(Tty().Capture(), "Exit Dicedare?")) << Pane();

  // The same legend, clicked on the picture, asks.
  Tty().SendBytes(ClickAt(25 + kTop, esc + 2));
  ASSERT_TRUE(Tty().WaitForText("Exit Dicedare?")) << Pane();
  Tty().SendText("y");
  ExpectBackAtTheShell(0);
}

TEST_F(InputE2eTest, DemoCommandKeysOpenQuestionsThatWaitForTheUser) {
  ASSERT_NO_FATAL_FAILURE(Start({"D"}, "Presents"));
  ASSERT_TRUE(Tty().WaitForText("Scorecard", kLongPatience)) << Pane();
  // A command key opens its question, which waits for the user's answer
  // well past the demo's second, then goes on with the demo.
  Tty().SendText("s");
  ASSERT_TRUE(Tty().WaitForText("Sounds on?")) << Pane();
  std::this_thread::sleep_for(2500ms);
  EXPECT_TRUE(Has(Tty().Capture(), "Sounds on?")) << Pane();
  Tty().SendText("n");
  ASSERT_TRUE(WaitForGone("Sounds on?")) << Pane();
  // And Esc then Y typed in quick succession leave. (Closer than the lone
  // Esc's wait they would be Alt-Y, as in any terminal.)
  Tty().SendKeys({"Escape"});
  std::this_thread::sleep_for(100ms);
  Tty().SendText("y");
  ExpectBackAtTheShell(0);
}

}  // namespace
}  // namespace dd::e2e
