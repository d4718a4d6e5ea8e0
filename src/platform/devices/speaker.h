// The PC speaker: a square wave played through an SDL audio device from
// ToneOn until ToneOff. The device is opened on the first tone, so a game
// that never sounds (or starts with sound off) never pays for SDL, and the
// first frame is not held up by the audio system. Without a usable device the
// speaker stays silent and nothing else changes.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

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

// What the open device plays: the sample rate, SDL's sample format code,
// channels and samples per buffer. All zero while no device is open.
struct SpeakerOutput {
  int rate = 0;
  uint16_t format = 0;
  uint8_t channels = 0;
  uint16_t samples = 0;
};

class Speaker {
 public:
  Speaker() = default;
  ~Speaker();
  // The audio thread holds a pointer to the speaker: it must stay put.
  Speaker(const Speaker&) = delete;
  Speaker& operator=(const Speaker&) = delete;

  void ToneOn(uint16_t hz);
  void ToneOff();
  // The tone asked for now (sounding if a device is open), 0 for none.
  uint16_t Frequency() const;
  // Silences the tone, then gives the device and SDL back. A later ToneOn
  // opens them again.
  void Close();
  SpeakerOutput Output() const { return output_; }

 private:
  enum class DeviceState : uint8_t { Closed, Open, Failed };

  void Open();
  static void FillBuffer(void* self, uint8_t* stream, int len);

  DeviceState state_ = DeviceState::Closed;
  uint32_t device_ = 0;
  SpeakerOutput output_;

  // Shared with the audio thread.
  std::atomic<uint16_t> hz_{0};
  std::atomic<bool> on_{false};
  // Counts ToneOn calls, so that a tone which starts and stops between two
  // buffers is still heard.
  std::atomic<uint32_t> starts_{0};

  // The audio thread's own.
  SquareWave wave_;
  uint32_t startsHeard_ = 0;
};

}  // namespace dd
