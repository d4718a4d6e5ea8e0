#include "platform/devices/speaker.h"

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/devices/sdl_audio_abi.h"
#include "platform/terminal/held_stderr.h"

namespace dd {

namespace {

constexpr int kWantedRate = 48000;
// Silent this long, the audio thread sleeps until the next tone.
constexpr int64_t kSleepAfterMs = 300;
// A square wave is loud for its level; a fifth of full scale is plenty.
constexpr int16_t kLevel = 6500;

// ---------------------------------------------------------------- SDL, loaded when needed

// The few SDL functions the speaker uses. The program does not link SDL:
// with sound off, or no audio on the machine, it is never loaded.
struct SdlAudio {
  decltype(&SDL_SetHint) SetHint;
  decltype(&SDL_Init) Init;
  decltype(&SDL_Quit) Quit;
  decltype(&SDL_OpenAudioDevice) OpenAudioDevice;
  decltype(&SDL_CloseAudioDevice) CloseAudioDevice;
  decltype(&SDL_PauseAudioDevice) PauseAudioDevice;
  // Frees what SDL keeps for a thread it did not start (its error text);
  // older SDLs lack it.
  decltype(&SDL_TLSCleanup) TLSCleanup;
};

template <typename Fn>
bool Resolve(void* library, const char* name, Fn& fn) {
  fn = reinterpret_cast<Fn>(dlsym(library, name));
  return fn != nullptr;
}

const SdlAudio* LoadSdl() {
  static const SdlAudio* loaded = []() -> const SdlAudio* {
    void* library = nullptr;
    for (const char* name : {"libSDL2-2.0.so.0", "libSDL2-2.0.0.dylib", "libSDL2.so"}) {
      library = dlopen(name, RTLD_NOW | RTLD_LOCAL);
      if (library != nullptr) break;
    }
    if (library == nullptr) return nullptr;
    static SdlAudio sdl{};
    const bool all = Resolve(library, "SDL_SetHint", sdl.SetHint) && Resolve(library, "SDL_Init", sdl.Init) &&
                     Resolve(library, "SDL_Quit", sdl.Quit) &&
                     Resolve(library, "SDL_OpenAudioDevice", sdl.OpenAudioDevice) &&
                     Resolve(library, "SDL_CloseAudioDevice", sdl.CloseAudioDevice) &&
                     Resolve(library, "SDL_PauseAudioDevice", sdl.PauseAudioDevice);
    Resolve(library, "SDL_TLSCleanup", sdl.TLSCleanup);
    return all ? &sdl : nullptr;
  }();
  return loaded;
}

// Sound libraries complain on stderr when there is no sound card; that is
// expected, not news. Returns where stderr pointed, -1 if untouched.
int MuteStderr() {
  const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (null < 0) return -1;
  const int saved = RedirectStderr(null);
  close(null);
  return saved;
}

// Quiet while SDL starts or stops: stderr goes nowhere.
class QuietSection {
 public:
  QuietSection() : savedErr_(MuteStderr()) {}
  ~QuietSection() { PutBackStderr(savedErr_); }
  QuietSection(const QuietSection&) = delete;
  QuietSection& operator=(const QuietSection&) = delete;

 private:
  int savedErr_ = -1;
};

// SDL and the sound servers start threads of their own. They inherit the
// mask of the thread that creates them, so with everything blocked there
// SIGINT, SIGTERM, SIGWINCH... always reach the game's thread, whose
// handlers give the terminal back.
class AllSignalsBlocked {
 public:
  AllSignalsBlocked() {
    sigset_t all;
    sigfillset(&all);
    masked_ = pthread_sigmask(SIG_BLOCK, &all, &oldMask_) == 0;
  }
  ~AllSignalsBlocked() {
    if (masked_) pthread_sigmask(SIG_SETMASK, &oldMask_, nullptr);
  }
  AllSignalsBlocked(const AllSignalsBlocked&) = delete;
  AllSignalsBlocked& operator=(const AllSignalsBlocked&) = delete;

 private:
  sigset_t oldMask_{};
  bool masked_ = false;
};

bool Exists(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0;
}

bool HasSoundCard() {
  DIR* dir = opendir("/dev/snd");
  if (dir == nullptr) return false;
  bool found = false;
  while (const dirent* entry = readdir(dir)) {
    if (std::strncmp(entry->d_name, "pcm", 3) == 0) found = true;
  }
  closedir(dir);
  return found;
}

int64_t Nanoseconds(Speaker::Clock::time_point t) {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
}

}  // namespace

// ---------------------------------------------------------------- the queue and the timeline

void ToneQueue::Push(ToneChange c) {
  if (count_ == kCapacity) Pop();
  ring_[(head_ + count_) % kCapacity] = c;
  ++count_;
}

void ToneQueue::Pop() {
  if (count_ == 0) return;
  head_ = (head_ + 1) % kCapacity;
  --count_;
}

int64_t ToneTimeline::SampleAt(int64_t ns) const {
  const double offset = static_cast<double>(ns - anchorNs_) * rate_ / 1e9;
  return anchorSample_ + static_cast<int64_t>(std::llround(offset));
}

void ToneTimeline::Place(int64_t nowNs, const ToneQueue& queue, size_t count) {
  // The end of this buffer plays the instant a lag ago...
  anchorNs_ = nowNs - lagNs_;
  anchorSample_ = next_ + static_cast<int64_t>(count);
  // ...unless a change is waiting for an instant already played (it came
  // late, or before the device was open). It is then taken as if asked for
  // now, a lag ahead like any other, so that the changes after it, as late
  // as it was, still find their places: the series plays late, but each
  // tone keeps its length.
  heldBack_ = 0;
  if (!queue.Empty() && SampleAt(queue.Front().atNs) < next_) {
    anchorSample_ = SampleAt(nowNs);
    anchorNs_ = queue.Front().atNs;
    heldBack_ = (nowNs - anchorNs_) * static_cast<int64_t>(rate_) / 1'000'000'000;
  }
  placed_ = true;
}

void ToneTimeline::Lengthen(int64_t lateSamples) {
  // What it missed by, and a millisecond more.
  const int64_t more = lateSamples * 1'000'000'000 / rate_ + 1'000'000;
  lagNs_ = std::min(maxLagNs_, lagNs_ + more);
}

void ToneTimeline::Follow(int64_t nowNs, const ToneQueue& queue, size_t count) {
  // How far the end of this buffer lies behind now, against the lag wanted.
  const int64_t behind = SampleAt(nowNs) - (next_ + static_cast<int64_t>(count));
  // With nothing waiting, a series that came late is over.
  if (queue.Empty()) heldBack_ = 0;
  const int64_t wanted = static_cast<int64_t>(rate_) * lagNs_ / 1'000'000'000 + heldBack_;
  // A quarter of a buffer either way is let be, so that a device asking
  // unevenly does not move the stream at every buffer.
  const int64_t slack = static_cast<int64_t>(count) / 4;
  const bool late = !queue.Empty() && SampleAt(queue.Front().atNs) < next_;
  if (late) Lengthen(next_ - SampleAt(queue.Front().atNs));
  // A change that came too late for its place, or a device asking ahead of
  // the clock (changes would come too late): the stream makes room.
  if (late || behind < wanted - slack) {
    Place(nowNs, queue, count);
    return;
  }
  if (behind <= wanted + slack) return;
  // A device that takes its samples slower than the clock leaves the
  // stream further behind with every buffer, and the sound behind the
  // picture. Every silence catches up, also between the tones of a run with
  // more changes already waiting, as long as the next change comes sooner
  // for it (never later: it would be put off again and again).
  ToneTimeline caughtUp = *this;
  caughtUp.anchorNs_ = nowNs - lagNs_;
  caughtUp.anchorSample_ = next_ + static_cast<int64_t>(count) - heldBack_;
  if (queue.Empty()) {
    *this = caughtUp;
    return;
  }
  // A change the stream should have played already starts this buffer:
  // the stream catches up as far as it can without cutting it.
  const int64_t front = queue.Front().atNs;
  if (caughtUp.SampleAt(front) < next_) {
    caughtUp.anchorNs_ = front;
    caughtUp.anchorSample_ = next_;
  }
  if (caughtUp.SampleAt(front) < SampleAt(front)) *this = caughtUp;
}

size_t ToneTimeline::Plan(int64_t nowNs, ToneQueue& queue, size_t count, std::array<Segment, kMaxSegments>& out) {
  if (!placed_) {
    Place(nowNs, queue, count);
  } else if (pitch_ == 0) {
    Follow(nowNs, queue, count);
  }
  const int64_t end = next_ + static_cast<int64_t>(count);
  size_t n = 0;
  out[n++] = Segment{0, pitch_};
  while (!queue.Empty()) {
    const int64_t at = SampleAt(queue.Front().atNs);
    if (at >= end) break;
    // A change that came too late for its sample takes the first free one.
    if (at < next_) Lengthen(next_ - at);
    const size_t from = at <= next_ ? 0 : static_cast<size_t>(at - next_);
    if (out[n - 1].from != from) {
      if (n == kMaxSegments) break;  // the rest waits for the next buffer
      out[n++] = Segment{from, 0};
    }
    pitch_ = queue.Front().hz;
    out[n - 1].hz = pitch_;
    queue.Pop();
  }
  for (size_t i = 0; i < n; ++i) {
    if (out[i].hz != 0) lastSound_ = next_ + static_cast<int64_t>(i + 1 < n ? out[i + 1].from : count);
  }
  next_ = end;
  return n;
}

// ---------------------------------------------------------------- the machine

bool AudioMayBePresent() {
#if defined(__linux__)
  for (const char* name : {"SDL_AUDIODRIVER", "PULSE_SERVER"}) {
    const char* v = std::getenv(name);
    if (v != nullptr && *v != '\0') return true;
  }
  if (HasSoundCard() || Exists("/dev/dsp")) return true;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  const std::string dir =
      runtime != nullptr && *runtime != '\0' ? std::string(runtime) : "/run/user/" + std::to_string(getuid());
  return Exists(dir + "/pulse/native") || Exists(dir + "/pipewire-0");
#else
  return true;
#endif
}

// ---------------------------------------------------------------- the speaker

Speaker::~Speaker() { Close(); }

void Speaker::Prepare() {
  if (state_.load() != State::Closed) return;
  if (!AudioMayBePresent()) {
    state_.store(State::Failed);
    return;
  }
  state_.store(State::Opening);
  // The opener and every thread SDL starts from it take no signals.
  const AllSignalsBlocked blocked;
  opener_ = std::thread([this] {
    OpenDevice();
    if (const SdlAudio* sdl = LoadSdl(); sdl != nullptr && sdl->TLSCleanup != nullptr) sdl->TLSCleanup();
  });
}

bool Speaker::WaitOpen() {
  if (opener_.joinable()) opener_.join();
  return state_.load() == State::Open;
}

void Speaker::OpenDevice() {
  const SdlAudio* sdl = LoadSdl();
  if (sdl == nullptr) {
    state_.store(State::Failed);
    return;
  }
  const QuietSection quiet;
  // The terminal code owns SIGINT and SIGTERM.
  sdl->SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (sdl->Init(SDL_INIT_AUDIO) != 0) {
    sdl->Quit();
    state_.store(State::Failed);
    return;
  }
  SDL_AudioSpec want{};
  want.freq = kWantedRate;
  want.format = AUDIO_S16SYS;
  want.channels = 1;
  want.samples = kSpeakerBufferSamples;
  want.callback = &Speaker::FillBuffer;
  want.userdata = this;
  SDL_AudioSpec got{};
  // Any rate will do (the wave is computed for it); the format and the single
  // channel are ours, SDL converts for the device when it must.
  const SDL_AudioDeviceID device = sdl->OpenAudioDevice(nullptr, 0, &want, &got, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
  if (device == 0 || got.freq <= 0) {
    if (device != 0) sdl->CloseAudioDevice(device);
    sdl->Quit();
    state_.store(State::Failed);
    return;
  }
  device_ = device;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    output_ = SpeakerOutput{got.freq, got.format, got.channels, got.samples};
    timeline_ = ToneTimeline(static_cast<uint32_t>(got.freq), kSpeakerLagNs, kSpeakerMostLagNs);
    wave_ = SquareWave{};
  }
  state_.store(State::Open);
  sdl->PauseAudioDevice(device_, 0);
}

void Speaker::Push(ToneChange change) {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    queue_.Push(change);
  }
  wake_.notify_one();
}

void Speaker::ToneOn(uint16_t hz, Clock::time_point when) {
  if (hz == 0) {
    ToneOff(when);
    return;
  }
  hz_.store(hz, std::memory_order_relaxed);
  if (state_.load() == State::Closed) Prepare();
  const State s = state_.load();
  if (s == State::Open || s == State::Opening) Push(ToneChange{Nanoseconds(when), hz});
}

void Speaker::ToneOff(Clock::time_point when) {
  hz_.store(0, std::memory_order_relaxed);
  const State s = state_.load();
  if (s == State::Open || s == State::Opening) Push(ToneChange{Nanoseconds(when), 0});
}

SpeakerOutput Speaker::Output() const {
  const std::lock_guard<std::mutex> lock(mutex_);
  return output_;
}

bool Speaker::Asleep() const {
  const std::lock_guard<std::mutex> lock(mutex_);
  return asleep_ && queue_.Empty();
}

void Speaker::Close() {
  hz_.store(0, std::memory_order_relaxed);
  WaitOpen();
  if (state_.load() == State::Open) {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      closing_ = true;
    }
    wake_.notify_all();
    const SdlAudio* sdl = LoadSdl();
    const QuietSection quiet;
    // Waits for the audio thread to finish, so nothing runs on `this` after.
    sdl->CloseAudioDevice(device_);
    sdl->Quit();
  }
  const std::lock_guard<std::mutex> lock(mutex_);
  state_.store(State::Closed);
  device_ = 0;
  closing_ = false;
  queue_.Clear();
  output_ = SpeakerOutput{};
}

bool Speaker::CloseUnlessOpening() {
  if (state_.load() == State::Opening) {
    hz_.store(0, std::memory_order_relaxed);
    return false;
  }
  Close();
  return true;
}

void Speaker::FillBuffer(void* self, uint8_t* stream, int len) {
  Speaker& s = *static_cast<Speaker*>(self);
  const size_t count = static_cast<size_t>(len) / sizeof(int16_t);
  std::array<ToneTimeline::Segment, ToneTimeline::kMaxSegments> segments;
  size_t n = 0;
  uint32_t rate = 0;
  const int64_t nowNs = Nanoseconds(s.now_ ? s.now_() : Clock::now());
  {
    std::unique_lock<std::mutex> lock(s.mutex_);
    rate = static_cast<uint32_t>(s.output_.rate);
    n = s.timeline_.Plan(nowNs, s.queue_, count, segments);
  }
  // SDL's buffer is allocated for samples of the format asked for.
  auto* out = reinterpret_cast<int16_t*>(stream);
  for (size_t i = 0; i < n; ++i) {
    const size_t from = segments[i].from;
    const size_t to = i + 1 < n ? segments[i + 1].from : count;
    const uint32_t hz = segments[i].hz;
    // Silence is true zeros. A pitch at or above half the rate cannot be
    // drawn and would only alias into a wrong, audible one; the PC's would
    // be inaudible anyway. A tone after silence starts on a rising edge.
    if (hz == 0 || rate == 0 || 2 * hz >= rate) {
      std::memset(out + from, 0, (to - from) * sizeof(int16_t));
      s.wave_ = SquareWave{};
    } else {
      FillSquareWave(s.wave_, hz, rate, kLevel, out + from, to - from);
    }
  }

  // Long silent: sleep here until a change comes, rather than hand the
  // device a buffer of zeros a hundred times a second. The device runs dry
  // meanwhile, which for silence makes no difference.
  std::unique_lock<std::mutex> lock(s.mutex_);
  if (s.timeline_.Pitch() == 0 && s.queue_.Empty() && !s.closing_ &&
      s.timeline_.SilentSamples() >= static_cast<int64_t>(rate) * kSleepAfterMs / 1000) {
    s.asleep_ = true;
    s.wake_.wait(lock, [&s] { return !s.queue_.Empty() || s.closing_; });
    s.asleep_ = false;
    s.timeline_.Restart();
  }
}

void FillSquareWave(SquareWave& wave, uint32_t hz, uint32_t rate, int16_t level, int16_t* out, size_t count) {
  if (rate == 0) return;
  const auto step = static_cast<uint32_t>((static_cast<uint64_t>(hz) << 32) / rate);
  const auto low = static_cast<int16_t>(-level);
  for (size_t i = 0; i < count; ++i) {
    out[i] = (wave.phase & 0x80000000u) != 0 ? low : level;
    wave.phase += step;
  }
}

}  // namespace dd
