// The schedule of waits, driven by a fake clock: each case is a series of
// waits, each started some time after the previous deadline (drawing time,
// a late wake-up, a pause of the program), and says when each should end.
#include "platform/pacing.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace dd {
namespace {

using std::chrono::milliseconds;
using Instant = Pacing::Instant;

Instant Ms(double ms) { return std::chrono::duration_cast<Instant>(std::chrono::duration<double, std::milli>(ms)); }

struct Wait {
  double startsAfterMs;  // time from the previous deadline (or from 0) to the call
  uint16_t ms;
  double endsAtMs;  // the deadline wanted
  bool inputBefore = false;
};

struct PacingCase {
  const char* name;
  std::vector<Wait> waits;
};

void PrintTo(const PacingCase& c, std::ostream* os) { *os << c.name; }

class PacingTest : public testing::TestWithParam<PacingCase> {};

TEST_P(PacingTest, EachDeadlineFollowsTheLastWhileTheRunGoesOn) {
  Pacing pacing;
  Instant last = Ms(1000);  // the clock does not start at zero
  for (size_t i = 0; i < GetParam().waits.size(); ++i) {
    const Wait& w = GetParam().waits[i];
    if (w.inputBefore) pacing.Break();
    const Instant now = last + Ms(w.startsAfterMs);
    const Instant deadline = pacing.Deadline(now, w.ms);
    EXPECT_EQ(deadline, Ms(1000 + w.endsAtMs)) << "wait " << i;
    // The wait sleeps until its deadline, or returns at once when behind.
    last = deadline > now ? deadline : now;
  }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Runs, PacingTest,
    testing::Values(
        // A slide of 5 ms steps with 0.3 ms of drawing each: still 5 ms apart.
        PacingCase{"DrawingTimeIsAbsorbed", {{0, 5, 5}, {0.3, 5, 10}, {0.3, 5, 15}, {0.3, 5, 20}}},
        // One step ran 12 ms over: the next ones return at once until the
        // run is back on time, and it ends when designed.
        PacingCase{"ALateStepIsMadeUp", {{0, 10, 10}, {12, 10, 20}, {0, 10, 30}, {0, 10, 40}}},
        // Waits of different lengths add up exactly (a click, a pause).
        PacingCase{"MixedWaits", {{0, 20, 20}, {0.1, 40, 60}, {0.1, 20, 80}, {0.1, 40, 120}}},
        // After a wait for input, the next run starts from the moment the key came.
        PacingCase{"InputStartsANewRun", {{0, 10, 10}, {3, 100, 113, true}, {0.5, 10, 123}}},
        // More than the gap after the last deadline: a new run from now.
        PacingCase{"ALongGapStartsANewRun", {{0, 10, 10}, {150, 10, 170}, {0.2, 10, 180}}},
        // Just within the gap: still the same run, and this wait is skipped.
        PacingCase{"WithinTheGapCatchesUp", {{0, 10, 10}, {99, 10, 20}, {0, 100, 120}}}),
    [](const testing::TestParamInfo<PacingCase>& info) { return std::string(info.param.name); });

TEST(Pacing, TonesAreStampedOnTheSchedule) {
  Pacing pacing;
  // A tone that starts a run is stamped now, and the wait after it counts
  // from that stamp: ToneOn, DelayMs(20), ToneOff is 20 ms exactly.
  EXPECT_EQ(pacing.Stamp(Ms(500)), Ms(500));
  // clang-format on
  EXPECT_EQ(pacing.Deadline(Ms(500.4), 20), Ms(520));
  // Woken 0.3 ms late, the ToneOff still stands for the deadline.
  EXPECT_EQ(pacing.Stamp(Ms(520.3)), Ms(520));
  EXPECT_EQ(pacing.Deadline(Ms(520.35), 40), Ms(560));
  EXPECT_EQ(pacing.Stamp(Ms(561)), Ms(560));
  // After input, or long after the run, a tone is stamped when it is asked for.
  pacing.Break();
  EXPECT_EQ(pacing.Stamp(Ms(562)), Ms(562));
  EXPECT_EQ(pacing.Stamp(Ms(700)), Ms(700));
}

TEST(Pacing, AWaitOfZeroIsNotAsked) {
  // DelayMs(0) returns before the schedule is consulted; a zero-length wait
  // given to it anyway simply marks the present moment in the run.
  Pacing pacing;
  EXPECT_EQ(pacing.Deadline(Ms(10), 0), Ms(10));
  EXPECT_EQ(pacing.Deadline(Ms(11), 5), Ms(15));
}

}  // namespace
}  // namespace dd
