/*
 * Forwards the game's free functions to the one Platform that SetPlatform installed. Each call
 * looks it up afresh through Sys, so a replacement takes effect at the next call, and a call
 * before any is set ends the process.
 */
#include "platform/platform.h"

#include <cstdio>
#include <cstdlib>

namespace dd {

namespace {
Platform* current = nullptr;
}

Platform& Sys() {
  if (current == nullptr) {
    // Only a wiring mistake gets here; there is nothing sensible to fall back on.
    std::fputs("dicedare: no platform set\n", stderr);
    std::abort();
  }
  return *current;
}

// Only the pointer is kept: the caller still owns the platform and must keep it alive while these
// functions may be called. Null is accepted, but the next Sys then aborts.
void SetPlatform(Platform* platform) { current = platform; }

bool KeyWaiting() { return Sys().KeyWaiting(); }
uint8_t ReadKeyByte() { return Sys().ReadKeyByte(); }
void DelayMs(uint16_t ms) { Sys().DelayMs(ms); }
void ToneOn(uint16_t hz) { Sys().ToneOn(hz); }
void ToneOff() { Sys().ToneOff(); }
void SoundWanted(bool on) { Sys().SoundWanted(on); }
uint16_t RandomBelow(uint16_t n) { return Sys().RandomBelow(n); }
void SeedRandomFromClock() { Sys().SeedRandomFromClock(); }

void GetClockTime(uint16_t& hour, uint16_t& minute, uint16_t& second, uint16_t& hundredths) {
  // One reading supplies all four values, so they are not pieced together from separate calls.
  const ClockTime t = Sys().GetClockTime();
  hour = t.hour;
  minute = t.minute;
  second = t.second;
  hundredths = t.hundredths;
}

void GetCalendarDate(uint16_t& year, uint16_t& month, uint16_t& day, uint16_t& weekday) {
  const CalendarDate d = Sys().GetCalendarDate();
  year = d.year;
  month = d.month;
  day = d.day;
  weekday = d.weekday;
}

std::string GetCurrentDir() { return Sys().GetCurrentDir(); }
uint8_t ReadShiftState() { return Sys().ReadShiftState(); }
void WriteShiftState(uint8_t state) { Sys().WriteShiftState(state); }
void StopProgram(int code) {
  Sys().StopProgram(code);
  std::abort();  // a platform whose stop returned would leave the game running on
}

}  // namespace dd
