// The rule that paces an animation's frames by the terminal's answers, on a
// fake clock: how many frames may be unanswered, what a silent terminal and
// a lost answer do.
#include "platform/vt/frame_acks.h"

#include <gtest/gtest.h>

namespace dd {
namespace {

using namespace std::chrono_literals;
using Clock = FrameAcks::Clock;

const Clock::time_point t0 = Clock::time_point{} + 1h;

// Sends a frame as the back end does: only when the rule lets it, then asks
// if the rule wants that. Returns whether the frame went.
bool SendFrame(FrameAcks& acks, Clock::time_point now) {
  if (!acks.MayGo(now)) return false;
  if (acks.ShouldAsk(now)) acks.Asked(now);
  return true;
}

TEST(FrameAcks, UntilTheFirstAnswerFramesGoAndOnlyOneQuestionIsOpen) {
  FrameAcks acks;
  for (int i = 0; i < 10; ++i) EXPECT_TRUE(SendFrame(acks, t0 + i * 10ms));
  EXPECT_EQ(acks.Open(), 1);
  EXPECT_FALSE(acks.Engaged());
}

TEST(FrameAcks, OnceAnsweredAtMostOneFrameIsInFlight) {
  FrameAcks acks;
  ASSERT_TRUE(SendFrame(acks, t0));
  acks.Answered();
  ASSERT_TRUE(acks.Engaged());
  EXPECT_TRUE(SendFrame(acks, t0 + 10ms));
  // Unanswered: the frames of the next steps are held back (skipped).
  for (int i = 2; i < 6; ++i) EXPECT_FALSE(SendFrame(acks, t0 + i * 10ms)) << i;
  EXPECT_EQ(acks.Open(), FrameAcks::kMaxInFlight);
  acks.Answered();
  EXPECT_TRUE(SendFrame(acks, t0 + 60ms));
  EXPECT_FALSE(acks.MayGo(t0 + 61ms));
}

TEST(FrameAcks, ATerminalThatNeverAnswersIsLearntOnceAndNotAskedAgain) {
  FrameAcks acks;
  ASSERT_TRUE(SendFrame(acks, t0));
  // Frames go all along: nothing waits for an answer that may never come.
  EXPECT_TRUE(SendFrame(acks, t0 + FrameAcks::kSilentAfter - 1ms));
  EXPECT_FALSE(acks.Silent());
  EXPECT_EQ(acks.NextChange(t0 + 1s), t0 + FrameAcks::kSilentAfter);
  EXPECT_TRUE(SendFrame(acks, t0 + FrameAcks::kSilentAfter));
  EXPECT_TRUE(acks.Silent());
  EXPECT_EQ(acks.Open(), 0);
  for (int i = 1; i < 100; ++i) {
    EXPECT_FALSE(acks.ShouldAsk(t0 + FrameAcks::kSilentAfter + i * 10ms));
    EXPECT_TRUE(acks.MayGo(t0 + FrameAcks::kSilentAfter + i * 10ms));
  }
  EXPECT_EQ(acks.NextChange(t0 + 1h), Clock::time_point::max());
}

TEST(FrameAcks, ALostAnswerHoldsFramesBackOnlyForAWhile) {
  FrameAcks acks;
  ASSERT_TRUE(SendFrame(acks, t0));
  acks.Answered();
  ASSERT_TRUE(SendFrame(acks, t0 + 10ms));  // its answer never comes
  EXPECT_FALSE(acks.MayGo(t0 + 10ms + FrameAcks::kLostAfter - 1ms));
  EXPECT_EQ(acks.NextChange(t0 + 1s), t0 + 10ms + FrameAcks::kLostAfter);
  EXPECT_TRUE(SendFrame(acks, t0 + 10ms + FrameAcks::kLostAfter));
  // The terminal is still one that answers: the next frame waits again.
  EXPECT_TRUE(acks.Engaged());
  EXPECT_FALSE(acks.MayGo(t0 + 20ms + FrameAcks::kLostAfter));
}

TEST(FrameAcks, ASlowFirstAnswerStillEngagesTheRule) {
  FrameAcks acks;
  ASSERT_TRUE(SendFrame(acks, t0));
  acks.Answered();  // within kSilentAfter, however late
  EXPECT_FALSE(acks.Silent());
  EXPECT_TRUE(acks.Engaged());
  EXPECT_TRUE(acks.ShouldAsk(t0 + 1h));
}

}  // namespace
}  // namespace dd
