#include "platform/scripted/scripted_platform.h"

#include <gtest/gtest.h>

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
  } catch (const SpinDetected& spin) {
    EXPECT_EQ(spin.polls, 501u);
  }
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

}  // namespace
}  // namespace dd::test
