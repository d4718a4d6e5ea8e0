// Where SDL2's own headers put the fields and values the speaker declares for
// itself; filled in a file that includes only <SDL.h>, since the two sets of
// declarations cannot meet in one file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace dd::test {

struct SdlLayout {
  std::size_t specSize, specAlign;
  std::size_t freq, format, channels, silence, samples, padding, size, callback, userdata;
  std::size_t formatSize, deviceIdSize, boolSize;
  std::uint32_t initAudio;
  int allowFrequencyChange;
  std::uint16_t s16sys, s16lsb, s16msb;
  std::string noSignalHandlersHint;

  bool operator==(const SdlLayout&) const = default;
};

SdlLayout RealSdlLayout();

}  // namespace dd::test

// The layout as the declarations in scope at the point of use see it.
#define DICEDARE_SDL_LAYOUT_IN_SCOPE()                                                                             \
  ::dd::test::SdlLayout {                                                                                          \
    sizeof(SDL_AudioSpec), alignof(SDL_AudioSpec), offsetof(SDL_AudioSpec, freq), offsetof(SDL_AudioSpec, format), \
        offsetof(SDL_AudioSpec, channels), offsetof(SDL_AudioSpec, silence), offsetof(SDL_AudioSpec, samples),     \
        offsetof(SDL_AudioSpec, padding), offsetof(SDL_AudioSpec, size), offsetof(SDL_AudioSpec, callback),        \
        offsetof(SDL_AudioSpec, userdata), sizeof(SDL_AudioFormat), sizeof(SDL_AudioDeviceID), sizeof(SDL_bool),   \
        SDL_INIT_AUDIO, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE, AUDIO_S16SYS, AUDIO_S16LSB, AUDIO_S16MSB,                \
        SDL_HINT_NO_SIGNAL_HANDLERS                                                                                \
  }
