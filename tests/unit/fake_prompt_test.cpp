/*
 * Checks the imitation command prompt through the text it writes to the scripted console. Lines
 * are queued with ConsoleInput before ShowFakePrompt or a command key runs, because a read with
 * nothing queued throws ScriptExhausted. The picture, cursor, border and key state must come back
 * unchanged.
 */
#include "screens/fake_prompt.h"

#include <gtest/gtest.h>

#include "game/commands.h"
#include "game/session.h"
#include "platform/screen/screen.h"
#include "support/game_fixture.h"
#include "ui/attributes.h"
#include "ui/windows.h"

namespace dd::test {
namespace {

class FakePromptTest : public GameWorldTest {
 protected:
  void SetUp() override {
    GameWorldTest::SetUp();
    StartPass({"F"});
    // Rows 1 to 25 get the letters B to Z, so a row lost or shifted when the screen is put back
    // shows up in the page comparison.
    for (int r = 1; r <= 25; ++r) FillArea(r, 1, 1, 80, static_cast<uint16_t>(0x10 + r), static_cast<uint8_t>('A' + r));
    SetBorderColor(palette.tableColor);
    SetCursorShape(HiddenCursor);
  }
};

TEST_F(FakePromptTest, AnswersEveryLineUntilExactlyJX) {
  for (const char* line : {"dir", "", "Jx", "jX", " JX", "JX ", "jx x", "JX"}) sys.ConsoleInput(line);
  const auto before = video.pages[0];
  ShowFakePrompt();
  const std::string prompt = sys.directory + ">";
  std::string expected;
  // The closing JX is answered like the others. Mixed case or a stray blank must not end the loop,
  // or the output would stop short.
  for (const char* line : {"dir", "", "Jx", "jX", " JX", "JX ", "jx x", "JX"}) {
    expected += prompt + line + "\n" + "Bad command or file name\n\n";
  }
  EXPECT_EQ(sys.console, expected);
  EXPECT_EQ(video.pages[0], before);
  EXPECT_EQ(video.cursorShape, HiddenCursor);
  EXPECT_EQ(sys.border, palette.tableColor);
  EXPECT_EQ(windowStack.depth, 0);
  EXPECT_EQ(LastKey, 0);
  EXPECT_EQ(sys.consoleBegins, 1);
  EXPECT_EQ(sys.consoleEnds, 1);
}

TEST_F(FakePromptTest, LowerCaseJxEndsItToo) {
  sys.ConsoleInput("jx");
  ShowFakePrompt();
  EXPECT_EQ(sys.console, sys.directory + ">jx\nBad command or file name\n\n");
}

TEST_F(FakePromptTest, ItWaitsForJxEvenInDemoMode) {
  settings.demoMode = true;
  sys.ConsoleInput("hello");
  EXPECT_THROW(ShowFakePrompt(), ScriptExhausted);  // still waiting for a line
  EXPECT_EQ(sys.now, 0u);
}

TEST_F(FakePromptTest, TheBKeyOpensItAndThePromptGoesOn) {
  sys.ConsoleInput("JX");
  const auto before = video.pages[0];
  // The key is placed in LastKey directly; dispatching must consume it, leaving 0.
  LastKey = 'b';
  DispatchCommandKey();
  EXPECT_EQ(LastKey, 0);
  EXPECT_EQ(sys.consoleBegins, 1);
  EXPECT_EQ(video.pages[0], before);
}

}  // namespace
}  // namespace dd::test
