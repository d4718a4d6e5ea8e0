#include "platform/vt/link_pace.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace dd {
namespace {

// A terminal behind a slow link: the kernel holds up to `capacity` bytes and
// passes them on at `rate` bytes per second. The program draws an animation
// of frames every 10 ms, skipping a frame while the terminal is busy (as the
// terminal platform does) and owing the newest picture until it is not.
struct LinkRun {
  double deliveredEnd = 0;  // when the reader had the last frame presented after the animation
  double designedEnd = 0;
  double rate = 0;
};

LinkRun RunAnimation(double rate, double capacity, size_t frameBytes, int frames, bool pacing) {
  LinkPace pace;
  constexpr double kStep = 0.0005;
  double queue = 0, written = 0, drained = 0;
  size_t unsent = 0;
  bool owed = false;
  double finalOffset = -1;  // stream offset at the end of the final picture
  const double designedEnd = frames * 0.010;
  int nextFrame = 0;
  LinkRun run;
  run.designedEnd = designedEnd;
  const auto write = [&](double now) {
    const double room = capacity - queue;
    const size_t n = static_cast<size_t>(std::min<double>(static_cast<double>(unsent), std::max(room, 0.0)));
    if (n > 0) {
      queue += static_cast<double>(n);
      written += static_cast<double>(n);
      pace.Wrote(now, n, n == unsent);
      unsent -= n;
    }
    if (unsent > 0) pace.WouldBlock(now);
    return unsent == 0;
  };
  const auto present = [&](double now) {
    if (!write(now) || (pacing && pace.Busy(now))) {
      owed = true;
      return;
    }
    owed = false;
    unsent = frameBytes;
    write(now);
    if (now >= designedEnd && finalOffset < 0) finalOffset = written + static_cast<double>(unsent);
  };
  for (double now = 0; now < designedEnd + 30; now += kStep) {
    const double pass = std::min(queue, rate * kStep);
    queue -= pass;
    drained += pass;
    if (finalOffset >= 0 && drained >= finalOffset - 0.5) {
      run.deliveredEnd = now;
      break;
    }
    if (nextFrame <= frames && now >= nextFrame * 0.010) {
      present(now);  // the animation's frames, the last one at its end
      ++nextFrame;
    } else if (unsent > 0 || owed) {
      if (unsent > 0) write(now);
      if (unsent == 0 && owed && !(pacing && pace.Busy(now))) present(now);
    }
  }
  run.rate = pace.rate();
  return run;
}

TEST(LinkPace, SlowLinkEndsTheAnimationNearItsDesignedEnd) {
  // 56 kbit/s, a pseudo-terminal's 17 KB, a board animation of 3 KB frames.
  const double rate = 7000, capacity = 17000;
  const size_t frame = 3000;
  const LinkRun paced = RunAnimation(rate, capacity, frame, 400, true);
  ASSERT_GT(paced.deliveredEnd, 0);
  EXPECT_NEAR(paced.rate, rate, rate * 0.15);
  // At worst the frame on its way at the end, then the final one.
  const double once = static_cast<double>(frame) / rate;
  EXPECT_LE(paced.deliveredEnd, paced.designedEnd + 2 * once + 0.1);

  // Without the model the kernel's backlog adds its own seconds.
  const LinkRun unpaced = RunAnimation(rate, capacity, frame, 400, false);
  EXPECT_GT(unpaced.deliveredEnd, paced.deliveredEnd + 1.0);
}

TEST(LinkPace, AFastTerminalIsNeverHeldBack) {
  const LinkRun run = RunAnimation(50e6, 17000, 3000, 200, true);
  EXPECT_EQ(run.rate, 0);
  EXPECT_LE(run.deliveredEnd, run.designedEnd + 0.01);
}

TEST(LinkPace, OnlyASpanOfAFullTerminalGivesARate) {
  // Blocked now and then, but taking all it was given in between: the
  // output was small, not the link slow.
  LinkPace pace;
  for (int i = 0; i < 20; ++i) {
    const double t = i * 0.6;
    pace.Wrote(t, 100, true);
    pace.Wrote(t + 0.1, 17000, false);
    pace.WouldBlock(t + 0.1);
  }
  EXPECT_EQ(pace.rate(), 0);
  EXPECT_FALSE(pace.Busy(20.0));
}

TEST(LinkPace, ARateIsForgottenLongAfterTheLastBlockedWrite) {
  LinkPace pace;
  pace.Wrote(0.0, 17000, false);
  pace.WouldBlock(0.0);
  // A stall shorter than a second is not a slow link.
  pace.Wrote(0.5, 3500, false);
  pace.WouldBlock(0.5);
  EXPECT_EQ(pace.rate(), 0);
  EXPECT_FALSE(pace.Busy(0.6));
  pace.Wrote(1.0, 3500, false);
  pace.WouldBlock(1.0);
  EXPECT_NEAR(pace.rate(), 7000, 1);
  EXPECT_TRUE(pace.Busy(1.1));
  EXPECT_FALSE(pace.Busy(9.0));
  EXPECT_GT(pace.rate(), 0);
  EXPECT_FALSE(pace.Busy(12.0));
  EXPECT_EQ(pace.rate(), 0);
}

}  // namespace
}  // namespace dd
