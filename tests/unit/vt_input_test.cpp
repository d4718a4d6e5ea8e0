#include "platform/vt/vt_input.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace dd {
namespace {

using namespace std::chrono_literals;
const auto t0 = std::chrono::steady_clock::time_point{} + 1h;

const std::string kPress = "\x1b[<0;10;5M";
const std::string kRelease = "\x1b[<0;10;5m";
const std::string kX10Press = std::string("\x1b[M") + ' ' + '*' + '%';

// With the mouse unused, reports (from a terminal another program left in
// mouse mode, or pasted) are read and dropped: nothing is queued, so no
// wait is woken for them.
TEST(VtInputTest, ReportsWithTheMouseUnusedAreDroppedAndKeysAroundThemKept) {
  VtInput in;
  FeedInput(in, "a" + kPress + kRelease + kX10Press + "b", t0);
  EXPECT_TRUE(in.mouse.empty());
  ASSERT_EQ(in.keys.size(), 2u);
  EXPECT_EQ(TakeKey(in), 'a');
  EXPECT_EQ(TakeKey(in), 'b');
  EXPECT_FALSE(TakeMouseReport(in).has_value());
  EXPECT_FALSE(QueuedInputConcernsCaller(in));
}

TEST(VtInputTest, ReportsCountOnceTheMouseIsWantedAndStopWhenItIsNot) {
  VtInput in;
  FeedInput(in, kPress, t0);
  WantMouse(in, true);
  FeedInput(in, kPress + kRelease, t0);
  ASSERT_EQ(in.mouse.size(), 2u);
  EXPECT_TRUE(TakeMouseReport(in)->pressed);
  WantMouse(in, false);  // what was queued goes too
  EXPECT_TRUE(in.mouse.empty());
  FeedInput(in, kPress, t0);
  EXPECT_TRUE(in.mouse.empty());
}

// The rule that keeps an idle wait from spinning: queued input wakes the
// caller while it is new or the caller is working through it; once the
// caller has passed over it without taking any, the wait sleeps.
TEST(VtInputTest, QueuedInputWakesOnlyWhileTheCallerTakesSome) {
  VtInput in;
  WantMouse(in, true);
  EXPECT_FALSE(QueuedInputConcernsCaller(in)) << "nothing queued";

  FeedInput(in, kPress + kRelease + kPress, t0);
  EXPECT_TRUE(QueuedInputConcernsCaller(in)) << "new input";
  NoteIdleWaitEnded(in);
  EXPECT_FALSE(QueuedInputConcernsCaller(in)) << "passed over untouched: a prompt that does not read the mouse";

  TakeMouseReport(in);
  EXPECT_TRUE(QueuedInputConcernsCaller(in)) << "one taken, more left";
  NoteIdleWaitEnded(in);
  TakeMouseReport(in);
  TakeMouseReport(in);
  EXPECT_FALSE(QueuedInputConcernsCaller(in)) << "all taken";

  FeedInput(in, "x", t0);
  NoteIdleWaitEnded(in);
  EXPECT_FALSE(QueuedInputConcernsCaller(in)) << "a key nobody takes";
  FeedInput(in, "y", t0);
  EXPECT_TRUE(QueuedInputConcernsCaller(in)) << "another key arrived";
}

// The Esc rule both back ends follow: a lone Esc becomes the key once the
// line has been quiet for kLoneEscapeWait, and bytes read after that never
// join it.
TEST(VtInputTest, LoneEscapeEndsAfterTheQuietTimeAndLateBytesDoNotJoinIt) {
  VtInput in;
  FeedInput(in, "\x1b", t0);
  ASSERT_TRUE(InputDeadline(in).has_value());
  EXPECT_EQ(*InputDeadline(in), t0 + kLoneEscapeWait);
  ExpireInput(in, t0 + kLoneEscapeWait - 1ms);
  EXPECT_TRUE(in.keys.empty());
  FeedInput(in, "[A", t0 + kLoneEscapeWait + 5ms);
  ASSERT_EQ(in.keys.size(), 3u);
  EXPECT_EQ(TakeKey(in), 27);
  EXPECT_EQ(TakeKey(in), '[');
  EXPECT_EQ(TakeKey(in), 'A');
  EXPECT_FALSE(InputDeadline(in).has_value());

  FeedInput(in, "\x1b", t0 + 1s);
  FeedInput(in, "[A", t0 + 1s + 10ms);  // in time: the Up key
  ASSERT_EQ(in.keys.size(), 2u);
  EXPECT_EQ(TakeKey(in), 0);
  EXPECT_EQ(TakeKey(in), 72);
}

}  // namespace
}  // namespace dd
