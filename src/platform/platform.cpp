/*
 * Holds the pointer to the platform in use and forwards the game's free functions to it. Every
 * forward goes through CurrentPlatform, so SetPlatform must come first; without a platform the
 * process aborts with a message on standard error. The clock and date functions take one reading
 * and spread its fields over the caller's references.
 */
#include "platform/platform.h"

#include <cstdio>
#include <cstdlib>

namespace dd {

namespace {
Platform* current = nullptr;
}

Platform& CurrentPlatform() {
  if (current == nullptr) {
    // Only a wiring mistake gets here; there is nothing sensible to fall back on.
    std::fputs("dicedare: no platform set\n", stderr);
    std::abort();
  }
  return *current;
}

// The pointer is only borrowed: nothing here deletes it, so the platform must outlive every call
// that goes through it. Null brings back the unset state, in which CurrentPlatform aborts.
void SetPlatform(Platform* platform) { current = platform; }

bool KeyWaiting() { return CurrentPlatform().KeyWaiting(); }
uint8_t ReadKeyByte() { return CurrentPlatform().ReadKeyByte(); }
void DelayMs(uint16_t ms) { CurrentPlatform().DelayMs(ms); }
void ToneOn(uint16_t hz) { CurrentPlatform().ToneOn(hz); }
void ToneOff() { CurrentPlatform().ToneOff(); }
void SoundWanted(bool on) { CurrentPlatform().SoundWanted(on); }
uint16_t RandomBelow(uint16_t n) { return CurrentPlatform().RandomBelow(n); }
void SeedRandomFromClock() { CurrentPlatform().SeedRandomFromClock(); }

void GetClockTime(uint16_t& hour, uint16_t& minute, uint16_t& second, uint16_t& hundredths) {
  const ClockTime t = CurrentPlatform().GetClockTime();
  hour = t.hour;
  minute = t.minute;
  second = t.second;
  hundredths = t.hundredths;
}

void GetCalendarDate(uint16_t& year, uint16_t& month, uint16_t& day, uint16_t& weekday) {
  const CalendarDate d = CurrentPlatform().GetCalendarDate();
  year = d.year;
  month = d.month;
  day = d.day;
  weekday = d.weekday;
}

std::string GetCurrentDir() { return CurrentPlatform().GetCurrentDir(); }
uint8_t ReadShiftState() { return CurrentPlatform().ReadShiftState(); }
void WriteShiftState(uint8_t state) { CurrentPlatform().WriteShiftState(state); }
void StopProgram(int code) {
  CurrentPlatform().StopProgram(code);
  std::abort();  // a platform whose stop returned would leave the game running on
}

}  // namespace dd
