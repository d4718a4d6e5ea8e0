/*
 * Runs the modal Program Info window against scripted input and checks what it draws and which
 * events close it. ShowProgramInfo blocks until the window closes, so checks made while it is open
 * have to run inside the sys.onPoll hook, which also supplies the closing key. Hooks wait for
 * sys.ScriptDone() before adding keys, so input queued earlier is consumed first. The product list
 * in texts sets the window's height and must be filled before the window is shown.
 */
#include "screens/program_info.h"

#include <gtest/gtest.h>

#include "game/commands.h"
#include "game/session.h"
#include "platform/devices/mouse.h"
#include "support/game_fixture.h"
#include "ui/attributes.h"
#include "ui/command_bar.h"
#include "ui/windows.h"

namespace dd::test {
namespace {

class ProgramInfoTest : public GameWorldTest {
 protected:
  void SetUp() override {
    GameWorldTest::SetUp();
    StartPass({"F"});
    SetPlayers({{"Ann"}});
    mouse.mousePresent = MouseDetect();
  }
  void FillProducts(int n) {
    // Slots above n are emptied, so a shorter list leaves nothing behind from a longer one filled
    // earlier in the same test.
    for (int i = 1; i <= 5; ++i) texts.otherProducts[i] = i <= n ? "Product number " + std::to_string(i) : "";
  }
  // Shows the window; `during` runs once while it waits, then Enter closes it.
  void ShowAndLook(const std::function<void()>& during) {
    // Keeps later polls from repeating the checks or queueing a second Enter.
    bool looked = false;
    sys.onPoll = [&] {
      if (!sys.ScriptDone() || looked) return;
      looked = true;
      during();
      sys.Press(kEnter);
    };
    ShowProgramInfo(DispatchCommandKey);
    // The hook refers to locals of this call, so it must not outlive it.
    sys.onPoll = nullptr;
  }
};

TEST_F(ProgramInfoTest, HeightFollowsTheProductList) {
  struct Case {
    int products, top, bottom;
  };
  // Without products the frame spans 13 rows; a list adds two rows plus one per product, so 1
  // gives 16 (5..20) and 4 gives 19 (4..22). Going from 4 to 1 also covers shrinking.
  for (const Case& c : {Case{0, 7, 19}, Case{4, 4, 22}, Case{1, 5, 20}}) {
    FillProducts(c.products);
    ShowAndLook([&] {
      EXPECT_EQ(ReadChar(c.top, 19), 219) << c.products;
      EXPECT_EQ(ReadChar(c.bottom, 62), 219) << c.products;
      EXPECT_EQ(TextAt(c.top, 21, 14), " Program Info ") << c.products;
      EXPECT_NE(ReadChar(c.bottom + 2, 19), 219) << c.products;
      EXPECT_EQ(ScreenHas("Also by the author:"), c.products > 0) << c.products;
      if (c.products > 0) {
        EXPECT_TRUE(ScreenHas("Product number " + std::to_string(c.products)));
        // The last product sits just above the bottom edge: with 4 products, 4 + 13 + 4 = row 21.
        EXPECT_TRUE(RowBytes(c.top + 13 + c.products).find("Product number") != std::string::npos);
      }
    });
    EXPECT_EQ(windowStack.depth, 0);
  }
}

TEST_F(ProgramInfoTest, LinesAreCentredInTheirColours) {
  FillProducts(0);
  ShowAndLook([&] {
    const int top = 7;
    const std::string first = "Dicedare v1.1 was written and";
    // Centred between columns 21 and 60.
    const int col = (21 + 60 + 1 - static_cast<int>(first.size())) / 2;
    EXPECT_EQ(TextAt(top + 1, col, static_cast<int>(first.size())), first);
    EXPECT_EQ(AttrAt(top + 1, col), MakeAttr(7, 1));
    EXPECT_TRUE(RowBytes(top + 2).find("designed by " + texts.author) != std::string::npos);
    EXPECT_TRUE(RowBytes(top + 7).find("appreciated, and should be addressed to:") != std::string::npos);
    const int nameCol = (21 + 60 + 1 - static_cast<int>(texts.author.size())) / 2;
    EXPECT_EQ(TextAt(top + 9, nameCol, static_cast<int>(texts.author.size())), texts.author);
    EXPECT_EQ(AttrAt(top + 9, nameCol), MakeAttr(7, 0));
    EXPECT_EQ(AttrAt(top, 19), MakeAttr(7, 15));
    // Every line fits the 40 columns between the margins.
    for (int r = top + 1; r < top + 12; ++r) {
      EXPECT_EQ(ReadChar(r, 20), ' ') << r;
      EXPECT_EQ(ReadChar(r, 61), ' ') << r;
    }
  });
}

TEST_F(ProgramInfoTest, ClickAreaIsSeventeenRowsWhateverTheHeight) {
  FillProducts(4);  // rows 4..22: the click area ends at row 20
  // Had row 22 or 21 closed the window, more than one event would remain.
  sys.Click(22, 30).Click(21, 30).Click(20, 30);
  ShowProgramInfo(DispatchCommandKey);
  EXPECT_EQ(sys.PendingEvents(), 1u);  // the last click closed it; its release is left
  EXPECT_EQ(windowStack.depth, 0);
}

TEST_F(ProgramInfoTest, IInsideOpensAnotherWindowOnTop) {
  FillProducts(0);
  int deepest = 0;
  sys.Type("i");
  sys.onPoll = [&] {
    deepest = std::max<int>(deepest, windowStack.depth);
    // Enter is needed twice, first for the upper window, then for the one beneath.
    if (sys.ScriptDone()) sys.Press(kEnter);
  };
  ShowProgramInfo(DispatchCommandKey);
  EXPECT_EQ(deepest, 2);
  EXPECT_EQ(windowStack.depth, 0);
}

TEST_F(ProgramInfoTest, EscAnsweredNoKeepsItOpen) {
  FillProducts(0);
  int exitQuestions = 0;
  sys.Press(kEsc);
  sys.onPoll = [&] {
    if (!sys.ScriptDone()) return;
    // The question is looked for first; once N has dismissed it, the next idle poll must find the
    // window still open.
    if (ScreenHas("Exit Dicedare?")) {
      ++exitQuestions;
      sys.Type("N");
    } else {
      EXPECT_TRUE(ScreenHas(" Program Info "));
      sys.Press(kEnter);
    }
  };
  ShowProgramInfo(DispatchCommandKey);
  EXPECT_EQ(exitQuestions, 1);
}

}  // namespace
}  // namespace dd::test
