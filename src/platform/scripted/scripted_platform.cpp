/*
 * Runs the game against a script in virtual time. The builder calls append events to one queue,
 * and the game's polls, waits and pauses consume them from the front, so whatever stands first
 * holds back all that follows. Time moves by pauses and by jumps to the next event. Signals and
 * stalls are acted on along the way, while keys and mouse events stay until a read takes or
 * discards them. A run that cannot go on, spins or passes its time limit ends in an exception.
 */
#include "platform/scripted/scripted_platform.h"

#include <algorithm>
#include <csignal>

namespace dd {

// Seeds with the default, since a test can set seed only afterwards; a new value takes effect at
// the next SeedRandomFromClock.
ScriptedPlatform::ScriptedPlatform() { rng_.Seed(seed); }

void ScriptedPlatform::Narrate(const std::string& text) {
  // Recorded before the callback, so that onNarrate already finds the text in narration.
  narration.push_back({now, text});
  if (onNarrate) onNarrate(text);
}

// The time is absolute and the queue is never sorted: an event given an earlier time than the one
// before it still waits behind that one.
ScriptedPlatform& ScriptedPlatform::At(uint64_t ms) {
  scriptTime_ = ms;
  return *this;
}

ScriptedPlatform& ScriptedPlatform::RawByte(uint8_t byte) {
  events_.push_back({scriptTime_, Kind::Byte, byte, 0, 0, 0, 0});
  return *this;
}

ScriptedPlatform& ScriptedPlatform::Type(std::string_view characters) {
  for (char c : characters) RawByte(static_cast<uint8_t>(c));
  return *this;
}

// An extended key becomes two events with the same due time: code 200 is queued as 0 and then 72,
// and takes two reads.
ScriptedPlatform& ScriptedPlatform::Press(uint8_t keyCode) {
  if (keyCode >= 128) {
    RawByte(0);
    RawByte(static_cast<uint8_t>(keyCode - 128));
  } else {
    RawByte(keyCode);
  }
  return *this;
}

// Cells count from 1 and are 8 pixels wide and high, so row 3, column 10 gives x 72 and y 16.
ScriptedPlatform& ScriptedPlatform::MouseDown(int row, int col, int16_t buttons) {
  events_.push_back({scriptTime_, Kind::MouseDown, 0, static_cast<int16_t>((col - 1) * 8),
                     static_cast<int16_t>((row - 1) * 8), buttons, 0});
  return *this;
}

ScriptedPlatform& ScriptedPlatform::MouseUp(int row, int col) {
  events_.push_back(
      {scriptTime_, Kind::MouseUp, 0, static_cast<int16_t>((col - 1) * 8), static_cast<int16_t>((row - 1) * 8), 0, 0});
  return *this;
}

ScriptedPlatform& ScriptedPlatform::Click(int row, int col, int16_t buttons) {
  MouseDown(row, col, buttons);
  return MouseUp(row, col);
}

ScriptedPlatform& ScriptedPlatform::MouseDownAtPixel(int16_t x, int16_t y, int16_t buttons) {
  events_.push_back({scriptTime_, Kind::MouseDown, 0, x, y, buttons, 0});
  return *this;
}

ScriptedPlatform& ScriptedPlatform::Signal(int signal) {
  events_.push_back({scriptTime_, Kind::Signal, 0, 0, 0, 0, signal});
  return *this;
}

ScriptedPlatform& ScriptedPlatform::StallOutput() {
  events_.push_back({scriptTime_, Kind::Stall, 0, 0, 0, 0, 0});
  return *this;
}

ScriptedPlatform& ScriptedPlatform::ForceRandom(std::initializer_list<uint16_t> values) {
  forced_.insert(forced_.end(), values.begin(), values.end());
  return *this;
}

ScriptedPlatform& ScriptedPlatform::ConsoleInput(std::string line) {
  consoleInput_.push_back(std::move(line));
  return *this;
}

void ScriptedPlatform::DeliverSignals() {
  while (Due() && (events_.front().kind == Kind::Signal || events_.front().kind == Kind::Stall)) {
    // Copied and removed before the handler runs, because a handler that throws must not leave the
    // signal queued for delivery again.
    const Event e = events_.front();
    events_.pop_front();
    if (e.kind == Kind::Stall) {
      stalled_ = true;
    } else if (quitHandler_ != nullptr) {
      quitHandler_(e.signal);
    }
  }
}

// As the terminal platform does: after a signal, a terminal that took
// nothing for a second is lost; its output is dropped from then on, and a
// wait for its input asks the program to end as on a hang-up.
void ScriptedPlatform::ShowPicture(bool forInput) {
  while (Due() && events_.front().kind == Kind::Stall) {
    events_.pop_front();
    stalled_ = true;
  }
  // Used when the terminal was lost earlier; the first loss takes the scripted signal instead.
  int signal = SIGHUP;
  if (lost_) {
    if (!forInput) return;
  } else {
    if (!stalled_) return;
    while (!events_.empty() && events_.front().kind != Kind::Signal) events_.pop_front();
    if (events_.empty()) throw ScriptExhausted{"a wait on a terminal that takes no output, with no signal to end it"};
    signal = events_.front().signal;
    // The extra second runs from the signal or from now, whichever is later: at 2000, a signal due
    // at 5000 moves the clock to 6000, and one due at 1000 moves it to 3000.
    now = std::max(now, events_.front().at) + 1000;
    events_.pop_front();
    CheckTime();
    // Set before the handler is called, so that output written while leaving returns quietly
    // instead of looking for another signal.
    lost_ = true;
    stallEndedBy = signal;
  }
  if (quitHandler_ != nullptr) quitHandler_(signal);
  // Reached only if the handler returns; SIGHUP, which is 1, gives exit code 129.
  StopProgram(128 + signal);
}

// The count restarts when the clock differs from the last look. With a spinLimit of 10000, the
// 10001st fruitless look throws.
void ScriptedPlatform::NotePoll(const char* where) {
  CheckTime();
  if (now != pollClock_) {
    pollClock_ = now;
    idlePolls_ = 0;
  }
  ++idlePolls_;
  longestIdleRun = std::max(longestIdleRun, idlePolls_);
  if (idlePolls_ > spinLimit) throw SpinDetected{where, idlePolls_};
}

bool ScriptedPlatform::KeyWaiting() {
  // Runs first, so that input added by the callback can be found by this same look.
  if (onPoll) onPoll();
  DeliverSignals();
  NotePoll("KeyWaiting");
  DropUnreadMouse();
  return Due() && events_.front().kind == Kind::Byte;
}

uint8_t ScriptedPlatform::ReadKeyByte() {
  // The real call waits for a key; here waiting means jumping ahead to it.
  for (;;) {
    DeliverSignals();
    if (!Due() || events_.front().kind != Kind::Byte) ShowPicture(true);
    if (events_.empty() && onEmpty) onEmpty();
    if (events_.empty()) throw ScriptExhausted{"ReadKeyByte"};
    Event& e = events_.front();
    if (e.kind == Kind::Byte) {
      if (e.at > now) waitedMs += e.at - now;
      now = std::max(now, e.at);
      // Taken out before pop_front, which destroys the event that e refers to.
      const uint8_t b = e.byte;
      events_.pop_front();
      NoteProgress();
      return b;
    }
    // A signal or stall stays queued here: only the clock moves to it, and the next pass acts on
    // it.
    if (!Due()) {
      waitedMs += e.at - now;
      now = e.at;
    }
    if (e.kind != Kind::Signal && e.kind != Kind::Stall) events_.pop_front();  // a mouse event nobody reads
  }
}

void ScriptedPlatform::IdleWait() {
  DeliverSignals();
  ShowPicture(true);
  NotePoll("IdleWait");
  DropUnreadMouse();
  if (events_.empty() && onEmpty) onEmpty();
  if (events_.empty()) throw ScriptExhausted{"IdleWait"};
  // As on a terminal, the wait returns at once while input is queued; a
  // loop that never reads it is caught as a spin.
  if (!Due()) {
    // The event itself stays in the queue for a later read; only the clock jumps.
    waitedMs += events_.front().at - now;
    now = events_.front().at;
  } else if (!tookSinceIdle_ && now == idleClock_) {
    ++awakeWaits;
  }
  tookSinceIdle_ = false;
  idleClock_ = now;
}

void ScriptedPlatform::DropUnreadMouse() {
  // Without mouse reporting the terminal sends no mouse events at all.
  while (!mouseActive_ && Due() && (events_.front().kind == Kind::MouseDown || events_.front().kind == Kind::MouseUp)) {
    events_.pop_front();
    NoteProgress();
  }
}

void ScriptedPlatform::Present() {
  ShowPicture(false);
  ++presents;
}

// A signal due during the pause is delivered at its end, with the clock already advanced by the
// full length.
void ScriptedPlatform::DelayMs(uint16_t ms) {
  now += ms;
  CheckTime();
  DeliverSignals();
}

ClockTime ScriptedPlatform::GetClockTime() {
  const uint64_t base =
      ((startTime.hour * 60ull + startTime.minute) * 60ull + startTime.second) * 1000ull + startTime.hundredths * 10ull;
  // Wraps at midnight: a start of 23:59:59.50 plus 700 ms reads 0:00:00.20. The calendar date does
  // not follow.
  const uint64_t t = (base + now) % (24ull * 3600 * 1000);
  ClockTime c;
  c.hour = static_cast<uint16_t>(t / 3600000);
  c.minute = static_cast<uint16_t>(t / 60000 % 60);
  c.second = static_cast<uint16_t>(t / 1000 % 60);
  c.hundredths = static_cast<uint16_t>(t / 10 % 100);
  return c;
}

CalendarDate ScriptedPlatform::GetCalendarDate() { return date; }

void ScriptedPlatform::ToneOn(uint16_t hz) { tones.push_back({now, hz}); }

void ScriptedPlatform::ToneOff() { tones.push_back({now, 0}); }

// Restarts the same sequence on each call, which keeps runs repeatable; forced values still queued
// are kept.
void ScriptedPlatform::SeedRandomFromClock() { rng_.Seed(seed); }

// Forced values go first and are reduced to the range: 7 with n 6 gives 1. With n 0 a forced value
// is used up all the same.
uint16_t ScriptedPlatform::RandomBelow(uint16_t n) {
  ++randomDraws;
  if (!forced_.empty()) {
    const uint16_t v = forced_.front();
    forced_.pop_front();
    return n == 0 ? 0 : static_cast<uint16_t>(v % n);
  }
  return rng_.Below(n);
}

DisplayCaps ScriptedPlatform::QueryDisplay() { return caps; }

void ScriptedPlatform::SetBorder(uint8_t colour) { border = colour; }

bool ScriptedPlatform::MouseReset() {
  // Until a reset finds a mouse installed, due mouse events are thrown away by the key polls and
  // idle waits.
  mouseActive_ = mouseInstalled;
  mouse_ = MouseReading{0, 320, 96};  // a reset centres the pointer
  mouseVisible = 0;
  mouseLimits = {0, 632, 0, 192};
  return mouseInstalled;
}

void ScriptedPlatform::MouseShow() { ++mouseVisible; }

void ScriptedPlatform::MouseHide() { --mouseVisible; }

void ScriptedPlatform::ClampMouse() {
  // std::clamp needs a lower bound no greater than the upper, so reversed limits such as 100 to 50
  // pin the pointer at 100.
  mouse_.x = std::clamp(mouse_.x, mouseLimits.minX, std::max(mouseLimits.minX, mouseLimits.maxX));
  mouse_.y = std::clamp(mouse_.y, mouseLimits.minY, std::max(mouseLimits.minY, mouseLimits.maxY));
}

// With no mouse event due at the front, the last state is returned again, so a button stays down
// until a release is read, MouseForgetPress or a reset.
MouseReading ScriptedPlatform::MouseRead() {
  DeliverSignals();
  NotePoll("MouseRead");
  // One event per reading, so a press and its release are seen apart.
  if (mouseActive_ && Due() && (events_.front().kind == Kind::MouseDown || events_.front().kind == Kind::MouseUp)) {
    const Event e = events_.front();
    events_.pop_front();
    NoteProgress();
    mouse_.x = e.x;
    mouse_.y = e.y;
    mouse_.buttons = e.kind == Kind::MouseDown ? e.buttons : 0;
    ClampMouse();
  }
  return mouse_;
}

void ScriptedPlatform::MouseForgetPress() { mouse_.buttons = 0; }

void ScriptedPlatform::MouseSetPos(int16_t x, int16_t y) {
  mouse_.x = x;
  mouse_.y = y;
  ClampMouse();
}

void ScriptedPlatform::MouseSetLimits(int16_t minX, int16_t maxX, int16_t minY, int16_t maxY) {
  mouseLimits = {minX, maxX, minY, maxY};
  ClampMouse();
}

void ScriptedPlatform::ConsoleBegin() {
  ShowPicture(false);
  ++consoleBegins;
}

void ScriptedPlatform::ConsoleSetColours(uint8_t, uint8_t) {}

void ScriptedPlatform::ConsoleClear() { console.clear(); }

void ScriptedPlatform::ConsoleGotoXY(uint8_t, uint8_t) {}

void ScriptedPlatform::ConsoleWrite(const std::string& text) {
  ShowPicture(false);
  console += text;
}

void ScriptedPlatform::ConsoleWriteLn() {
  ShowPicture(false);
  console += '\n';
}

// Lines have their own queue without due times, and onEmpty is not asked for more. The echo is the
// full line: ABCDE with maxChars 3 records ABCDE but returns ABC.
std::string ScriptedPlatform::ConsoleReadLine(size_t maxChars) {
  if (consoleInput_.empty()) throw ScriptExhausted{"ConsoleReadLine"};
  std::string line = consoleInput_.front();
  consoleInput_.pop_front();
  NoteProgress();
  console += line;  // the console echoes what is typed
  console += '\n';
  if (line.size() > maxChars) line.resize(maxChars);
  return line;
}

void ScriptedPlatform::ConsoleEnd() { ++consoleEnds; }

void ScriptedPlatform::KeepScreenAtExit(uint8_t rows) { keptRows = rows; }

std::string ScriptedPlatform::GetCurrentDir() { return directory; }

uint8_t ScriptedPlatform::ReadShiftState() { return shiftState; }

void ScriptedPlatform::WriteShiftState(uint8_t state) { shiftState = state; }

std::vector<std::string> ScriptedPlatform::Arguments() { return args; }

std::string ScriptedPlatform::Environment(const std::string& name) {
  const auto it = environment.find(name);
  return it != environment.end() ? it->second : "";
}

std::optional<std::vector<uint8_t>> ScriptedPlatform::ReadFile(const std::string& name, size_t maxBytes) {
  auto it = files.find(name);
  if (it == files.end() || lockedFiles.count(name) != 0) return std::nullopt;
  std::vector<uint8_t> bytes = it->second;
  if (bytes.size() > maxBytes) bytes.resize(maxBytes);
  return bytes;
}

bool ScriptedPlatform::UpdateFile(const std::string& name, size_t maxBytes, const FileUpdate& update,
                                  std::string& why) {
  // Called before any check, so that files it changes or locks count for this update.
  if (beforeFileUpdate) beforeFileUpdate(name);
  if (failWrites || lockedFiles.count(name) != 0) {
    why = name + ": cannot write the file";  // as the real file code says it
    return false;
  }
  std::optional<std::vector<uint8_t>> stored;
  if (const auto it = files.find(name); it != files.end()) {
    stored = it->second;
    if (stored->size() > maxBytes) stored->resize(maxBytes);
  }
  // The right side is evaluated first, so an update that throws leaves no empty entry behind. The
  // result replaces the whole file, including bytes past maxBytes that update was not shown.
  files[name] = update(stored);
  ++fileUpdates;
  return true;
}

void ScriptedPlatform::ReportError(const std::string& message) { errors.push_back(message); }

void ScriptedPlatform::StopProgram(int code) { throw ProgramStopped{code}; }

void ScriptedPlatform::SetQuitHandler(QuitHandler handler) { quitHandler_ = handler; }

}  // namespace dd
