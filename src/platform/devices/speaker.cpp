#include "platform/devices/speaker.h"

#include <SDL.h>
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <csignal>
#include <cstring>

#include "platform/terminal/held_stderr.h"

namespace dd {

namespace {

constexpr int kWantedRate = 48000;
// About 11 ms at 48 kHz: short enough that a 20 ms click sounds as a click,
// long enough that a busy machine does not starve the device.
constexpr uint16_t kBufferSamples = 512;
// A square wave is loud for its level; a fifth of full scale is plenty.
constexpr int16_t kLevel = 6500;

// Sound libraries complain on stderr when there is no sound card; that is
// expected, not news. Returns where stderr pointed, -1 if untouched.
int MuteStderr() {
  const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (null < 0) return -1;
  const int saved = RedirectStderr(null);
  close(null);
  return saved;
}

// SDL and the sound servers start threads of their own. They inherit the
// mask of the thread that creates them, so with everything blocked here
// SIGINT, SIGTERM, SIGWINCH... always reach the game's thread, whose
// handlers give the terminal back.
class QuietSection {
 public:
  QuietSection() {
    sigset_t all;
    sigfillset(&all);
    masked_ = pthread_sigmask(SIG_BLOCK, &all, &oldMask_) == 0;
    savedErr_ = MuteStderr();
  }
  ~QuietSection() {
    PutBackStderr(savedErr_);
    if (masked_) pthread_sigmask(SIG_SETMASK, &oldMask_, nullptr);
  }
  QuietSection(const QuietSection&) = delete;
  QuietSection& operator=(const QuietSection&) = delete;

 private:
  sigset_t oldMask_{};
  bool masked_ = false;
  int savedErr_ = -1;
};

}  // namespace

Speaker::~Speaker() { Close(); }

void Speaker::ToneOn(uint16_t hz) {
  if (hz == 0) {
    ToneOff();
    return;
  }
  if (state_ == DeviceState::Closed) Open();
  hz_.store(hz, std::memory_order_relaxed);
  on_.store(true, std::memory_order_relaxed);
  starts_.fetch_add(1, std::memory_order_release);
}

void Speaker::ToneOff() { on_.store(false, std::memory_order_release); }

uint16_t Speaker::Frequency() const {
  return on_.load(std::memory_order_acquire) ? hz_.load(std::memory_order_relaxed) : 0;
}

void Speaker::Open() {
  state_ = DeviceState::Failed;  // one attempt only: a missing device stays missing
  QuietSection quiet;
  // The terminal code owns SIGINT and SIGTERM.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (SDL_Init(SDL_INIT_AUDIO) != 0) {
    SDL_Quit();
    return;
  }
  SDL_AudioSpec want{};
  want.freq = kWantedRate;
  want.format = AUDIO_S16SYS;
  want.channels = 1;
  want.samples = kBufferSamples;
  want.callback = &Speaker::FillBuffer;
  want.userdata = this;
  SDL_AudioSpec got{};
  // Any rate will do (the wave is computed for it); the format and the single
  // channel are ours, SDL converts for the device when it must.
  const SDL_AudioDeviceID device =
      SDL_OpenAudioDevice(nullptr, 0, &want, &got, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
  if (device == 0 || got.freq <= 0) {
    if (device != 0) SDL_CloseAudioDevice(device);
    SDL_Quit();
    return;
  }
  device_ = device;
  output_ = SpeakerOutput{got.freq, got.format, got.channels, got.samples};
  state_ = DeviceState::Open;
  SDL_PauseAudioDevice(device_, 0);
}

void Speaker::Close() {
  ToneOff();
  if (state_ == DeviceState::Open) {
    QuietSection quiet;
    // Waits for the audio thread to finish, so nothing runs on `this` after.
    SDL_CloseAudioDevice(device_);
    SDL_Quit();
  }
  state_ = DeviceState::Closed;
  device_ = 0;
  output_ = SpeakerOutput{};
  wave_ = SquareWave{};
  startsHeard_ = 0;
  starts_.store(0, std::memory_order_relaxed);
}

void Speaker::FillBuffer(void* self, uint8_t* stream, int len) {
  Speaker& s = *static_cast<Speaker*>(self);
  const uint32_t starts = s.starts_.load(std::memory_order_acquire);
  bool on = s.on_.load(std::memory_order_acquire);
  const uint32_t hz = s.hz_.load(std::memory_order_relaxed);
  // A click shorter than a buffer fell between two calls: play one buffer of
  // it rather than lose it.
  if (starts != s.startsHeard_) on = true;
  s.startsHeard_ = starts;

  const auto rate = static_cast<uint32_t>(s.output_.rate);
  const size_t count = static_cast<size_t>(len) / sizeof(int16_t);
  // Silence is true zeros. A pitch at or above half the rate cannot be drawn
  // and would only alias into a wrong, audible one; the PC's would be
  // inaudible anyway.
  if (!on || hz == 0 || rate == 0 || 2 * hz >= rate) {
    std::memset(stream, 0, static_cast<size_t>(len));
    return;
  }
  // SDL's buffer is allocated for samples of the format asked for.
  FillSquareWave(s.wave_, hz, rate, kLevel, reinterpret_cast<int16_t*>(stream), count);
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
