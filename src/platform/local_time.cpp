/*
 * Reads the system clock for the local time and date, and mixes several changing values into a
 * seed. LocalNow takes the calendar fields and the nanoseconds from one reading, so the hundredths
 * belong to the second beside them.
 */
#include "platform/local_time.h"

#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

namespace dd {

namespace {

std::tm LocalNow(long* nanoseconds) {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  std::tm tm{};
  localtime_r(&ts.tv_sec, &tm);
  if (nanoseconds != nullptr) *nanoseconds = ts.tv_nsec;
  return tm;
}

}  // namespace

ClockTime LocalClockTime() {
  long ns = 0;
  const std::tm tm = LocalNow(&ns);
  ClockTime t;
  t.hour = static_cast<uint16_t>(tm.tm_hour);
  t.minute = static_cast<uint16_t>(tm.tm_min);
  // A leap second can give 60 here, which is held at 59.
  t.second = static_cast<uint16_t>(std::min(tm.tm_sec, 59));
  // Rounds down, so 987654321 ns gives 98 and the result stays within 0 to 99.
  t.hundredths = static_cast<uint16_t>(ns / 10000000);
  return t;
}

CalendarDate LocalCalendarDate() {
  const std::tm tm = LocalNow(nullptr);
  CalendarDate d;
  d.year = static_cast<uint16_t>(tm.tm_year + 1900);
  d.month = static_cast<uint16_t>(tm.tm_mon + 1);
  d.day = static_cast<uint16_t>(tm.tm_mday);
  d.weekday = static_cast<uint16_t>(tm.tm_wday);
  return d;
}

uint32_t ClockSeed() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  const auto ticks = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  int local = 0;
  // The wall clock, the monotonic clock, the process and where the stack
  // happens to be: two runs started together still differ.
  uint64_t mix = static_cast<uint64_t>(ts.tv_sec) * 1000000007ull ^ static_cast<uint64_t>(ts.tv_nsec) ^ (ticks << 7) ^
                 (static_cast<uint64_t>(getpid()) << 32) ^ reinterpret_cast<uintptr_t>(&local);
  // The process id sits in bits 32 and up; shifting, multiplying and folding the halves together
  // carries it into the 32 bits returned.
  mix ^= mix >> 33;
  mix *= 0xff51afd7ed558ccdull;
  mix ^= mix >> 33;
  return static_cast<uint32_t>(mix ^ (mix >> 32));
}

}  // namespace dd
