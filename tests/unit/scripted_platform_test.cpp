#include "platform/scripted/scripted_platform.h"

#include <gtest/gtest.h>

#include <csignal>
#include <functional>

#include "platform/platform.h"

namespace dd::test {
namespace {

// A loop that keeps looking for input and never takes any, with the clock
// standing still, is a busy loop on a real terminal: the test platform
// stops it instead of hanging.
TEST(ScriptedSpinTest, LookingWithoutTakingOrWaitingIsCaught) {
  ScriptedPlatform sys;
  sys.spinLimit = 500;
  sys.At(100).Type("z");
  uint64_t looks = 0;
  try {
    for (;;) {
      ++looks;
      sys.KeyWaiting();
      sys.MouseRead();
    }
  } catch (const SpinDetected& spin) { EXPECT_EQ(spin.polls, 501u); }
  EXPECT_EQ(looks, 251u);
  EXPECT_EQ(sys.now, 0u);
}

TEST(ScriptedSpinTest, WaitingTakingOrPassingTimeIsProgress) {
  ScriptedPlatform sys;
  sys.spinLimit = 50;
  for (int i = 0; i < 200; ++i) sys.At(10 * i).Type("k");
  // Sleeping until each key, then reading it.
  for (int i = 0; i < 200; ++i) {
    if (!sys.KeyWaiting()) sys.IdleWait();
    ASSERT_TRUE(sys.KeyWaiting());
    EXPECT_EQ(sys.ReadKeyByte(), 'k');
  }
  // A loop that pauses between looks.
  for (int i = 0; i < 200; ++i) {
    EXPECT_FALSE(sys.KeyWaiting());
    sys.DelayMs(10);
  }
  // Keys read one after the other at the same moment.
  for (int i = 0; i < 200; ++i) sys.Type("q");
  for (int i = 0; i < 200; ++i) {
    ASSERT_TRUE(sys.KeyWaiting());
    sys.ReadKeyByte();
  }
  EXPECT_LE(sys.longestIdleRun, 3u);
}

// A terminal that stops taking output: animations go on (their frames are
// skipped), but the first wait that must show the picture blocks until a
// signal; a second later the terminal is lost and the quit handler runs.
int quitSeen = 0;
void NoteQuit(int signal) { quitSeen = signal; }

struct StallCase {
  const char* name;
  std::function<void(ScriptedPlatform&)> wait;
};

class ScriptedStallTest : public testing::TestWithParam<StallCase> {};

TEST_P(ScriptedStallTest, AWaitBlocksUntilASignalThenTheTerminalIsLost) {
  ScriptedPlatform sys;
  quitSeen = 0;
  sys.SetQuitHandler(NoteQuit);
  sys.At(100).StallOutput().At(300).Type("k").At(5000).Signal(SIGTERM);
  sys.DelayMs(200);  // an animation over the stall carries on
  EXPECT_EQ(sys.now, 200u);
  try {
    GetParam().wait(sys);
    FAIL() << "the wait returned";
  } catch (const ProgramStopped& stop) { EXPECT_EQ(stop.code, 128 + SIGTERM); }
  EXPECT_EQ(quitSeen, SIGTERM);
  EXPECT_EQ(sys.stallEndedBy, SIGTERM);
  EXPECT_EQ(sys.now, 6000u);
  EXPECT_TRUE(sys.ScriptDone()) << "the key typed meanwhile is never read";
  // Lost: output goes nowhere, a wait for input asks to end as on a hang-up.
  sys.Present();
  EXPECT_THROW(sys.IdleWait(), ProgramStopped);
  EXPECT_EQ(quitSeen, SIGHUP);
}

INSTANTIATE_TEST_SUITE_P(Waits, ScriptedStallTest,
                         testing::Values(StallCase{"Present", [](ScriptedPlatform& s) { s.Present(); }},
                                         StallCase{"IdleWait", [](ScriptedPlatform& s) { s.IdleWait(); }},
                                         StallCase{"ReadKeyByte", [](ScriptedPlatform& s) { s.ReadKeyByte(); }},
                                         StallCase{"Console", [](ScriptedPlatform& s) { s.ConsoleWrite("dir"); }}),
                         [](const testing::TestParamInfo<StallCase>& info) { return std::string(info.param.name); });

TEST(ScriptedStallTest, WithoutASignalTheWaitNeverEnds) {
  ScriptedPlatform sys;
  sys.At(0).StallOutput().At(100).Type("k");
  EXPECT_THROW(sys.ReadKeyByte(), ScriptExhausted);
}

}  // namespace
}  // namespace dd::test
