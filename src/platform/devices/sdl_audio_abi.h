// The part of SDL2's audio interface the speaker uses, declared here so that
// building needs no SDL development package: the library is opened with
// dlopen at run time, and SDL2 keeps these structures and entry points
// unchanged across its 2.x releases. Only the speaker includes this; a unit
// test compares its layout with the real SDL headers where they are present.
#pragma once

#include <cstdint>

extern "C" {

using Uint8 = std::uint8_t;
using Uint16 = std::uint16_t;
using Uint32 = std::uint32_t;
using SDL_AudioFormat = Uint16;
using SDL_AudioDeviceID = Uint32;
using SDL_AudioCallback = void (*)(void* userdata, Uint8* stream, int len);

enum SDL_bool { SDL_FALSE = 0, SDL_TRUE = 1 };

struct SDL_AudioSpec {
  int freq;
  SDL_AudioFormat format;
  Uint8 channels;
  Uint8 silence;
  Uint16 samples;
  Uint16 padding;
  Uint32 size;
  SDL_AudioCallback callback;
  void* userdata;
};

// Declared only for their types: every call goes through a pointer found
// with dlsym, and nothing links against these names.
SDL_bool SDL_SetHint(const char* name, const char* value);
int SDL_Init(Uint32 flags);
void SDL_Quit(void);
SDL_AudioDeviceID SDL_OpenAudioDevice(const char* device, int iscapture, const SDL_AudioSpec* desired,
                                      SDL_AudioSpec* obtained, int allowed_changes);
void SDL_CloseAudioDevice(SDL_AudioDeviceID dev);
void SDL_PauseAudioDevice(SDL_AudioDeviceID dev, int pause_on);
void SDL_TLSCleanup(void);

}  // extern "C"

inline constexpr Uint32 SDL_INIT_AUDIO = 0x00000010u;
inline constexpr int SDL_AUDIO_ALLOW_FREQUENCY_CHANGE = 0x00000001;
inline constexpr const char* SDL_HINT_NO_SIGNAL_HANDLERS = "SDL_NO_SIGNAL_HANDLERS";
inline constexpr SDL_AudioFormat AUDIO_S16LSB = 0x8010;
inline constexpr SDL_AudioFormat AUDIO_S16MSB = 0x9010;
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
inline constexpr SDL_AudioFormat AUDIO_S16SYS = AUDIO_S16MSB;
#else
inline constexpr SDL_AudioFormat AUDIO_S16SYS = AUDIO_S16LSB;
#endif
