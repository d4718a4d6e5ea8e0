#include "platform/terminal/terminal_platform.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "platform/local_time.h"
#include "platform/safe_text.h"
#include "platform/screen/cp437.h"
#include "platform/screen/screen.h"
#include "platform/terminal/held_stderr.h"
#include "platform/terminal/locale.h"
#include "platform/terminal/terminal_session.h"
#include "platform/terminal/terminfo.h"

namespace dd {

namespace {

constexpr int kInFd = STDIN_FILENO;
constexpr int kOutFd = STDOUT_FILENO;

// Frame bytes the terminal may hold unread before a frame is skipped; on a
// serial line TIOCOUTQ tells, on a pseudo-terminal a write that would block.
constexpr int kBusyQueue = 256;

// A wait that lasted this long before input woke it was waiting for it.
constexpr auto kTimedWake = std::chrono::microseconds(200);

bool EnvSet(const char* name) {
  const char* v = std::getenv(name);
  return v != nullptr && *v != '\0';
}

std::string EnvText(const char* name) {
  const char* v = std::getenv(name);
  return v != nullptr ? std::string(v) : std::string();
}

// A second way to the terminal that never blocks, so that a slow one makes
// frames wait instead of the game. Standard output's own flags are shared
// with the shell and stay as they are.
int OpenFrameFd() {
  char name[256];
  if (ttyname_r(kOutFd, name, sizeof name) != 0) return -1;
  return open(name, O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
}

// The same for input: a read that finds nothing returns at once, so no
// flush (a stop's) between a wake-up and the read can leave the program
// waiting in read(2). -1 where standard input is not a terminal.
int OpenInputFd() {
  char name[256];
  if (isatty(kInFd) == 0 || ttyname_r(kInFd, name, sizeof name) != 0) return -1;
  return open(name, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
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

// GNU screen (4.9) with mouse reporting on holds a lone Esc back until the
// next byte is typed, then passes it and that one: the Esc key would act
// only at the next key press. Inside screen (and not in a tmux inside it)
// the keys alone are asked for.
bool InsideGnuScreen() { return EnvSet("STY") && !EnvSet("TMUX"); }

ColourMode ModeFor(const DisplayCaps& caps) {
  if (caps.noColor || caps.colours < 8) return ColourMode::Mono;
  if (caps.colours > 256) return ColourMode::Direct;
  if (caps.colours >= 256) return ColourMode::Palette256;
  if (caps.colours >= 16) return ColourMode::Ansi16;
  return ColourMode::Ansi8;
}

TermSize QuerySize() {
  winsize ws{};
  if (ioctl(kOutFd, TIOCGWINSZ, &ws) != 0 || ws.ws_row == 0 || ws.ws_col == 0) return TermSize{};
  return TermSize{ws.ws_row, ws.ws_col};
}

double SecondsNow() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

std::string TerminalPlatform::Refusal() { return TerminalRefusal(kOutFd); }

TerminalPlatform::TerminalPlatform(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) args_.emplace_back(argv[i]);

  const TerminfoCaps caps = ReadTerminfo(kOutFd);
  const ColourHints hints{.term = EnvText("TERM"),
                          .colorTerm = EnvText("COLORTERM"),
                          .richTerminal = EnvironmentNamesRichTerminal(environ),
                          .noColor = EnvSet("NO_COLOR")};
  display_.colours = ChooseColours(caps, hints);
  display_.noColor = hints.noColor;
  mode_ = ModeFor(display_);
  presenter_.mode = mode_;
  presenter_.shiftCells = caps.shiftCells;
  presenter_.scrollRows = caps.scrollRows;
  consoleUtf8_ = LocaleIsUtf8();
  if (!consoleUtf8_) {
    glyphs_ = LegacyGlyphs(caps.lineDrawing, caps.enterLineDrawing, caps.leaveLineDrawing, caps.enableLineDrawing);
    presenter_.glyphs = &glyphs_;
  }
  frameFd_ = OpenFrameFd();
  inFd_ = OpenInputFd();
  ownInFd_ = inFd_ >= 0;
  if (!ownInFd_) inFd_ = kInFd;
  mouseCapable_ = (caps.mouseKey || MouseLikeTerm()) && !InsideGnuScreen();
  size_ = QuerySize();
  NoteTerminalSize(size_);

  SessionSetup setup;
  setup.inFd = kInFd;
  setup.outFd = kOutFd;
  setup.enterScreen = caps.enterScreen;
  setup.leaveScreen = caps.leaveScreen;
  setup.lineDrawingOn = presenter_.glyphs->enableAlternate;
  setup.lineDrawingOff = presenter_.glyphs->restoreAlternate;
  if (caps.scrollColumns) setup.marginsOff = "\x1b[?69l";
  BeginTerminalSession(setup);
  AskAtStart(consoleUtf8_, caps.scrollColumns);
}

TerminalPlatform::~TerminalPlatform() {
  FinishUnsent();
  CollectAnswers();
  if (frameFd_ >= 0) close(frameFd_);
  if (ownInFd_) close(inFd_);
  EndTerminalSession();
  ReleaseHeldStderr();
}

// ---------------------------------------------------------------- display

// Present is called where the program waits (a prompt, a key): that picture
// is always sent. The frames of an animation (DelayMs) may be skipped.
void TerminalPlatform::Present() {
  if (console_) return;
  UpdateBlink(Clock::now());
  PresentAll();
}

void TerminalPlatform::PresentMaySkip() {
  if (console_) return;
  UpdateBlink(Clock::now());
  PresentNewest();
}

void TerminalPlatform::PresentAll() {
  FinishUnsent();
  // Whole, even while the terminal is slow: a prompt never shows a picture
  // that is behind, and a fast demo cannot run unseen.
  if (!TerminalStalled()) SendFrame(frameFd_ >= 0);
  frameOwed_ = false;
  FinishUnsent();
}

bool TerminalPlatform::TerminalBusy() {
  if (!unsent_.empty()) return true;
  int queued = 0;
  if (ioctl(kOutFd, TIOCOUTQ, &queued) == 0 && queued > kBusyQueue) return true;
  if (!FrameMayGo(Clock::now())) return true;
  // A terminal that answers paces the frames itself; the model of the
  // link is for one that does not.
  if (FramesPacedByAnswers()) return false;
  return pace_.Busy(SecondsNow());
}

bool TerminalPlatform::SendUnsent() {
  while (!unsent_.empty()) {
    const ssize_t n = write(frameFd_, unsent_.data(), unsent_.size());
    if (n > 0) {
      pace_.Wrote(SecondsNow(), static_cast<size_t>(n), static_cast<size_t>(n) == unsent_.size());
      unsent_.erase(0, static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) {
      pace_.WouldBlock(SecondsNow());
      return false;
    }
    unsent_.clear();  // the terminal is gone; reading input will notice
  }
  return true;
}

void TerminalPlatform::FinishUnsent() {
  int64_t stuckSince = -1;
  while (!SendUnsent()) {
    if (AwaitTerminalRoom(frameFd_, stuckSince) == TerminalRoom::Again) continue;
    // Given up on the way out: the rest of this frame would only garble
    // what gives the terminal back.
    unsent_.clear();
    frameOwed_ = false;
    InvalidatePresenter(presenter_);
  }
}

// A frame that finds the terminal still busy with the last one is skipped:
// the picture is owed and the next wait sends the newest one, so a slow
// link makes the picture jump instead of the game fall behind.
void TerminalPlatform::PresentNewest() {
  if (TerminalStalled()) {
    frameOwed_ = false;
    return;
  }
  if (frameFd_ >= 0 && (!SendUnsent() || TerminalBusy())) {
    frameOwed_ = true;
    return;
  }
  frameOwed_ = !SendFrame(frameFd_ >= 0, true);
}

bool TerminalPlatform::ArrivesInTime(size_t bytes) {
  if (stepDue_ == Clock::time_point{}) return true;
  const double rate = AnswerRate() > 0 ? AnswerRate() : pace_.rate();
  if (rate <= 0) return true;
  // Half the round trip of an answer is the way there.
  const double seconds = std::max(0.0, AnswerLatency()) / 2 + static_cast<double>(bytes + unsent_.size()) / rate;
  return Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds)) <= stepDue_;
}

bool TerminalPlatform::SendFrame(bool ask, bool mayDrop) {
  const Frame frame = PictureFrame(border_, size_);
  std::string bytes;
  if (mayDrop && stepDue_ != Clock::time_point{}) {
    // Tried on a copy: a frame that is not sent must leave the record of
    // the screen as it was.
    Presenter trial = presenter_;
    bytes = PresentFrame(trial, frame);
    if (!bytes.empty() && !ArrivesInTime(bytes.size())) return false;
    presenter_ = std::move(trial);
  } else {
    bytes = PresentFrame(presenter_, frame);
  }
  if (presenter_.styleChanged) NoteCursorStyleChanged();
  if (bytes.empty()) return true;
  if (ask) {
    bytes += AskAfterFrame(Clock::now(), static_cast<double>(bytes.size() + unsent_.size()));
    NoteAnswersOwed(AnswersMayCome(Clock::now()));
  }
  if (frameFd_ < 0) {
    WriteToTerminal(bytes);
    return true;
  }
  unsent_ += bytes;
  SendUnsent();
  return true;
}

void TerminalPlatform::CollectAnswers() {
  if (!AnswersDue(Clock::now()) || TerminalStalled()) return;
  FinishUnsent();
  // The terminal has answered before, so its answers come; a link that has
  // become very slow is not waited for long.
  const Clock::time_point giveUp = Clock::now() + std::chrono::milliseconds(500);
  while (AnswersDue(Clock::now()) && !TerminalStalled()) {
    const int ms = MsUntil(Clock::now(), giveUp);
    if (ms <= 0) break;
    pollfd fd{inFd_, POLLIN, 0};
    if (poll(&fd, 1, ms) <= 0) continue;
    ReadInput();
  }
}

DisplayCaps TerminalPlatform::QueryDisplay() { return display_; }

void TerminalPlatform::SetBorder(uint8_t colour) { border_ = colour & 15; }

void TerminalPlatform::SetMonochrome(bool on) { SetPresenterMonochrome(presenter_, mode_, on); }

// ---------------------------------------------------------------- input

// The answers owed before a stop, if the stop read them, and the keys, as
// read then (the time stopped is no quiet time of the line), before
// anything read since.
void TerminalPlatform::TakeInputOfTheStop() {
  if (!InputReadAtStopWaiting()) return;
  const InputReadAtStop early = TakeInputReadAtStop();
  if (early.bytes.empty()) return;
  TakeBytes(early.bytes,
            Clock::time_point(std::chrono::duration_cast<Clock::duration>(std::chrono::nanoseconds(early.atNs))),
            false);
}

void TerminalPlatform::ReadInput(bool timed) {
  TakeInputOfTheStop();
  char buf[4096];
  if (!ownInFd_) {
    // Standard input itself blocks: read only what is there now.
    pollfd fd{inFd_, POLLIN, 0};
    if (poll(&fd, 1, 0) <= 0) return;
  }
  const ssize_t n = read(inFd_, buf, sizeof buf);
  if (n > 0) {
    TakeInput(std::string_view(buf, static_cast<size_t>(n)), timed);
    return;
  }
  // Nothing there (a flush took it, say): back to the wait. In cbreak mode
  // a read that ends finds at least one byte, so end of input or an error
  // means the terminal has gone. The program ends as on a hang-up, through
  // the quit handler, so a Top Ten that is due is saved.
  if (n == 0 || (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK)) NoteTerminalLost();
}

void TerminalPlatform::TakeInput(std::string_view bytes, bool timed) {
  const Clock::time_point now = Clock::now();
  TakeBytes(bytes, now, timed);
  NoteAnswersOwed(AnswersMayCome(now));
}

void TerminalPlatform::HandleSignals() {
  const PendingSignals s = TakePendingSignals();
  if (s.resumed) {
    TakeInputOfTheStop();
    ResumeInput(Clock::now());
    RestartAnswers(Clock::now());
    NoteAnswersOwed(AnswersMayCome(Clock::now()));
  }
  if (s.redraw) {
    size_ = QuerySize();
    NoteTerminalSize(size_);
    InvalidatePresenter(presenter_);
  }
  if (s.quit != 0) {
    if (quitHandler_ != nullptr) quitHandler_(s.quit);
    StopProgram(128 + s.quit);
  }
}

bool TerminalPlatform::Pump(int timeoutMs) {
  if (timeoutMs < 0) return PumpFor(nullptr);
  const timespec timeout{timeoutMs / 1000, static_cast<long>(timeoutMs % 1000) * 1000000L};
  return PumpFor(&timeout);
}

bool TerminalPlatform::PumpFor(const timespec* timeout) {
  // While a frame is owed, the terminal taking bytes again also wakes; a
  // terminal that is still busy is looked at again when it should be done.
  const bool owed = OutputOwed() && !console_;
  timespec drain{};
  if (owed && unsent_.empty()) {
    const Clock::time_point now = Clock::now();
    int drainMs = 0;
    if (!FrameMayGo(now)) {
      // Held back for an answer: the answer wakes, or the gate's own time.
      drainMs = std::clamp(MsUntil(now, FrameGateChange(now)), 1, 1000);
    } else {
      drainMs = std::clamp(static_cast<int>(pace_.SecondsToDrain(SecondsNow()) * 1000) + 1, 1, 20);
    }
    drain = timespec{drainMs / 1000, static_cast<long>(drainMs % 1000) * 1000000L};
    if (timeout == nullptr || timeout->tv_sec > drain.tv_sec ||
        (timeout->tv_sec == drain.tv_sec && timeout->tv_nsec > drain.tv_nsec)) {
      timeout = &drain;
    }
  }
  // Where files are looked at rather than watched, the next look wakes too.
  timespec look{};
  const FileWatch::Clock::time_point lookAt = fileWatch_.NextLook();
  if (lookAt != FileWatch::Clock::time_point::max()) {
    const int lookMs = std::clamp(MsUntil(Clock::now(), lookAt), 0, 1000);
    look = timespec{lookMs / 1000, static_cast<long>(lookMs % 1000) * 1000000L};
    if (timeout == nullptr || timeout->tv_sec > look.tv_sec ||
        (timeout->tv_sec == look.tv_sec && timeout->tv_nsec > look.tv_nsec)) {
      timeout = &look;
    }
  }
  const int outFd = owed && !unsent_.empty() ? frameFd_ : -1;
  pollfd fds[4] = {{inFd_, POLLIN, 0}, {SignalWakeFd(), POLLIN, 0}, {outFd, POLLOUT, 0}, {fileWatch_.Fd(), POLLIN, 0}};
  const Clock::time_point waitFrom = Clock::now();
#if defined(__linux__)
  const int n = ppoll(fds, 4, timeout, nullptr);
#else
  // Without ppoll, whole milliseconds rounded up: never early, at worst late.
  const int ms =
      timeout == nullptr ? -1 : static_cast<int>(timeout->tv_sec * 1000 + (timeout->tv_nsec + 999999) / 1000000);
  const int n = poll(fds, 4, ms);
#endif
  bool woke = false;
  const bool input = n > 0 && (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0;
  // Input the wait slept until was read as it came; input there at once may
  // have waited long while the program was busy.
  if (input) ReadInput(Clock::now() - waitFrom >= kTimedWake);
  // Room in the terminal, an answer, or time: the owed frame may go now.
  if (owed && (n == 0 || fds[2].revents != 0 || input)) PresentNewest();
  if (n > 0 && (fds[1].revents & POLLIN) != 0) woke = true;
  if (n < 0 && errno == EINTR) woke = true;
  if ((n > 0 && (fds[3].revents & POLLIN) != 0) || FileWatch::Clock::now() >= lookAt) {
    if (DeliverFileNews()) woke = true;
  }
  HandleSignals();
  CompleteEscape(Clock::now());
  return woke;
}

void TerminalPlatform::DelayMs(uint16_t ms) {
  if (ms == 0) return;
  const Clock::time_point start = Clock::now();
  const Clock::time_point deadline = AtInstant(pacing_.Deadline(InstantOf(start), ms));
  // A frame owed from the step before, sent by the look at the input, is a
  // frame of this step too.
  stepDue_ = deadline;
  Pump(0);
  // Behind the schedule: this frame is left out so the run can catch up;
  // the next wait shows the picture as it is by then.
  if (deadline <= start) {
    stepDue_ = Clock::time_point{};
    return;
  }
  PresentMaySkip();
  for (Clock::time_point now = Clock::now(); now < deadline; now = Clock::now()) {
    // Other timers (blink, a lone Esc) in whole milliseconds, the deadline
    // itself to the nanosecond: a wake-up rounded up to the next millisecond
    // would make every step late.
    const int other = NextWakeMs(now, nullptr);
    Clock::duration left = deadline - now;
    if (other >= 0) left = std::min<Clock::duration>(left, std::chrono::milliseconds(other));
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
    const timespec timeout{static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
    PumpFor(&timeout);
    PresentMaySkip();
  }
  stepDue_ = Clock::time_point{};
}

// ---------------------------------------------------------------- mouse

bool TerminalPlatform::MouseReset() {
  if (!mouseCapable_) return false;
  FinishUnsent();  // not into the middle of a frame's sequence
  EnableMouseReporting();
  StartMouse();
  return true;
}

void TerminalPlatform::MouseShow() {}

void TerminalPlatform::MouseHide() {}

// ---------------------------------------------------------------- console

void TerminalPlatform::ConsoleBegin() {
  if (console_) return;
  FinishUnsent();
  CollectAnswers();
  EnterConsoleMode();
  RestartAnswers(Clock::now());
  NoteAnswersOwed(false);
  console_ = true;
}

void TerminalPlatform::ConsoleSetColours(uint8_t foreground, uint8_t background) {
  SetConsoleColours(SgrForColours(foreground, background, presenter_.mode));
}

void TerminalPlatform::WriteOut(std::string_view bytes) { WriteToTerminal(bytes); }

std::string TerminalPlatform::ConsoleReadLine(size_t maxChars) {
  std::string typed;
  for (;;) {
    pollfd fds[2] = {{inFd_, POLLIN, 0}, {SignalWakeFd(), POLLIN, 0}};
    const int n = poll(fds, 2, -1);
    HandleSignals();
    if (n <= 0 || (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
    char buf[512];
    const ssize_t got = read(inFd_, buf, sizeof buf);
    if (got < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
    if (got == 0 && (fds[0].revents & (POLLHUP | POLLERR)) == 0) continue;  // Ctrl-D on an empty line
    if (got <= 0) {
      // The terminal has gone: end as on a hang-up.
      NoteTerminalLost();
      HandleSignals();
      StopProgram(128 + SIGHUP);
    }
    typed.append(buf, static_cast<size_t>(got));
    if (typed.find('\n') != std::string::npos) break;
  }
  ForgetQueuedMouse();  // clicks from before the console are not for the picture after it
  return DecodeTypedLine(typed.substr(0, typed.find('\n')), maxChars);
}

void TerminalPlatform::ConsoleEnd() {
  if (!console_) return;
  console_ = false;
  EnterFullScreenMode();
  RestartAnswers(Clock::now());
  InvalidatePresenter(presenter_);
  size_ = QuerySize();
  NoteTerminalSize(size_);
  Present();
}

void TerminalPlatform::KeepScreenAtExit(uint8_t rows) { keptRows_ = rows; }

// ---------------------------------------------------------------- time, chance, machine

ClockTime TerminalPlatform::GetClockTime() { return LocalClockTime(); }

CalendarDate TerminalPlatform::GetCalendarDate() { return LocalCalendarDate(); }

// Tones are stamped on the schedule of the waits around them, so a tone
// lasts exactly the waits between its ToneOn and its ToneOff.
void TerminalPlatform::ToneOn(uint16_t hz) { speaker_.ToneOn(hz, AtInstant(pacing_.Stamp(InstantOf(Clock::now())))); }

void TerminalPlatform::ToneOff() { speaker_.ToneOff(AtInstant(pacing_.Stamp(InstantOf(Clock::now())))); }

void TerminalPlatform::SoundWanted(bool on) {
  if (on) speaker_.Prepare();
}

void TerminalPlatform::SeedRandomFromClock() { rng_.Seed(ClockSeed()); }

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

std::string TerminalPlatform::Environment(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  return value != nullptr ? value : "";
}

void TerminalPlatform::ReportError(const std::string& message) { errors_.push_back(message); }

void TerminalPlatform::SetQuitHandler(QuitHandler handler) { quitHandler_ = handler; }

void TerminalPlatform::StopProgram(int code) {
  // std::exit skips the destructors of main's locals: the speaker goes quiet
  // and lets go of the audio device here. A device still being opened (a
  // sound server that does not answer) is not waited for.
  const bool soundClosed = speaker_.CloseUnlessOpening();
  FinishUnsent();
  CollectAnswers();
  EndTerminalSession();
  if (keptRows_ >= 0) {
    const GlyphSet& glyphs = *presenter_.glyphs;
    WriteToTerminal("\x1b[H\x1b[2J" + glyphs.enableAlternate +
                    RenderPageLines(video.pages[0], keptRows_, presenter_.mode, glyphs) + glyphs.restoreAlternate);
  }
  // Below the farewell, where the player will read them; on the terminal
  // through the same patient writes as the rest.
  const HeldStderrSink sink = StderrIsTerminal() ? WriteToTerminalBytes : nullptr;
  ReleaseHeldStderr(sink);
  std::fflush(stderr);
  // A message may quote a path or a name from outside: nothing in it acts.
  for (const std::string& e : errors_) {
    const std::string line = SafeText(e) + "\n";
    if (sink != nullptr) {
      sink(line.data(), line.size());
    } else {
      std::fputs(line.c_str(), stderr);
    }
  }
  std::fflush(stderr);
  // The opening thread is inside the audio library: the libraries' exit
  // code must not run under it.
  if (!soundClosed) _exit(code);
  std::exit(code);
}

}  // namespace dd
