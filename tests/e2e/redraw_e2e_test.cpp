// The real program in a tmux pane resized again and again: at the
// next-player prompt, the round prompt, Push/Stop and while a push rolls.
// After each redraw every cell of the picture looks as it did before, and
// the margin shows the border colour, whatever pen the last frame left on
// the terminal (reverse video included).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/program_fixture.h"

namespace dd::e2e {
namespace {

struct PaneSize {
  int cols, rows;
};

// The 80x25 picture as seen (a blank by its background only), found
// centred in a pane of the given size; and whether every cell around it is
// a blank of the given background.
struct Seen {
  std::string picture;
  bool marginRight = true;
  std::string marginFault;
};

std::string SeenCell(const CellStyle& cell) {
  if (cell.text == " " || cell.text.empty()) return "[" + cell.background + "]";
  return cell.text + "[" + cell.foreground + "/" + cell.background + (cell.bold ? " bold" : "") + "]";
}

Seen Look(const std::string& escaped, PaneSize size, const std::string& border) {
  const std::vector<std::vector<CellStyle>> rows = ParseStyledCapture(escaped);
  const int top = (size.rows - 25) / 2;
  const int left = (size.cols - 80) / 2;
  Seen seen;
  for (int r = 0; r < size.rows; ++r) {
    for (int c = 0; c < size.cols; ++c) {
      const bool inRow = r < static_cast<int>(rows.size()) && c < static_cast<int>(rows[r].size());
      const CellStyle cell = inRow ? rows[r][c] : CellStyle{};
      const bool picture = r >= top && r < top + 25 && c >= left && c < left + 80;
      if (picture) {
        seen.picture += SeenCell(cell);
      } else if (seen.marginRight && (cell.text != " " || cell.background != border)) {
        seen.marginRight = false;
        seen.marginFault = "row " + std::to_string(r + 1) + " col " + std::to_string(c + 1) + ": " + SeenCell(cell);
      }
    }
    if (r >= top && r < top + 25) seen.picture += "\n";
  }
  return seen;
}

class RedrawE2eTest : public ProgramTest {
 protected:
  // Resizes through the sizes and back to 80x25; after each, waits until the
  // picture is the reference again and checks the margin. Counts resizes.
  void ResizeAround(const std::string& where, const std::vector<PaneSize>& sizes) {
    const std::string reference = Look(StyledCapture(), PaneSize{80, 25}, "").picture;
    for (const PaneSize size : sizes) {
      SCOPED_TRACE(where + " at " + std::to_string(size.cols) + "x" + std::to_string(size.rows));
      Tty().Resize(size.cols, size.rows);
      ++resizes_;
      Seen seen;
      const bool same = Tty().WaitFor([&](const std::string&) {
        seen = Look(StyledCapture(), size, border_);
        return seen.picture == reference && seen.marginRight;
      });
      ASSERT_EQ(seen.picture, reference) << "a cell of the picture changed";
      ASSERT_TRUE(seen.marginRight) << seen.marginFault;
      ASSERT_TRUE(same);
    }
  }

  int resizes_ = 0;
  std::string border_;
};

TEST_F(RedrawE2eTest, FiftyResizesAtThePromptsLeaveNoCellWrong) {
  ASSERT_NO_FATAL_FAILURE(Start({"s"}, "Presents"));
  ASSERT_NO_FATAL_FAILURE(PassTitleScreens());
  ASSERT_NO_FATAL_FAILURE(EnterPlayers({"Ann", "Bo"}, false));
  const std::vector<PaneSize> sizes = {{90, 30}, {80, 25}, {100, 27}, {81, 26}, {120, 40}, {80, 25},
                                       {85, 25}, {80, 28}, {96, 31},  {80, 25}, {82, 26},  {80, 25}};

  ASSERT_TRUE(Tty().WaitForText(NextPlayerPrompt("Ann"), kLongPatience)) << Pane();
  // The border colour is the command bar's: the table colour.
  border_ = ParseStyledCapture(StyledCapture())[24][0].background;
  ASSERT_NE(border_, "default");
  ASSERT_NO_FATAL_FAILURE(ResizeAround("next player", sizes));

  Tty().SendKeys({"Enter"});
  ASSERT_TRUE(Tty().WaitForText(RoundPrompt(1))) << Pane();
  ASSERT_NO_FATAL_FAILURE(ResizeAround("round", sizes));

  Tty().SendKeys({"Enter"});
  ASSERT_TRUE(WaitForPushStop()) << Pane();
  ASSERT_NO_FATAL_FAILURE(ResizeAround("push or stop", sizes));

  // While the push rolls, the window changes size under the animation; once
  // it has settled, resizes leave it as it is.
  Tty().SendKeys({"Up"});
  for (const PaneSize size : {PaneSize{90, 30}, PaneSize{80, 25}, PaneSize{100, 27}, PaneSize{80, 25}}) {
    Tty().Resize(size.cols, size.rows);
    ++resizes_;
  }
  ASSERT_TRUE(WaitForLines(
      [&](const std::vector<std::string>& lines) { return PushStopShown(lines) || TurnOver(lines); }, kLongPatience))
      << Pane();
  ASSERT_NO_FATAL_FAILURE(ResizeAround("after a push", sizes));
  EXPECT_GE(resizes_, 50);
  ASSERT_NO_FATAL_FAILURE(LeaveWithEscAndYes());
}

}  // namespace
}  // namespace dd::e2e
