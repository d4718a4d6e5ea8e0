#include "platform/terminal/terminal_platform.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "platform/screen/cp437.h"
#include "platform/terminal/files.h"
#include "platform/terminal/held_stderr.h"
#include "platform/screen/screen.h"
#include "platform/terminal/terminal_session.h"
#include "platform/terminal/terminfo.h"

namespace dd {

namespace {

constexpr int kInFd = STDIN_FILENO;
constexpr int kOutFd = STDOUT_FILENO;

// An Esc with nothing after it for this long is the Esc key.
constexpr auto kEscapeWait = std::chrono::milliseconds(25);
// Half a blink cycle: about twice a second, as on the PC.
constexpr auto kBlinkHalf = std::chrono::milliseconds(250);
constexpr int kDirectColours = 16777216;

bool EnvSet(const char* name) {
  const char* v = std::getenv(name);
  return v != nullptr && *v != '\0';
}

bool EnvIs(const char* name, const char* value) {
  const char* v = std::getenv(name);
  return v != nullptr && std::strcmp(v, value) == 0;
}

// Terminals whose families all report the mouse the xterm way.
bool MouseLikeTerm() {
  const char* term = std::getenv("TERM");
  if (term == nullptr) return false;
  for (const char* family : {"xterm", "screen", "tmux", "rxvt"}) {
    if (std::strstr(term, family) != nullptr) return true;
  }
  return false;
}

ColourMode ModeFor(const DisplayCaps& caps) {
  if (caps.noColor || caps.colours < 8) return ColourMode::Mono;
  if (caps.colours >= 256) return ColourMode::Direct;
  if (caps.colours >= 16) return ColourMode::Ansi16;
  return ColourMode::Ansi8;
}

TermSize QuerySize() {
  winsize ws{};
  if (ioctl(kOutFd, TIOCGWINSZ, &ws) != 0 || ws.ws_row == 0 || ws.ws_col == 0) return TermSize{};
  return TermSize{ws.ws_row, ws.ws_col};
}

int MsUntil(std::chrono::steady_clock::time_point now, std::chrono::steady_clock::time_point when) {
  if (when <= now) return 0;
  // Rounded up, so a wake-up never comes a little early and spins.
  const auto us = std::chrono::duration_cast<std::chrono::microseconds>(when - now).count();
  return static_cast<int>(std::min<long long>((us + 999) / 1000, 1000 * 60 * 60));
}

Pacing::Instant InstantOf(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration_cast<Pacing::Instant>(t.time_since_epoch());
}

std::chrono::steady_clock::time_point AtInstant(Pacing::Instant i) {
  return std::chrono::steady_clock::time_point(std::chrono::duration_cast<std::chrono::steady_clock::duration>(i));
}

std::tm LocalNow(long* nanoseconds) {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  std::tm tm{};
  localtime_r(&ts.tv_sec, &tm);
  if (nanoseconds != nullptr) *nanoseconds = ts.tv_nsec;
  return tm;
}

}  // namespace

TerminalPlatform::TerminalPlatform(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) args_.emplace_back(argv[i]);

  const TerminfoCaps caps = ReadTerminfo(kOutFd);
  // A terminal the database does not know is most likely a plain ANSI one.
  display_.colours = caps.found ? caps.colours : 8;
  if (EnvIs("COLORTERM", "truecolor") || EnvIs("COLORTERM", "24bit")) display_.colours = kDirectColours;
  display_.noColor = EnvSet("NO_COLOR");
  mode_ = ModeFor(display_);
  presenter_.mode = mode_;
  mouseCapable_ = caps.mouseKey || MouseLikeTerm();
  size_ = QuerySize();

  SessionSetup setup;
  setup.inFd = kInFd;
  setup.outFd = kOutFd;
  setup.enterScreen = caps.enterScreen;
  setup.leaveScreen = caps.leaveScreen;
  BeginTerminalSession(setup);
}

TerminalPlatform::~TerminalPlatform() {
  EndTerminalSession();
  ReleaseHeldStderr();
}

// ---------------------------------------------------------------- display

void TerminalPlatform::Present() {
  if (console_) return;
  UpdateBlink(Clock::now());
  const Frame frame{.page = video.pages[0],
                    .cursorShape = video.cursorShape,
                    .cursorRow = video.cursorRow[0],
                    .cursorCol = video.cursorCol[0],
                    .border = border_,
                    .blinkVisible = blinkVisible_,
                    .size = size_};
  const std::string bytes = PresentFrame(presenter_, frame);
  if (presenter_.styleChanged) NoteCursorStyleChanged();
  WriteToTerminal(bytes);
}

bool TerminalPlatform::UpdateBlink(Clock::time_point now) {
  if (!PageBlinks(video.pages[0])) {
    const bool changed = !blinkVisible_;
    blinking_ = false;
    blinkVisible_ = true;
    return changed;
  }
  if (!blinking_) {
    blinking_ = true;
    blinkVisible_ = true;
    nextBlink_ = now + kBlinkHalf;
    return false;
  }
  if (now < nextBlink_) return false;
  blinkVisible_ = !blinkVisible_;
  nextBlink_ += kBlinkHalf;
  if (nextBlink_ <= now) nextBlink_ = now + kBlinkHalf;  // after a long stall
  return true;
}

DisplayCaps TerminalPlatform::QueryDisplay() { return display_; }

void TerminalPlatform::SetBorder(uint8_t colour) { border_ = colour & 15; }

// ---------------------------------------------------------------- input

bool TerminalPlatform::ReadInput() {
  char buf[4096];
  const ssize_t n = read(kInFd, buf, sizeof buf);
  if (n > 0) {
    DecodedInput in;
    FeedDecoder(decoder_, std::string_view(buf, static_cast<size_t>(n)), in);
    TakeDecoded(in);
    lastByte_ = Clock::now();
    return true;
  }
  if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
    // The terminal has gone: end as a hang-up would.
    if (!console_) StopProgram(128 + SIGHUP);
  }
  return false;
}

void TerminalPlatform::TakeDecoded(DecodedInput& in) {
  keys_.insert(keys_.end(), in.keys.begin(), in.keys.end());
  mouseEvents_.insert(mouseEvents_.end(), in.mouse.begin(), in.mouse.end());
}

void TerminalPlatform::CompleteEscape(Clock::time_point now) {
  if (!DecoderPending(decoder_) || now - lastByte_ < kEscapeWait) return;
  DecodedInput in;
  FlushDecoder(decoder_, in);
  TakeDecoded(in);
}

void TerminalPlatform::HandleSignals() {
  const PendingSignals s = TakePendingSignals();
  if (s.redraw) {
    size_ = QuerySize();
    InvalidatePresenter(presenter_);
  }
  if (s.quit != 0) {
    if (quitHandler_ != nullptr) quitHandler_(s.quit);
    StopProgram(128 + s.quit);
  }
}

int TerminalPlatform::NextWakeMs(Clock::time_point now, const Clock::time_point* deadline) const {
  int ms = -1;
  const auto consider = [&](Clock::time_point when) {
    const int m = MsUntil(now, when);
    ms = ms < 0 ? m : std::min(ms, m);
  };
  if (DecoderPending(decoder_)) consider(lastByte_ + kEscapeWait);
  if (blinking_ && !console_) consider(nextBlink_);
  if (deadline != nullptr) consider(*deadline);
  return ms;
}

bool TerminalPlatform::Pump(int timeoutMs) {
  if (timeoutMs < 0) return Pump(nullptr);
  const timespec timeout{timeoutMs / 1000, static_cast<long>(timeoutMs % 1000) * 1000000L};
  return Pump(&timeout);
}

bool TerminalPlatform::Pump(const timespec* timeout) {
  pollfd fds[2] = {{kInFd, POLLIN, 0}, {SignalWakeFd(), POLLIN, 0}};
#if defined(__linux__)
  const int n = ppoll(fds, 2, timeout, nullptr);
#else
  // Without ppoll, whole milliseconds rounded up: never early, at worst late.
  const int ms = timeout == nullptr
                     ? -1
                     : static_cast<int>(timeout->tv_sec * 1000 + (timeout->tv_nsec + 999999) / 1000000);
  const int n = poll(fds, 2, ms);
#endif
  bool woke = false;
  if (n > 0 && (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0) woke = ReadInput() || woke;
  if (n > 0 && (fds[1].revents & POLLIN) != 0) woke = true;
  if (n < 0 && errno == EINTR) woke = true;
  HandleSignals();
  CompleteEscape(Clock::now());
  return woke;
}

bool TerminalPlatform::KeyWaiting() {
  Pump(0);
  return !keys_.empty();
}

uint8_t TerminalPlatform::ReadKeyByte() {
  Pump(0);
  if (keys_.empty()) pacing_.Break();
  while (keys_.empty()) {
    Present();
    Pump(NextWakeMs(Clock::now(), nullptr));
  }
  const uint8_t b = keys_.front();
  keys_.pop_front();
  return b;
}

void TerminalPlatform::IdleWait() {
  pacing_.Break();
  Pump(0);
  Present();
  if (!keys_.empty() || !mouseEvents_.empty()) return;
  for (;;) {
    const bool woke = Pump(NextWakeMs(Clock::now(), nullptr));
    if (woke || !keys_.empty() || !mouseEvents_.empty()) return;
    // Only a timer ran out: the blink phase or a lone Esc.
    if (UpdateBlink(Clock::now())) {
      Present();
      return;
    }
  }
}

void TerminalPlatform::DelayMs(uint16_t ms) {
  if (ms == 0) return;
  const Clock::time_point start = Clock::now();
  const Clock::time_point deadline = AtInstant(pacing_.Deadline(InstantOf(start), ms));
  Pump(0);
  // Behind the schedule: this frame is left out so the run can catch up;
  // the next wait shows the picture as it is by then.
  if (deadline <= start) return;
  Present();
  for (Clock::time_point now = Clock::now(); now < deadline; now = Clock::now()) {
    // Other timers (blink, a lone Esc) in whole milliseconds, the deadline
    // itself to the nanosecond: a wake-up rounded up to the next millisecond
    // would make every step late.
    const int other = NextWakeMs(now, nullptr);
    Clock::duration left = deadline - now;
    if (other >= 0) left = std::min<Clock::duration>(left, std::chrono::milliseconds(other));
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
    const timespec timeout{static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
    Pump(&timeout);
    Present();
  }
}

// ---------------------------------------------------------------- mouse

bool TerminalPlatform::MouseReset() {
  if (!mouseCapable_) return false;
  EnableMouseReporting();
  mouseEvents_.clear();
  minX_ = 0;
  maxX_ = 632;
  minY_ = 0;
  maxY_ = 192;
  // As a driver reset leaves it: no button, pointer in the middle.
  mouse_ = MouseReading{0, 320, 96};
  return true;
}

void TerminalPlatform::MouseShow() {}

void TerminalPlatform::MouseHide() {}

void TerminalPlatform::ClampMouse() {
  mouse_.x = std::clamp(mouse_.x, minX_, std::max(minX_, maxX_));
  mouse_.y = std::clamp(mouse_.y, minY_, std::max(minY_, maxY_));
}

MouseReading TerminalPlatform::MouseRead() {
  if (mouseEvents_.empty()) {
    pollfd fd{kInFd, POLLIN, 0};
    if (poll(&fd, 1, 0) > 0 && (fd.revents & POLLIN) != 0) ReadInput();
  }
  if (mouseEvents_.empty()) return mouse_;
  const TermMouseEvent e = mouseEvents_.front();
  mouseEvents_.pop_front();
  // The picture sits centred in a larger terminal.
  const int top = std::max(0, (size_.rows - kScreenRows) / 2);
  const int left = std::max(0, (size_.cols - kScreenCols) / 2);
  const int row = std::clamp(e.row - top, 1, kScreenRows);
  const int col = std::clamp(e.col - left, 1, kScreenCols);
  mouse_.x = static_cast<int16_t>((col - 1) * 8);
  mouse_.y = static_cast<int16_t>((row - 1) * 8);
  ClampMouse();
  int16_t bit = 0;
  switch (e.button) {
    case TermButton::Left: bit = 1; break;
    case TermButton::Right: bit = 2; break;
    case TermButton::Middle: bit = 4; break;
    case TermButton::All: bit = 7; break;
  }
  if (e.pressed) {
    mouse_.buttons = static_cast<int16_t>(mouse_.buttons | bit);
  } else {
    mouse_.buttons = static_cast<int16_t>(mouse_.buttons & ~bit);
  }
  return mouse_;
}

void TerminalPlatform::MouseSetPos(int16_t x, int16_t y) {
  mouse_.x = x;
  mouse_.y = y;
  ClampMouse();
}

void TerminalPlatform::MouseSetLimits(int16_t minX, int16_t maxX, int16_t minY, int16_t maxY) {
  minX_ = minX;
  maxX_ = maxX;
  minY_ = minY;
  maxY_ = maxY;
  ClampMouse();
}

// ---------------------------------------------------------------- console

void TerminalPlatform::ConsoleBegin() {
  if (console_) return;
  EnterConsoleMode();
  console_ = true;
}

void TerminalPlatform::ConsoleSetColours(uint8_t foreground, uint8_t background) {
  WriteToTerminal(SgrForColours(foreground, background, mode_));
}

void TerminalPlatform::ConsoleClear() { WriteToTerminal("\x1b[H\x1b[2J"); }

void TerminalPlatform::ConsoleGotoXY(uint8_t col, uint8_t row) {
  WriteToTerminal("\x1b[" + std::to_string(std::max<int>(row, 1)) + ";" + std::to_string(std::max<int>(col, 1)) +
                  "H");
}

void TerminalPlatform::ConsoleWrite(const std::string& text) {
  std::string out;
  out.reserve(text.size() * 3);
  for (char c : text) out += Cp437Utf8(static_cast<uint8_t>(c));
  WriteToTerminal(out);
}

void TerminalPlatform::ConsoleWriteLn() { WriteToTerminal("\r\n"); }

std::string TerminalPlatform::ConsoleReadLine(size_t maxChars) {
  std::string typed;
  for (;;) {
    pollfd fds[2] = {{kInFd, POLLIN, 0}, {SignalWakeFd(), POLLIN, 0}};
    const int n = poll(fds, 2, -1);
    HandleSignals();
    if (n <= 0 || (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
    char buf[512];
    const ssize_t got = read(kInFd, buf, sizeof buf);
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (got <= 0) break;  // end of input ends the line
    typed.append(buf, static_cast<size_t>(got));
    if (typed.find('\n') != std::string::npos) break;
  }
  return DecodeTypedLine(typed.substr(0, typed.find('\n')), maxChars);
}

void TerminalPlatform::ConsoleEnd() {
  if (!console_) return;
  console_ = false;
  EnterFullScreenMode();
  InvalidatePresenter(presenter_);
  size_ = QuerySize();
  Present();
}

void TerminalPlatform::KeepScreenAtExit(uint8_t rows) { keptRows_ = rows; }

// ---------------------------------------------------------------- time, chance, machine

ClockTime TerminalPlatform::GetClockTime() {
  long ns = 0;
  const std::tm tm = LocalNow(&ns);
  ClockTime t;
  t.hour = static_cast<uint16_t>(tm.tm_hour);
  t.minute = static_cast<uint16_t>(tm.tm_min);
  t.second = static_cast<uint16_t>(std::min(tm.tm_sec, 59));
  t.hundredths = static_cast<uint16_t>(ns / 10000000);
  return t;
}

CalendarDate TerminalPlatform::GetCalendarDate() {
  const std::tm tm = LocalNow(nullptr);
  CalendarDate d;
  d.year = static_cast<uint16_t>(tm.tm_year + 1900);
  d.month = static_cast<uint16_t>(tm.tm_mon + 1);
  d.day = static_cast<uint16_t>(tm.tm_mday);
  d.weekday = static_cast<uint16_t>(tm.tm_wday);
  return d;
}

// Tones are stamped on the schedule of the waits around them, so a tone
// lasts exactly the waits between its ToneOn and its ToneOff.
void TerminalPlatform::ToneOn(uint16_t hz) {
  speaker_.ToneOn(hz, AtInstant(pacing_.Stamp(InstantOf(Clock::now()))));
}

void TerminalPlatform::ToneOff() { speaker_.ToneOff(AtInstant(pacing_.Stamp(InstantOf(Clock::now())))); }

void TerminalPlatform::SoundWanted(bool on) {
  if (on) speaker_.Prepare();
}

void TerminalPlatform::SeedRandomFromClock() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  const auto ticks = static_cast<uint64_t>(Clock::now().time_since_epoch().count());
  int local = 0;
  // The wall clock, the monotonic clock, the process and where the stack
  // happens to be: two runs started together still differ.
  uint64_t mix = static_cast<uint64_t>(ts.tv_sec) * 1000000007ull ^ static_cast<uint64_t>(ts.tv_nsec) ^
                 (ticks << 7) ^ (static_cast<uint64_t>(getpid()) << 32) ^ reinterpret_cast<uintptr_t>(&local);
  mix ^= mix >> 33;
  mix *= 0xff51afd7ed558ccdull;
  mix ^= mix >> 33;
  rng_.Seed(static_cast<uint32_t>(mix ^ (mix >> 32)));
}

uint16_t TerminalPlatform::RandomBelow(uint16_t n) { return rng_.Below(n); }

std::string TerminalPlatform::GetCurrentDir() {
  std::vector<char> buf(256);
  for (;;) {
    if (getcwd(buf.data(), buf.size()) != nullptr) return std::string(buf.data());
    if (errno != ERANGE) return std::string();
    buf.resize(buf.size() * 2);
  }
}

uint8_t TerminalPlatform::ReadShiftState() { return shiftState_; }

void TerminalPlatform::WriteShiftState(uint8_t state) { shiftState_ = state; }

std::vector<std::string> TerminalPlatform::Arguments() { return args_; }

std::optional<std::vector<uint8_t>> TerminalPlatform::ReadFile(const std::string& name, size_t maxBytes) {
  return ReadWholeFile(name, maxBytes);
}

bool TerminalPlatform::ReplaceFile(const std::string& name, const std::vector<uint8_t>& bytes, std::string& why) {
  return ReplaceWholeFile(name, bytes, why);
}

void TerminalPlatform::ReportError(const std::string& message) { errors_.push_back(message); }

void TerminalPlatform::SetQuitHandler(QuitHandler handler) { quitHandler_ = handler; }

void TerminalPlatform::StopProgram(int code) {
  // std::exit skips the destructors of main's locals: the speaker goes quiet
  // and lets go of the audio device here.
  speaker_.Close();
  EndTerminalSession();
  if (keptRows_ >= 0) {
    WriteToTerminal("\x1b[H\x1b[2J" + RenderPageLines(video.pages[0], keptRows_, mode_));
  }
  // Below the farewell, where the player will read them.
  ReleaseHeldStderr();
  for (const std::string& e : errors_) std::fprintf(stderr, "%s\n", e.c_str());
  std::fflush(stderr);
  std::exit(code);
}

}  // namespace dd
