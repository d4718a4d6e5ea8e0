// The rule that paces an animation's frames by the terminal's answers, on a
// fake clock: how many frames may be unanswered, what a silent terminal, a
// lost answer and a late one do, and what the answers teach of the link.
#include "platform/vt/frame_acks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace dd {
namespace {

using namespace std::chrono_literals;
using Clock = FrameAcks::Clock;

const Clock::time_point t0 = Clock::time_point{} + 1h;

// Sends a frame as the back end does: only when the rule lets it, then asks
// if the rule wants that. Returns whether the frame went.
bool SendFrame(FrameAcks& acks, Clock::time_point now, double bytes = 200) {
  if (!acks.MayGo(now)) return false;
  if (acks.ShouldAsk(now)) acks.Asked(now, bytes);
  return true;
}

// A terminal that answers every question after `delay`, for frames every
// `step` from `from`, for `steps` steps; returns how many frames went.
int Animate(FrameAcks& acks, Clock::time_point from, Clock::duration step, int steps, Clock::duration delay) {
  int sent = 0;
  std::vector<Clock::time_point> due;  // answers on their way
  for (int i = 0; i < steps; ++i) {
    const Clock::time_point now = from + i * step;
    while (!due.empty() && due.front() <= now) {
      acks.Answered(due.front());
      due.erase(due.begin());
    }
    const bool asks = acks.MayGo(now) && acks.ShouldAsk(now);
    if (SendFrame(acks, now)) ++sent;
    if (asks) due.push_back(now + delay);
  }
  return sent;
}

TEST(FrameAcks, UntilTheFirstAnswerFramesGoAndOnlyOneQuestionIsOpen) {
  FrameAcks acks;
  for (int i = 0; i < 10; ++i) EXPECT_TRUE(SendFrame(acks, t0 + i * 10ms));
  EXPECT_EQ(acks.Waiting(t0 + 100ms), 1);
  EXPECT_FALSE(acks.Engaged());
}

TEST(FrameAcks, OnceAnsweredAtMostOneFrameIsInFlight) {
  FrameAcks acks;
  ASSERT_TRUE(SendFrame(acks, t0));
  acks.Answered(t0 + 2ms);
  ASSERT_TRUE(acks.Engaged());
  EXPECT_TRUE(SendFrame(acks, t0 + 10ms));
  EXPECT_FALSE(acks.MayGo(t0 + 11ms));
  EXPECT_EQ(acks.Waiting(t0 + 11ms), FrameAcks::kMaxInFlight);
  acks.Answered(t0 + 12ms);
  EXPECT_TRUE(SendFrame(acks, t0 + 20ms));
  EXPECT_FALSE(acks.MayGo(t0 + 21ms));
}

// A terminal that answers at once: no frame of an animation is held back.
TEST(FrameAcks, ATerminalThatAnswersAtOnceShowsEveryFrame) {
  FrameAcks acks;
  EXPECT_EQ(Animate(acks, t0, 10ms, 300, 1ms), 300);
  EXPECT_TRUE(acks.Engaged());
}

TEST(FrameAcks, ATerminalThatNeverAnswersIsAskedAgainOnlyNowAndThen) {
  FrameAcks acks;
  ASSERT_TRUE(SendFrame(acks, t0));
  // Frames go all along: nothing waits for an answer that may never come.
  EXPECT_TRUE(SendFrame(acks, t0 + FrameAcks::kSilentAfter - 1ms));
  EXPECT_FALSE(acks.Silent());
  EXPECT_EQ(acks.NextChange(t0 + 1s), t0 + FrameAcks::kSilentAfter);
  int asked = 1;
  for (auto t = t0 + FrameAcks::kSilentAfter; t < t0 + 60s; t += 10ms) {
    const bool asks = acks.ShouldAsk(t);
    EXPECT_TRUE(acks.MayGo(t));
    if (asks) {
      acks.Asked(t, 200);
      ++asked;
    }
  }
  EXPECT_TRUE(acks.Silent());
  EXPECT_GE(asked, 2) << "asked again";
  EXPECT_LE(asked, 60 / 5 + 1) << "no more than once in a while";
}

// The lost-answer table: whatever was lost, the frame after the next
// answer goes, and a lost answer holds frames back about one step at most.
TEST(FrameAcks, LostAnswersCostAboutOneStepAndTheNextAnswerFreesAll) {
  struct Case {
    std::string name;
    int lost;           // answers lost in a row
    bool answeredLate;  // the lost ones come after all, late
  };
  const std::vector<Case> cases = {
      {"one_lost_then_answered", 1, false},
      {"two_lost", 2, false},
      {"lost_then_resumed", 1, true},
      {"many_lost", 5, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FrameAcks acks;
    // Learnt: answers come 2 ms after the question.
    EXPECT_EQ(Animate(acks, t0, 20ms, 50, 2ms), 50);
    Clock::time_point now = t0 + 1s;
    for (int i = 0; i < c.lost; ++i) {
      ASSERT_TRUE(SendFrame(acks, now));  // its answer never comes
      const Clock::time_point next = now + 20ms;
      EXPECT_TRUE(acks.MayGo(next)) << "the step after a lost answer waits no longer";
      now = next;
    }
    if (c.answeredLate) acks.Answered(now);
    // The terminal answers again: the frame after the answer goes.
    ASSERT_TRUE(SendFrame(acks, now));
    acks.Answered(now + 2ms);
    EXPECT_TRUE(acks.MayGo(now + 20ms));
    EXPECT_TRUE(acks.Engaged());
    EXPECT_EQ(Animate(acks, now + 20ms, 20ms, 50, 2ms), 50) << "paced as before";
  }
}

TEST(FrameAcks, TheFirstAnswerLostStillEngagesOnceAskedAgain) {
  FrameAcks acks;
  ASSERT_TRUE(SendFrame(acks, t0));  // lost, as over ssh
  Clock::time_point t = t0;
  for (; !acks.ShouldAsk(t); t += 10ms) ASSERT_TRUE(acks.MayGo(t));
  EXPECT_LE(t - t0, FrameAcks::kSilentAfter + FrameAcks::kRetryAfter);
  ASSERT_TRUE(SendFrame(acks, t));
  acks.Answered(t + 30ms);
  EXPECT_TRUE(acks.Engaged());
  EXPECT_TRUE(SendFrame(acks, t + 40ms));
  EXPECT_FALSE(acks.MayGo(t + 41ms));
}

// A terminal that answered, then stopped: after a few misses frames are no
// longer held back, and an answer, however late, engages the rule again.
TEST(FrameAcks, ATerminalThatStopsAnsweringIsLetGoAndTakenBackByItsNextAnswer) {
  FrameAcks acks;
  EXPECT_EQ(Animate(acks, t0, 20ms, 20, 2ms), 20);
  Clock::time_point t = t0 + 1s;
  int held = 0;
  for (int i = 0; i < 100; ++i, t += 20ms) held += SendFrame(acks, t) ? 0 : 1;
  EXPECT_TRUE(acks.Silent());
  EXPECT_LE(held, FrameAcks::kMissesToGiveUp);
  acks.Answered(t);
  EXPECT_TRUE(acks.Engaged());
}

TEST(FrameAcks, StopAndResumeStartTheCountAfresh) {
  FrameAcks acks;
  EXPECT_EQ(Animate(acks, t0, 20ms, 20, 2ms), 20);
  ASSERT_TRUE(SendFrame(acks, t0 + 1s));
  EXPECT_FALSE(acks.MayGo(t0 + 1s + 1ms));
  acks.Restart();
  EXPECT_TRUE(acks.MayGo(t0 + 1s + 2ms));
  EXPECT_TRUE(acks.Engaged());
  EXPECT_LE(acks.HoldInputUntil(), t0 + 1s + FrameAcks::kHoldForAnswer) << "a split answer is waited for a moment";
  EXPECT_GT(acks.LateAnswersUntil(), t0 + 1s) << "its answer is still known for one";
}

// Answers are learnt from: the delay with nothing ahead, and the rate at
// which the bytes ahead of a question go.
TEST(FrameAcks, AnswersTeachTheLinksLatencyAndRate) {
  FrameAcks acks;
  ASSERT_TRUE(SendFrame(acks, t0, 100));
  acks.Answered(t0 + 40ms);
  Clock::time_point t = t0 + 100ms;
  for (int i = 0; i < 10; ++i, t += 2s) {
    ASSERT_TRUE(SendFrame(acks, t, 2400));
    // 2,400 bytes at 1,200 B/s, and the 40 ms of the way there and back.
    acks.Answered(t + 2040ms);
  }
  EXPECT_NEAR(acks.Latency(), 0.040, 0.01);
  EXPECT_NEAR(acks.Rate(), 1200, 60);
  // A question behind 2,400 bytes is waited for as long as they take.
  ASSERT_TRUE(SendFrame(acks, t, 2400));
  EXPECT_FALSE(acks.MayGo(t + 2100ms));
  EXPECT_GT(acks.NextChange(t), t + 2040ms);
}

TEST(FrameAcks, InputWaitsForTheRestOfAnAnswerOnlyWhileOneIsOwed) {
  FrameAcks acks;
  EXPECT_EQ(acks.HoldInputUntil(), Clock::time_point{});
  ASSERT_TRUE(SendFrame(acks, t0));
  EXPECT_EQ(acks.HoldInputUntil(), t0 + FrameAcks::kHoldUnproven) << "not yet known to answer";
  acks.Answered(t0 + 1ms);
  EXPECT_EQ(acks.HoldInputUntil(), Clock::time_point{});
  ASSERT_TRUE(SendFrame(acks, t0 + 10ms));
  EXPECT_GE(acks.HoldInputUntil(), t0 + 10ms + FrameAcks::kHoldForAnswer);
}

}  // namespace
}  // namespace dd
