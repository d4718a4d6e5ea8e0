// The speaker through SDL's file-writing audio driver: real tones in real
// time, measured from the samples the device was handed. Needs no sound card.
#include "platform/devices/speaker.h"

#include <SDL.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "support/fixture.h"

namespace dd {
namespace {

using test::ReadSamples;

// ---------------------------------------------------------------- the wave itself

constexpr uint32_t kRate = 48000;
constexpr int16_t kLevel = 5000;

// Lengths of the runs of equal samples, in order.
std::vector<size_t> RunLengths(const std::vector<int16_t>& s) {
  std::vector<size_t> runs;
  for (size_t i = 0; i < s.size(); ++i) {
    if (i == 0 || s[i] != s[i - 1]) runs.push_back(0);
    ++runs.back();
  }
  return runs;
}

TEST(SquareWave, GoesOnAcrossBuffers) {
  std::vector<int16_t> whole(3000);
  SquareWave one;
  FillSquareWave(one, 440, kRate, kLevel, whole.data(), whole.size());

  std::vector<int16_t> pieces(whole.size());
  SquareWave split;
  size_t at = 0;
  for (size_t n : {size_t{1}, size_t{7}, size_t{512}, size_t{100}, size_t{1000}}) {
    FillSquareWave(split, 440, kRate, kLevel, pieces.data() + at, n);
    at += n;
  }
  FillSquareWave(split, 440, kRate, kLevel, pieces.data() + at, pieces.size() - at);
  EXPECT_EQ(pieces, whole);

  // Two levels only, high first, each half cycle 48000 / 880 samples long.
  EXPECT_EQ(whole.front(), kLevel);
  for (int16_t v : whole) EXPECT_TRUE(v == kLevel || v == -kLevel) << v;
  const std::vector<size_t> runs = RunLengths(whole);
  for (size_t i = 0; i + 1 < runs.size(); ++i) EXPECT_TRUE(runs[i] == 54 || runs[i] == 55) << runs[i];
}

TEST(SquareWave, NewPitchGoesOnFromThePhaseReached) {
  // Changes late in the first high half (sample 50 of 55) and early in the
  // low half after it (sample 5); a wave restarted at the change would make
  // a half cycle of 74 or of 5 samples there.
  for (size_t changeAt : {size_t{50}, size_t{60}}) {
    SCOPED_TRACE(changeAt);
    std::vector<int16_t> s(changeAt + 240);
    SquareWave wave;
    FillSquareWave(wave, 440, kRate, kLevel, s.data(), changeAt);
    FillSquareWave(wave, 1000, kRate, kLevel, s.data() + changeAt, s.size() - changeAt);
    const std::vector<size_t> runs = RunLengths(s);
    ASSERT_GE(runs.size(), 4u);
    // Each whole half cycle lies between the 1000 Hz one (24) and the 440 Hz
    // one (54.5); the last is cut off by the end of the buffer.
    for (size_t i = 0; i + 1 < runs.size(); ++i) {
      EXPECT_GE(runs[i], 23u) << "half cycle " << i;
      EXPECT_LE(runs[i], 56u) << "half cycle " << i;
    }
    EXPECT_EQ(runs[runs.size() - 2], 24u);
  }
}

// ---------------------------------------------------------------- the timeline

// A change of the speaker and the moment the game gets round to telling it.
struct Arrival {
  ToneChange change;
  int64_t arriveNs;
};

constexpr int64_t kMs = 1'000'000;
constexpr int64_t kLag = 30 * kMs;

// Feeds a timeline the way an audio device does: a buffer of count samples
// every periodNs (plus jitter, alternately early and late), each change
// arriving at its time. Returns the pitch of every sample; askedAt, when
// given, gets the moment each buffer was asked for. timeline: as it starts.
std::vector<uint16_t> PlayTimeline(const std::vector<Arrival>& arrivals, size_t count, int64_t periodNs,
                                   int64_t jitterNs, int64_t untilNs, std::vector<int64_t>* askedAt = nullptr,
                                   ToneTimeline timeline = ToneTimeline(kRate, kLag)) {
  ToneQueue queue;
  std::vector<uint16_t> pitches;
  std::array<ToneTimeline::Segment, ToneTimeline::kMaxSegments> segments;
  size_t next = 0;
  for (int64_t k = 0; k * periodNs < untilNs; ++k) {
    const int64_t now = k * periodNs + (k % 2 == 0 ? jitterNs : -jitterNs);
    if (askedAt != nullptr) askedAt->push_back(now);
    while (next < arrivals.size() && arrivals[next].arriveNs <= now) queue.Push(arrivals[next++].change);
    const size_t n = timeline.Plan(now, queue, count, segments);
    EXPECT_EQ(segments[0].from, 0u);
    for (size_t i = 0; i < n; ++i) {
      const size_t to = i + 1 < n ? segments[i + 1].from : count;
      EXPECT_LT(segments[i].from, to) << "segments out of order";
      pitches.insert(pitches.end(), to - segments[i].from, segments[i].hz);
    }
  }
  return pitches;
}

struct PitchRun {
  uint16_t hz;
  size_t samples;
  bool operator==(const PitchRun&) const = default;
};

void PrintTo(const PitchRun& r, std::ostream* os) { *os << r.hz << " Hz x " << r.samples; }

// The runs of equal pitch between the first sound and the last.
std::vector<PitchRun> PitchRuns(const std::vector<uint16_t>& pitches) {
  std::vector<PitchRun> runs;
  for (uint16_t hz : pitches) {
    if (runs.empty() || runs.back().hz != hz) runs.push_back({hz, 0});
    ++runs.back().samples;
  }
  if (!runs.empty() && runs.front().hz == 0) runs.erase(runs.begin());
  if (!runs.empty() && runs.back().hz == 0) runs.pop_back();
  return runs;
}

struct TimelineCase {
  const char* name;
  size_t count;      // samples per buffer
  double pace;       // the device's period over the buffer's length
  int64_t jitterNs;  // how unevenly it asks
  int64_t lateNs;    // how long after its instant each change arrives
};

void PrintTo(const TimelineCase& c, std::ostream* os) { *os << c.name; }

class TimelineTest : public testing::TestWithParam<TimelineCase> {};

TEST_P(TimelineTest, ChangesLandOnTheirSampleWhateverTheBuffers) {
  const TimelineCase& c = GetParam();
  // A click, a pause, two pip ticks back to back, a pause, a short click.
  const std::vector<ToneChange> changes = {{100 * kMs, 1000}, {120 * kMs, 0},    {160 * kMs, 200}, {220 * kMs, 203},
                                           {280 * kMs, 0},    {400 * kMs, 1500}, {407 * kMs, 0}};
  std::vector<Arrival> arrivals;
  for (const ToneChange& change : changes) arrivals.push_back({change, change.atNs + c.lateNs});
  const auto period = static_cast<int64_t>(c.pace * static_cast<double>(c.count) * 1e9 / kRate);
  const std::vector<PitchRun> runs = PitchRuns(PlayTimeline(arrivals, c.count, period, c.jitterNs, 1000 * kMs));
  const std::vector<PitchRun> want = {{1000, 960}, {0, 1920}, {200, 2880}, {203, 2880}, {0, 5760}, {1500, 336}};
  ASSERT_EQ(runs.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(runs[i].hz, want[i].hz) << "run " << i;
    // Tones to the sample (rounding of the instants aside); pauses may be
    // stretched or shrunk where the stream is moved to follow the device.
    if (want[i].hz != 0) {
      EXPECT_NEAR(static_cast<double>(runs[i].samples), static_cast<double>(want[i].samples), 1.0) << "run " << i;
    }
  }
  if (c.pace == 1.0 && c.jitterNs == 0) { EXPECT_EQ(runs, want); }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Devices, TimelineTest,
    testing::Values(TimelineCase{"Buffer64", 64, 1.0, 0, 200'000}, TimelineCase{"Buffer256", 256, 1.0, 0, 200'000},
                    TimelineCase{"Buffer480", 480, 1.0, 0, 200'000}, TimelineCase{"Buffer512", 512, 1.0, 0, 200'000},
                    TimelineCase{"Buffer1024", 1024, 1.0, 0, 200'000},
                    TimelineCase{"Buffer4096", 4096, 1.0, 0, 200'000},
                    // Asks unevenly, 4 ms early or late.
                    TimelineCase{"Jittery", 512, 1.0, 4 * kMs, 200'000},
                    // Asks 6 % too often, as SDL's file driver does with 512.
                    TimelineCase{"FastDevice", 512, 0.94, 0, 200'000},
                    TimelineCase{"SlowDevice", 480, 1.03, 0, 200'000},
                    // Every change comes well after its instant: all late, none shortened.
                    TimelineCase{"LateChanges", 480, 1.0, 0, 50 * kMs}),
    [](const testing::TestParamInfo<TimelineCase>& info) { return std::string(info.param.name); });

TEST(Timeline, PlaysALagBehindTheClockAndRestartsAfterASleep) {
  ToneTimeline timeline(kRate, kLag);
  ToneQueue queue;
  std::array<ToneTimeline::Segment, ToneTimeline::kMaxSegments> segments;
  // The first buffer ends at the instant a lag before it was asked for.
  queue.Push({5 * kMs, 440});
  size_t n = timeline.Plan(40 * kMs, queue, 480, segments);
  ASSERT_EQ(n, 2u);
  EXPECT_EQ(segments[1].from, 480u - 5 * 48);
  EXPECT_EQ(timeline.Pitch(), 440);
  // It ends 30 ms later, in the fourth buffer.
  queue.Push({35 * kMs, 0});
  for (int64_t asked : {50 * kMs, 60 * kMs}) {
    EXPECT_EQ(timeline.Plan(asked, queue, 480, segments), 1u) << "the end of the tone is not due yet";
    EXPECT_EQ(segments[0].hz, 440);
  }
  n = timeline.Plan(70 * kMs, queue, 480, segments);
  ASSERT_EQ(n, 2u);
  EXPECT_EQ(segments[1].from, 480u - 5 * 48);
  EXPECT_EQ(timeline.SilentSamples(), 5 * 48);

  // After a sleep, a tone asked for long ago is taken as if asked for now:
  // it starts a lag and a buffer after, and lasts its 20 ms.
  timeline.Restart();
  queue.Push({100 * kMs, 880});
  queue.Push({120 * kMs, 0});
  std::vector<uint16_t> pitches;
  for (int64_t asked = 900 * kMs; asked < 1000 * kMs; asked += 10 * kMs) {
    n = timeline.Plan(asked, queue, 480, segments);
    for (size_t i = 0; i < n; ++i) {
      const size_t to = i + 1 < n ? segments[i + 1].from : 480;
      pitches.insert(pitches.end(), to - segments[i].from, segments[i].hz);
    }
  }
  const auto first = std::find(pitches.begin(), pitches.end(), 880);
  ASSERT_NE(first, pitches.end());
  // clang-format on
  EXPECT_EQ(first - pitches.begin(), 480 + 30 * 48);
  EXPECT_EQ(std::count(pitches.begin(), pitches.end(), 880), 20 * 48);
}

// The tones in what PlayTimeline played (a pitch after silence): when each
// was heard (its buffer was asked for, plus its place in the buffer) and how
// many samples it sounds.
struct HeardTones {
  std::vector<int64_t> heardNs;
  std::vector<size_t> lengths;
};

HeardTones FindTones(const std::vector<uint16_t>& pitches, const std::vector<int64_t>& askedAt, size_t count) {
  HeardTones t;
  for (size_t i = 0; i < pitches.size(); ++i) {
    if (pitches[i] == 0) continue;
    if (i == 0 || pitches[i - 1] == 0) {
      t.heardNs.push_back(askedAt[i / count] + static_cast<int64_t>(i % count) * 1'000'000'000 / kRate);
      t.lengths.push_back(0);
    }
    ++t.lengths.back();
  }
  return t;
}

// A long run of tones, with the speaker's own buffer and lag, on a device
// whose pace is off the clock (SDL's file-writing driver can take its
// buffers well behind it): each tone is heard with the frame it starts
// with, which goes out as the game tells the speaker, at most 10 ms after
// it, the last as the first; it lasts its time to the sample; and the
// time from tone to tone is kept. A device takes a buffer as it asks for it,
// so a sample is heard when its buffer was asked for plus its place in it.
struct PaceCase {
  const char* name;
  double pace;  // the device's period over the buffer's length
};

void PrintTo(const PaceCase& c, std::ostream* os) { *os << c.name; }

class TimelinePaceTest : public testing::TestWithParam<PaceCase> {};

TEST_P(TimelinePaceTest, ToneStartsStayWithTheirInstantsThroughALongRun) {
  constexpr size_t kCount = kSpeakerBufferSamples;
  // The blockers roll (30 clicks of 20 ms, 40 ms apart), then a push's
  // clicks and a lost die's low tones, then pip ticks back to back.
  std::vector<ToneChange> changes;
  int64_t at = 100 * kMs;
  const auto tone = [&](uint16_t hz, int64_t onMs, int64_t offMs) {
    changes.push_back({at, hz});
    at += onMs * kMs;
    changes.push_back({at, 0});
    at += offMs * kMs;
  };
  for (int i = 0; i < 30; ++i) tone(static_cast<uint16_t>(300 + 40 * i), 20, 20);
  for (int i = 0; i < 12; ++i) tone(1000, 20, 16);
  for (int i = 0; i < 5; ++i) tone(100, 40, 40);
  for (uint16_t hz : {80, 83, 86, 89}) {
    changes.push_back({at, hz});
    at += 60 * kMs;
  }
  changes.push_back({at, 0});
  at += 200 * kMs;
  // The game tells the speaker a little after each instant, and sends the
  // frame the tone starts with then.
  constexpr int64_t kToldAfter = 300'000;
  std::vector<Arrival> arrivals;
  for (const ToneChange& change : changes) arrivals.push_back({change, change.atNs + kToldAfter});

  const PaceCase& c = GetParam();
  const auto period = static_cast<int64_t>(c.pace * static_cast<double>(kCount) * 1e9 / kRate);
  std::vector<int64_t> askedAt;
  const std::vector<uint16_t> pitches =
      PlayTimeline(arrivals, kCount, period, 0, at, &askedAt, ToneTimeline(kRate, kSpeakerLagNs, kSpeakerMostLagNs));

  const auto [heardNs, lengths] = FindTones(pitches, askedAt, kCount);
  std::vector<int64_t> instants;
  std::vector<size_t> wanted;
  for (size_t i = 0; i < changes.size(); ++i) {
    if (changes[i].hz == 0 || (i > 0 && changes[i - 1].hz != 0)) continue;
    instants.push_back(changes[i].atNs);
    size_t j = i;
    while (changes[j].hz != 0) ++j;
    wanted.push_back(static_cast<size_t>((changes[j].atNs - changes[i].atNs) * kRate / 1'000'000'000));
  }
  ASSERT_EQ(heardNs.size(), instants.size());
  const int64_t buffer = static_cast<int64_t>(kCount) * 1'000'000'000 / kRate;
  // The stream is moved a quarter buffer at a time, and the device drifts
  // off by its pace for a buffer before the next move.
  const auto moved = static_cast<double>(buffer / 4) + std::abs(c.pace - 1.0) * static_cast<double>(buffer);
  for (size_t i = 0; i < instants.size(); ++i) {
    const int64_t offset = heardNs[i] - instants[i];
    // A buffer covers the instants up to a lag before it is asked for.
    EXPECT_NEAR(static_cast<double>(offset), static_cast<double>(kSpeakerLagNs + buffer), moved) << "tone " << i;
    EXPECT_LE(offset - kToldAfter, 10 * kMs) << "tone " << i << " heard more than 10 ms after its frame";
    EXPECT_NEAR(static_cast<double>(lengths[i]), static_cast<double>(wanted[i]), 1.0) << "tone " << i;
    if (i > 0) {
      EXPECT_NEAR(static_cast<double>(heardNs[i] - heardNs[i - 1]), static_cast<double>(instants[i] - instants[i - 1]),
                  moved)
          << "from tone " << i - 1 << " to tone " << i;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Paces, TimelinePaceTest,
                         // A sound card's own crystal is off the clock by a
                         // few hundred parts in a million. (A device several
                         // percent fast runs ahead of the clock by more than
                         // the short lag within one long tone: its end comes
                         // too late for its sample. The timeline test above
                         // plays one with a long lag.)
                         testing::Values(PaceCase{"InStep", 1.0}, PaceCase{"FifteenPercentSlow", 1.15},
                                         PaceCase{"ThreePercentSlow", 1.03}, PaceCase{"CrystalFast", 0.9997}),
                         [](const testing::TestParamInfo<PaceCase>& info) { return std::string(info.param.name); });

// A short lag on a machine too busy for it: every click starts on time but
// its end comes 12 ms after its instant (the game woke late from the wait).
// The first late ToneOff stretches its click; the lag then grows to take
// the lateness, and every later click lasts its 20 ms.
TEST(Timeline, ALagTooShortGrowsToTakeLateChanges) {
  std::vector<Arrival> arrivals;
  for (int i = 0; i < 20; ++i) {
    const int64_t on = (100 + 40 * i) * kMs;
    arrivals.push_back({{on, 1000}, on + 200'000});
    arrivals.push_back({{on + 20 * kMs, 0}, on + 32 * kMs});
  }
  ToneTimeline start(kRate, 5 * kMs, 30 * kMs);
  const std::vector<PitchRun> runs = PitchRuns(PlayTimeline(arrivals, 480, 10 * kMs, 0, 1200 * kMs, nullptr, start));
  std::vector<size_t> clicks;
  for (const PitchRun& r : runs) {
    if (r.hz != 0) clicks.push_back(r.samples);
  }
  ASSERT_EQ(clicks.size(), 20u);
  for (size_t i = 3; i < clicks.size(); ++i) EXPECT_NEAR(static_cast<double>(clicks[i]), 960.0, 1.0) << "click " << i;
}

// One stall of the game on a busy machine: a click's end is told 30 ms
// late, and the next click's start after it, as the game catches up. Those
// two sound as one; the clicks after them are still heard within
// 10 ms of their instants, and last their 20 ms.
TEST(Timeline, AStallPutsOnlyTheToneItHitsOut) {
  constexpr size_t kCount = kSpeakerBufferSamples;
  std::vector<Arrival> arrivals;
  std::vector<int64_t> instants;
  for (int i = 0; i < 20; ++i) {
    const int64_t on = (100 + 40 * i) * kMs;
    instants.push_back(on);
    const int64_t told = arrivals.empty() ? 0 : arrivals.back().arriveNs;
    arrivals.push_back({{on, 1000}, std::max(on + 300'000, told)});
    arrivals.push_back({{on + 20 * kMs, 0}, on + 20 * kMs + (i == 5 ? 30 * kMs : 300'000)});
  }
  std::vector<int64_t> askedAt;
  const std::vector<uint16_t> pitches =
      PlayTimeline(arrivals, kCount, static_cast<int64_t>(kCount) * 1'000'000'000 / kRate, 0, 1000 * kMs, &askedAt,
                   ToneTimeline(kRate, kSpeakerLagNs, kSpeakerMostLagNs));
  const auto [heardNs, lengths] = FindTones(pitches, askedAt, kCount);
  // The stalled click runs into the next one: they are heard as one.
  ASSERT_EQ(heardNs.size(), instants.size() - 1);
  for (size_t i = 7; i < instants.size(); ++i) {
    EXPECT_LE(heardNs[i - 1] - instants[i], 10 * kMs) << "click " << i;
    EXPECT_GE(heardNs[i - 1] - instants[i], 0) << "click " << i;
    EXPECT_NEAR(static_cast<double>(lengths[i - 1]), 960.0, 1.0) << "click " << i;
  }
}

// A busy spell made the lag long; after a pause the audio thread slept
// through, the next tone is heard as soon after its instant as before.
TEST(Timeline, ALagGrownOnABusySpellComesBackAfterAPause) {
  constexpr size_t kCount = kSpeakerBufferSamples;
  const int64_t buffer = static_cast<int64_t>(kCount) * 1'000'000'000 / kRate;
  ToneTimeline timeline(kRate, kSpeakerLagNs, kSpeakerMostLagNs);
  ToneQueue queue;
  std::array<ToneTimeline::Segment, ToneTimeline::kMaxSegments> segments;
  // A click whose end the game tells 15 ms late.
  queue.Push({100 * kMs, 1000});
  int64_t now = 101 * kMs;
  for (; now < 140 * kMs; now += buffer) {
    if (now >= 135 * kMs && queue.Empty()) queue.Push({120 * kMs, 0});
    timeline.Plan(now, queue, kCount, segments);
  }
  EXPECT_EQ(timeline.LagNs(), kSpeakerMostLagNs) << "grown as far as it may";

  timeline.Restart();
  EXPECT_EQ(timeline.LagNs(), kSpeakerLagNs);
  queue.Push({1000 * kMs, 440});
  int64_t heard = 0;
  for (now = 1000 * kMs + 300'000; heard == 0 && now < 1100 * kMs; now += buffer) {
    const size_t n = timeline.Plan(now, queue, kCount, segments);
    if (n == 2) heard = now + static_cast<int64_t>(segments[1].from) * 1'000'000'000 / kRate;
  }
  EXPECT_NEAR(static_cast<double>(heard - 1000 * kMs), static_cast<double>(kSpeakerLagNs + buffer), 21000.0);
}

TEST(ToneQueue, DropsTheOldestWhenFull) {
  ToneQueue queue;
  for (size_t i = 0; i < ToneQueue::kCapacity + 3; ++i) queue.Push({static_cast<int64_t>(i), 1});
  EXPECT_EQ(queue.Front().atNs, 3);
  size_t left = 0;
  for (; !queue.Empty(); queue.Pop()) ++left;
  EXPECT_EQ(left, ToneQueue::kCapacity);
}

// ---------------------------------------------------------------- through SDL

// Sets an environment variable for the life of the object.
class EnvOverride {
 public:
  EnvOverride(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    setenv(name, value.c_str(), 1);
  }
  ~EnvOverride() {
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }
  EnvOverride(const EnvOverride&) = delete;
  EnvOverride& operator=(const EnvOverride&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

bool AudioDriverBuiltIn(const char* name) {
  for (int i = 0; i < SDL_GetNumAudioDrivers(); ++i) {
    if (std::strcmp(SDL_GetAudioDriver(i), name) == 0) return true;
  }
  return false;
}

// An empty file of our own, removed with the object.
class TempFile {
 public:
  TempFile() : path_(testing::TempDir() + "dicedare_speaker_XXXXXX") {
    const int fd = mkstemp(path_.data());
    if (fd >= 0) close(fd);
  }
  ~TempFile() {
    std::error_code ignored;
    std::filesystem::remove(path_, ignored);
  }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// ToneOn(hz), or ToneOff for 0, lasting ms.
struct Step {
  uint16_t hz;
  int ms;
};

struct Recording {
  SpeakerOutput output;
  std::vector<int16_t> samples;
  bool finished = false;  // everything was played before the deadline
};

// The clock the audio thread plans by, keeping exact pace with the device:
// it stands still until Start, then moves on by one buffer's time each time
// the thread reads it. What is heard then follows from the samples alone,
// however busy the machine is.
class DeviceClock {
 public:
  static constexpr std::chrono::milliseconds kStep{10};  // 480 samples at 48 kHz
  Speaker::Clock::time_point Now() const { return kOrigin + kStep * ticks_.load(); }
  Speaker::NowFn Reader() {
    return [this] {
      const Speaker::Clock::time_point now = Now();
      if (running_.load()) ticks_.fetch_add(1);
      return now;
    };
  }
  void Start() { running_.store(true); }

 private:
  static constexpr Speaker::Clock::time_point kOrigin = Speaker::Clock::time_point{} + std::chrono::hours(1);
  std::atomic<bool> running_{false};
  std::atomic<int64_t> ticks_{0};
};

// Waits until done holds, with a deadline far beyond what a loaded machine
// needs; false when it never did.
bool WaitUntil(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// Stamps every step on the device's clock, as the game's waits stamp them,
// then lets the clock run until all has been played and the audio thread
// sleeps in the silence after it (the queue is empty by then). With `prepared`, the device is opened
// first, as the game does at start-up; without, the first tone opens it,
// and the device's first buffer comes after that tone's instant.
Recording Record(const std::vector<Step>& steps, bool prepared = true) {
  const TempFile sound;
  const std::string& path = sound.path();
  Recording r;
  {
    const EnvOverride driver("SDL_AUDIODRIVER", "disk");
    const EnvOverride file("SDL_DISKAUDIOFILE", path);
    DeviceClock clock;
    Speaker speaker(clock.Reader());
    if (prepared) {
      speaker.Prepare();
      speaker.WaitOpen();
    }
    auto at = clock.Now() + (prepared ? std::chrono::milliseconds(100) : -std::chrono::milliseconds(200));
    for (const Step& step : steps) {
      if (step.hz != 0) {
        speaker.ToneOn(step.hz, at);
      } else {
        speaker.ToneOff(at);
      }
      at += std::chrono::milliseconds(step.ms);
    }
    clock.Start();
    r.finished = WaitUntil([&] { return speaker.Asleep(); });
    speaker.WaitOpen();
    r.output = speaker.Output();
    speaker.Close();
  }
  r.samples = ReadSamples(path);
  return r;
}

size_t Samples(const Recording& r, int ms) { return static_cast<size_t>(r.output.rate) * ms / 1000; }

// Where the sound is: first and last non-zero sample.
struct Span {
  size_t first = 0;
  size_t last = 0;
  bool found = false;
};

Span FindSound(const std::vector<int16_t>& s) {
  Span span;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == 0) continue;
    if (!span.found) span.first = i;
    span.last = i;
    span.found = true;
  }
  return span;
}

std::vector<size_t> RisingEdges(const std::vector<int16_t>& s, size_t from, size_t to) {
  std::vector<size_t> edges;
  for (size_t i = from + 1; i <= to && i < s.size(); ++i) {
    if (s[i - 1] < 0 && s[i] > 0) edges.push_back(i);
  }
  return edges;
}

// Whole cycles between the first and the last rising edge, over their time.
double MeasurePitch(const Recording& r, size_t from, size_t to) {
  const std::vector<size_t> edges = RisingEdges(r.samples, from, to);
  if (edges.size() < 3) return 0.0;
  return static_cast<double>(edges.size() - 1) * r.output.rate / static_cast<double>(edges.back() - edges.front());
}

void ExpectFormatAsAsked(const Recording& r) {
  EXPECT_EQ(r.output.format, AUDIO_S16SYS);
  EXPECT_EQ(r.output.channels, 1);
  EXPECT_GT(r.output.rate, 0);
  EXPECT_EQ(r.output.samples, kSpeakerBufferSamples);
}

// Everything from the first sound to the last is sound (no gap), and at
// least tailMs of silence, true zeros, follow it.
void ExpectOneToneThenSilence(const Recording& r, const Span& sound, int tailMs) {
  size_t gaps = 0;
  for (size_t i = sound.first; i <= sound.last; ++i) gaps += r.samples[i] == 0 ? 1 : 0;
  EXPECT_EQ(gaps, 0u);
  EXPECT_GE(r.samples.size() - sound.last - 1, Samples(r, tailMs));
}

class SpeakerTone : public testing::TestWithParam<uint16_t> {};

TEST_P(SpeakerTone, PlaysASquareWaveAtThePitchUntilToneOff) {
  ASSERT_TRUE(AudioDriverBuiltIn("disk")) << "this SDL has no file-writing audio driver";
  const uint16_t hz = GetParam();
  const Recording r = Record({{hz, 300}, {0, 150}});
  ASSERT_TRUE(r.finished) << "the tone was never played out";
  ExpectFormatAsAsked(r);
  ASSERT_GT(r.output.rate, 0);
  const Span sound = FindSound(r.samples);
  ASSERT_TRUE(sound.found) << "the recording is all silence";

  // Exactly as long as it was on (to the rounding of its instants), then stops.
  EXPECT_NEAR(static_cast<double>(sound.last - sound.first + 1), static_cast<double>(Samples(r, 300)), 1.0);
  ExpectOneToneThenSilence(r, sound, 50);

  const double measured = MeasurePitch(r, sound.first, sound.last);
  EXPECT_NEAR(measured, hz, hz * 0.02);
  RecordProperty("measured_hz", std::to_string(measured));
  RecordProperty("rate", r.output.rate);

  // A square wave: one level, half the cycle up, half down, at a moderate
  // volume.
  const std::vector<size_t> edges = RisingEdges(r.samples, sound.first, sound.last);
  ASSERT_GE(edges.size(), 3u);
  const int level = std::abs(r.samples[sound.first]);
  size_t up = 0;
  size_t other = 0;
  for (size_t i = edges.front(); i < edges.back(); ++i) {
    if (std::abs(r.samples[i]) != level) ++other;
    if (r.samples[i] > 0) ++up;
  }
  EXPECT_EQ(other, 0u);
  const double upShare = static_cast<double>(up) / static_cast<double>(edges.back() - edges.front());
  EXPECT_NEAR(upShare, 0.5, 0.01);
  EXPECT_GE(level, 2000);
  EXPECT_LE(level, 16384);
}

INSTANTIATE_TEST_SUITE_P(Pitches, SpeakerTone, testing::Values(uint16_t{440}, uint16_t{1000}),
                         [](const testing::TestParamInfo<uint16_t>& info) {
                           return "Hz" + std::to_string(info.param);
                         });

// Runs of sound (non-zero samples) and their lengths in samples.
std::vector<size_t> SoundRuns(const std::vector<int16_t>& s) {
  std::vector<size_t> runs;
  bool inSound = false;
  for (int16_t v : s) {
    if (v != 0 && !inSound) runs.push_back(0);
    inSound = v != 0;
    if (inSound) ++runs.back();
  }
  return runs;
}

struct ClickCase {
  const char* name;
  std::vector<Step> steps;
  std::vector<int> toneMs;  // the length of each tone heard, in order
  bool prepared;
};

void PrintTo(const ClickCase& c, std::ostream* os) { *os << c.name; }

class SpeakerLength : public testing::TestWithParam<ClickCase> {};

// Every tone lasts what it was asked to, to the sample, though the device
// takes its samples ten milliseconds at a time.
TEST_P(SpeakerLength, EachToneLastsItsTimeToTheSample) {
  ASSERT_TRUE(AudioDriverBuiltIn("disk")) << "this SDL has no file-writing audio driver";
  const ClickCase& c = GetParam();
  const Recording r = Record(c.steps, c.prepared);
  ASSERT_TRUE(r.finished) << "the tones were never played out";
  ASSERT_GT(r.output.rate, 0);
  const std::vector<size_t> runs = SoundRuns(r.samples);
  ASSERT_EQ(runs.size(), c.toneMs.size());
  for (size_t i = 0; i < runs.size(); ++i) {
    // The rounding of the two instants to samples may differ by one.
    EXPECT_NEAR(static_cast<double>(runs[i]), static_cast<double>(Samples(r, c.toneMs[i])), 1.0) << "tone " << i;
  }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Tones, SpeakerLength,
    testing::Values(
        // The dice click, shorter than two buffers, and one shorter than one.
        ClickCase{"Click", {{1000, 20}, {0, 80}}, {20}, true},
        ClickCase{"ShorterThanABuffer", {{1000, 7}, {0, 80}}, {7}, true},
        // Blockers: clicks 40 ms apart; a lost die: 40 ms at 100 Hz, 40 ms off.
        ClickCase{"Clicks", {{700, 20}, {0, 40}, {1200, 20}, {0, 40}, {300, 20}, {0, 80}}, {20, 20, 20}, true},
        ClickCase{"LostDie", {{100, 40}, {0, 40}, {100, 40}, {0, 80}}, {40, 40}, true},
        // Pip ticks follow each other without a gap: one sound of three tones.
        ClickCase{"PipTicks", {{80, 60}, {83, 60}, {86, 60}, {0, 120}}, {180}, true},
        // The first tone of a run opens the device itself: late, but whole.
        ClickCase{"FirstToneOpensTheDevice", {{440, 60}, {0, 600}}, {60}, false}),
    [](const testing::TestParamInfo<ClickCase>& info) { return std::string(info.param.name); });

// After a while of silence the audio thread stops handing the device
// buffers (nothing to do costs nothing), and the next tone still sounds,
// whole.
TEST(Speaker, SleepsWhileSilentAndWakesForTheNextTone) {
  ASSERT_TRUE(AudioDriverBuiltIn("disk")) << "this SDL has no file-writing audio driver";
  const TempFile sound;
  const EnvOverride driver("SDL_AUDIODRIVER", "disk");
  const EnvOverride file("SDL_DISKAUDIOFILE", sound.path());
  // clang-format on
  DeviceClock clock;
  Speaker speaker(clock.Reader());
  speaker.Prepare();
  ASSERT_TRUE(speaker.WaitOpen());
  const auto rate = static_cast<size_t>(speaker.Output().rate);
  ASSERT_GT(rate, 0u);
  auto at = clock.Now() + std::chrono::milliseconds(100);
  speaker.ToneOn(500, at);
  speaker.ToneOff(at + std::chrono::milliseconds(30));
  clock.Start();
  ASSERT_TRUE(WaitUntil([&] { return speaker.Asleep(); })) << "the audio thread went on writing silence";
  // What it handed the device before it slept: the tone, then about the
  // silence it waits for before sleeping (less the buffer in its hands).
  const std::vector<int16_t> before = ReadSamples(sound.path());
  const Span first = FindSound(before);
  ASSERT_TRUE(first.found);
  const size_t tail = before.size() - first.last - 1;
  EXPECT_GE(tail, rate * 250 / 1000) << "slept too soon";
  EXPECT_LE(tail, rate * 350 / 1000) << "wrote silence too long";

  at = clock.Now() + std::chrono::milliseconds(100);
  speaker.ToneOn(900, at);
  speaker.ToneOff(at + std::chrono::milliseconds(30));
  ASSERT_TRUE(WaitUntil([&] { return speaker.Asleep(); })) << "the second tone was never played out";
  speaker.Close();
  const std::vector<size_t> runs = SoundRuns(ReadSamples(sound.path()));
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_NEAR(runs[0], rate * 30 / 1000, 1u);
  EXPECT_NEAR(runs[1], rate * 30 / 1000, 1u);
}

TEST(Speaker, PitchAboveHalfTheRateIsSilent) {
  ASSERT_TRUE(AudioDriverBuiltIn("disk")) << "this SDL has no file-writing audio driver";
  const Recording r = Record({{30000, 80}, {0, 20}});
  ASSERT_TRUE(r.finished);
  ASSERT_GT(r.output.rate, 0);
  ASSERT_LT(r.output.rate, 60000);
  EXPECT_GE(r.samples.size(), Samples(r, 40));
  EXPECT_FALSE(FindSound(r.samples).found) << "an unplayable pitch came out aliased";
}

TEST(Speaker, NewPitchFollowsWithoutAGap) {
  ASSERT_TRUE(AudioDriverBuiltIn("disk")) << "this SDL has no file-writing audio driver";
  const Recording r = Record({{440, 150}, {1000, 150}, {0, 150}});
  ASSERT_TRUE(r.finished);
  ASSERT_GT(r.output.rate, 0);
  const Span sound = FindSound(r.samples);
  ASSERT_TRUE(sound.found);
  ExpectOneToneThenSilence(r, sound, 50);
  // The first and last 40% of the tone are clear of the change.
  const size_t length = sound.last - sound.first + 1;
  ASSERT_GE(length, Samples(r, 150));
  EXPECT_NEAR(MeasurePitch(r, sound.first, sound.first + length * 2 / 5), 440.0, 8.8);
  EXPECT_NEAR(MeasurePitch(r, sound.last - length * 2 / 5, sound.last), 1000.0, 20.0);
}

// ---------------------------------------------------------------- the process around it

std::set<std::string> ThreadIds() {
  std::set<std::string> ids;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
    ids.insert(entry.path().filename().string());
  }
  return ids;
}

uint64_t BlockedSignals(const std::string& tid) {
  std::ifstream status("/proc/self/task/" + tid + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("SigBlk:", 0) == 0) return std::stoull(line.substr(7), nullptr, 16);
  }
  return 0;
}

bool WaitForBytes(const std::string& path) {
  return WaitUntil([&] {
    std::error_code error;
    return std::filesystem::file_size(path, error) > 0 && !error;
  });
}

uint64_t Bit(int sig) { return uint64_t{1} << (sig - 1); }

std::vector<int> CallerMask() {
  sigset_t now;
  pthread_sigmask(SIG_BLOCK, nullptr, &now);
  std::vector<int> blocked;
  for (int sig = 1; sig < NSIG; ++sig) {
    if (sigismember(&now, sig) == 1) blocked.push_back(sig);
  }
  return blocked;
}

// Points standard error at a file for the life of the object.
class StderrToFile {
 public:
  explicit StderrToFile(const std::string& path) {
    std::fflush(stderr);
    saved_ = dup(STDERR_FILENO);
    const int fd = open(path.c_str(), O_WRONLY | O_TRUNC);
    if (saved_ < 0 || fd < 0) return;
    fstat(fd, &file_);
    ok_ = dup2(fd, STDERR_FILENO) >= 0;
    close(fd);
  }
  ~StderrToFile() {
    std::fflush(stderr);
    if (saved_ >= 0) {
      dup2(saved_, STDERR_FILENO);
      close(saved_);
    }
  }
  StderrToFile(const StderrToFile&) = delete;
  StderrToFile& operator=(const StderrToFile&) = delete;
  bool ok() const { return ok_; }
  // Whether standard error is still that file.
  bool Intact() const {
    struct stat now {};
    return fstat(STDERR_FILENO, &now) == 0 && now.st_ino == file_.st_ino && now.st_dev == file_.st_dev;
  }

 private:
  int saved_ = -1;
  bool ok_ = false;
  struct stat file_ {};
};

// Blocks exactly one signal in this thread for the life of the object.
class OnlyBlocked {
 public:
  explicit OnlyBlocked(int sig) {
    sigset_t one;
    sigemptyset(&one);
    sigaddset(&one, sig);
    pthread_sigmask(SIG_SETMASK, &one, &old_);
  }
  ~OnlyBlocked() { pthread_sigmask(SIG_SETMASK, &old_, nullptr); }
  OnlyBlocked(const OnlyBlocked&) = delete;
  OnlyBlocked& operator=(const OnlyBlocked&) = delete;

 private:
  sigset_t old_{};
};

struct DeviceCase {
  const char* driver;
  bool opens;
};

void PrintTo(const DeviceCase& c, std::ostream* os) { *os << c.driver; }

class SpeakerDevice : public testing::TestWithParam<DeviceCase> {};

TEST_P(SpeakerDevice, LeavesSignalsAndStderrToTheGame) {
  const DeviceCase c = GetParam();
  if (c.opens) { ASSERT_TRUE(AudioDriverBuiltIn(c.driver)); }
  const TempFile soundFile;
  const TempFile errFile;
  {
    const EnvOverride driver("SDL_AUDIODRIVER", c.driver);
    const EnvOverride file("SDL_DISKAUDIOFILE", soundFile.path());
    const StderrToFile err(errFile.path());
    ASSERT_TRUE(err.ok());
    // What the caller had blocked stays blocked, the rest stays open.
    const OnlyBlocked usr2(SIGUSR2);
    const std::vector<int> maskBefore = CallerMask();
    ASSERT_EQ(maskBefore, std::vector<int>{SIGUSR2});
    const std::set<std::string> threadsBefore = ThreadIds();

    Speaker speaker;
    speaker.ToneOn(440, Speaker::Clock::now());
    EXPECT_EQ(speaker.Frequency(), 440);
    EXPECT_EQ(speaker.WaitOpen(), c.opens);
    EXPECT_EQ(speaker.Output().rate > 0, c.opens);
    EXPECT_EQ(CallerMask(), maskBefore);
    EXPECT_TRUE(err.Intact()) << "standard error was not given back";

    // SDL's threads never take a signal meant for the game. A new thread
    // runs blocked until it settles on its own mask, so look once the audio
    // thread has written sound: it is in its loop by then.
    if (c.opens) { ASSERT_TRUE(WaitForBytes(soundFile.path())) << "the audio thread never wrote"; }
    std::vector<std::string> newThreads;
    for (const std::string& tid : ThreadIds()) {
      if (threadsBefore.count(tid) == 0) newThreads.push_back(tid);
    }
    if (c.opens) { EXPECT_FALSE(newThreads.empty()) << "no audio thread seen"; }
    for (const std::string& tid : newThreads) {
      const uint64_t blocked = BlockedSignals(tid);
      for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGWINCH, SIGTSTP, SIGCONT, SIGCHLD, SIGPIPE, SIGALRM}) {
        EXPECT_NE(blocked & Bit(sig), 0u) << "thread " << tid << " takes signal " << sig;
      }
    }

    speaker.ToneOff(Speaker::Clock::now());
    EXPECT_EQ(speaker.Frequency(), 0);
    speaker.Close();
    EXPECT_EQ(speaker.Output().rate, 0);
    EXPECT_EQ(CallerMask(), maskBefore);
    EXPECT_TRUE(err.Intact());
    // Closing ends SDL's threads.
    const std::set<std::string> threadsAfter = ThreadIds();
    for (const std::string& tid : newThreads) EXPECT_EQ(threadsAfter.count(tid), 0u) << "thread " << tid;
  }
}

INSTANTIATE_TEST_SUITE_P(Drivers, SpeakerDevice,
                         testing::Values(DeviceCase{"disk", true}, DeviceCase{"no-such-driver", false}),
                         [](const testing::TestParamInfo<DeviceCase>& info) {
                           return info.param.opens ? std::string("Opens") : std::string("Missing");
                         });

}  // namespace
}  // namespace dd
