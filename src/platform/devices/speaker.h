// The PC speaker: a square wave played through an SDL audio device.
//
// ToneOn and ToneOff carry the instant they stand for, and the audio thread
// switches at the matching sample, so a 20 ms click lasts 20 ms whatever
// size of buffer the device asks for. SDL is loaded with dlopen only when
// sound is wanted and the machine may have audio at all, and the device is
// opened in the background ahead of the first tone (Prepare), so the first
// tone is on time and start-up does not wait for the audio system. While
// silent the audio thread sleeps: an idle game costs nothing after sounds.
// Without a usable device the speaker stays silent and nothing else changes.
#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>

namespace dd {

// Where a square wave is within its cycle, as a 32-bit fraction of a cycle.
// It runs on across buffers and pitch changes, so a new pitch starts without
// a jump.
struct SquareWave {
  uint32_t phase = 0;
};

// Writes count samples of a square wave of the given pitch and level at the
// given sample rate, going on from where the wave stopped. The first half of
// each cycle is +level, the second -level.
void FillSquareWave(SquareWave& wave, uint32_t hz, uint32_t rate, int16_t level, int16_t* out, size_t count);

// One change of the speaker: from atNs on (steady clock, nanoseconds), a
// tone of hz, or silence for 0.
struct ToneChange {
  int64_t atNs = 0;
  uint16_t hz = 0;
};

// Changes on their way to the audio thread, oldest first. A fixed ring, so
// the audio thread never allocates; when full, the oldest change is dropped.
class ToneQueue {
 public:
  static constexpr size_t kCapacity = 256;
  void Push(ToneChange c);
  bool Empty() const { return count_ == 0; }
  const ToneChange& Front() const { return ring_[head_]; }
  void Pop();
  void Clear() { head_ = count_ = 0; }

 private:
  std::array<ToneChange, kCapacity> ring_{};
  size_t head_ = 0;
  size_t count_ = 0;
};

// Which pitch each sample plays. The device asks for a buffer at moments of
// its own; the timeline maps the clock onto the stream of samples at the
// device's rate. A buffer can only hold changes already made, so each one
// ends a short lag behind the clock when it is asked for: a change is heard
// one buffer and that lag after its instant (on a device that plays a buffer
// as it takes it). The mapping is only moved while the speaker is silent
// (the moving then lengthens or shortens a silence, never a tone): after the
// thread slept, in every silence where the device's pace has drifted from
// the clock by more than a quarter buffer, or to let changes that came too
// late for their place play in full, late.
class ToneTimeline {
 public:
  // A run of samples within a buffer: from sample `from` on, pitch hz.
  struct Segment {
    size_t from = 0;
    uint16_t hz = 0;
  };
  static constexpr size_t kMaxSegments = 64;

  // The lag starts at lagNs. A change that comes too late for its sample
  // makes it longer, up to mostLagNs, so that the rest of a run on a busy
  // machine keeps its lengths; a pause long enough for the audio thread to
  // sleep brings it back to lagNs.
  ToneTimeline(uint32_t rate, int64_t lagNs, int64_t mostLagNs = 0)
      : rate_(rate), lagNs_(lagNs), leastLagNs_(lagNs), maxLagNs_(std::max(lagNs, mostLagNs)) {}

  // Plans the next buffer of count samples, asked for at nowNs: takes from
  // the queue the changes that fall in it and writes its segments (the first
  // starts at 0). Returns the number of segments.
  size_t Plan(int64_t nowNs, ToneQueue& queue, size_t count, std::array<Segment, kMaxSegments>& out);
  // The device went without buffers for a while: the next buffer places the
  // stream afresh, at the shortest lag.
  void Restart() {
    placed_ = false;
    lagNs_ = leastLagNs_;
  }
  // The pitch at the end of the last planned buffer.
  uint16_t Pitch() const { return pitch_; }
  // How far the sound plays behind the clock now.
  int64_t LagNs() const { return lagNs_; }
  // Samples of silence at the end of what has been planned.
  int64_t SilentSamples() const { return next_ - lastSound_; }

 private:
  int64_t SampleAt(int64_t ns) const;
  void Place(int64_t nowNs, const ToneQueue& queue, size_t count);
  // While silent: moves the mapping back to a lag behind the clock.
  void Follow(int64_t nowNs, const ToneQueue& queue, size_t count);
  // A change came this many samples too late: the lag grows to take it.
  void Lengthen(int64_t lateSamples);

  uint32_t rate_;
  int64_t lagNs_;
  int64_t leastLagNs_;
  int64_t maxLagNs_;
  bool placed_ = false;
  // The mapping: sample anchorSample_ plays the instant anchorNs_.
  int64_t anchorNs_ = 0;
  int64_t anchorSample_ = 0;
  int64_t next_ = 0;  // the next sample to plan
  // Samples the mapping keeps behind a lag for a series of changes that came
  // late, so that the rest of it, as late, still finds its places.
  int64_t heldBack_ = 0;
  int64_t lastSound_ = 0;
  uint16_t pitch_ = 0;
};

// The buffer the speaker asks for and how far it plays behind the clock: a
// tone is heard one buffer and the lag after its instant. The buffer is
// small because it can only hold changes already made, so its length is a
// delay every tone starts with; a whole number of milliseconds keeps SDL's
// file-writing driver (it sleeps whole milliseconds per buffer) near the
// clock's pace. While a tone plays the audio thread wakes once a buffer;
// while silent it sleeps. A sound server adds its own queue after the
// buffer, which no buffer size takes away. The lag is room for the game
// telling the speaker a little after the instant, as a busy machine does
// now and then. It grows to take changes that keep coming late, but never
// so far that a tone would be heard more than 10 ms after its frame (a
// buffer, the most lag and a quarter buffer of drift): a stall longer than
// that makes the one tone it hits late or long, not every tone after it.
inline constexpr uint16_t kSpeakerBufferSamples = 240;
inline constexpr int64_t kSpeakerLagNs = 1'000'000;
inline constexpr int64_t kSpeakerMostLagNs = 3'000'000;

// What the open device plays: the sample rate, SDL's sample format code,
// channels and samples per buffer. All zero while no device is open.
struct SpeakerOutput {
  int rate = 0;
  uint16_t format = 0;
  uint8_t channels = 0;
  uint16_t samples = 0;
};

// Whether this machine may have a sound device at all: a sound server, a
// sound card, or a driver named in SDL_AUDIODRIVER. Where the answer is no,
// SDL is never loaded.
bool AudioMayBePresent();

class Speaker {
 public:
  using Clock = std::chrono::steady_clock;

  // What the audio thread reads as now when it plans a buffer; tests give
  // a clock that keeps exact pace with the device.
  using NowFn = std::function<Clock::time_point()>;

  Speaker() = default;
  explicit Speaker(NowFn now) : now_(std::move(now)) {}
  ~Speaker();
  // The audio thread holds a pointer to the speaker: it must stay put.
  Speaker(const Speaker&) = delete;
  Speaker& operator=(const Speaker&) = delete;

  // Starts opening the device in the background, once; does nothing on a
  // machine without audio.
  void Prepare();
  // Waits for an opening under way to end; true when a device is open.
  bool WaitOpen();

  // From `when` on, a tone of hz (0: silence). A tone asked for before the
  // device is open plays when it is, in full.
  void ToneOn(uint16_t hz, Clock::time_point when);
  void ToneOff(Clock::time_point when);
  // The tone asked for last, 0 for none.
  uint16_t Frequency() const { return hz_.load(std::memory_order_relaxed); }
  // Silences the speaker and gives the device and SDL back. A later Prepare
  // or ToneOn opens them again.
  void Close();
  // The same for the program's end, except that a device still being
  // opened (a sound server that accepts and never answers) is not waited
  // for: false then, and the opening thread is left to the process's end,
  // which must not run the libraries' exit code under it (_exit).
  bool CloseUnlessOpening();
  SpeakerOutput Output() const;
  // The audio thread sleeps, silent, with nothing left to play.
  bool Asleep() const;

 private:
  enum class State : uint8_t { Closed, Opening, Open, Failed };

  void OpenDevice();
  void Push(ToneChange change);
  static void FillBuffer(void* self, uint8_t* stream, int len);

  NowFn now_;
  std::atomic<State> state_{State::Closed};
  std::thread opener_;
  uint32_t device_ = 0;
  std::atomic<uint16_t> hz_{0};

  // Shared with the audio thread, under mutex_.
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  ToneQueue queue_;
  bool closing_ = false;
  bool asleep_ = false;
  SpeakerOutput output_;

  // The audio thread's own.
  ToneTimeline timeline_{48000, 0, 0};
  SquareWave wave_;
};

}  // namespace dd
