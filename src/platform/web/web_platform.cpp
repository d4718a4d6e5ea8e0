#include "platform/web/web_platform.h"

#include <emscripten.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>

#include "platform/screen/cp437.h"
#include "platform/screen/screen.h"

// The page's side of the seam lives in web/main.js as the DicedareHost object.
// Only dd_js_wait and dd_js_stop hand control back to the browser; they are
// the Asyncify imports.

// clang-format off
EM_JS(void, dd_js_wait, (int timeoutMs), {
  return Asyncify.handleSleep(function(wakeUp) { DicedareHost.wait(timeoutMs, wakeUp); });
});
// Never wakes: the game's stack is unwound to the entry point and dropped.
EM_JS(void, dd_js_stop, (), {
  return Asyncify.handleSleep(function(wakeUp) {});
});
EM_JS(int, dd_js_take_input, (uint8_t* buf, int cap), {
  return DicedareHost.takeInput(HEAPU8.subarray(buf, buf + cap));
});
EM_JS(void, dd_js_write, (const char* bytes, int len), {
  DicedareHost.write(HEAPU8.slice(bytes, bytes + len));
});
EM_JS(void, dd_js_set_border, (int colour), { DicedareHost.setBorder(colour); });
EM_JS(void, dd_js_tone, (int hz), { DicedareHost.tone(hz); });
EM_JS(void, dd_js_under_way, (int on), { DicedareHost.setUnderWay(on !== 0); });
EM_JS(void, dd_js_local_time, (int* out), {
  var d = new Date();
  var fields = [d.getFullYear(), d.getMonth() + 1, d.getDate(), d.getDay(),
                d.getHours(), d.getMinutes(), d.getSeconds(), Math.floor(d.getMilliseconds() / 10)];
  for (var i = 0; i < 8; i++) HEAP32[(out >> 2) + i] = fields[i];
});
EM_JS(uint32_t, dd_js_seed, (), { return DicedareHost.seed() >>> 0; });
EM_JS(int, dd_js_text, (int which, char* buf, int cap), {
  return stringToUTF8(DicedareHost.text(which), buf, cap);
});
EM_JS(int, dd_js_file_read, (const char* name, uint8_t* buf, int cap), {
  return DicedareHost.fileRead(UTF8ToString(name), HEAPU8.subarray(buf, buf + cap));
});
EM_JS(int, dd_js_file_write, (const char* name, const uint8_t* bytes, int len), {
  return DicedareHost.fileWrite(UTF8ToString(name), HEAPU8.slice(bytes, bytes + len)) ? 1 : 0;
});
// 0: nothing new; 1: another tab saved the scores; 2: the user loaded a table.
EM_JS(int, dd_js_file_news, (), { return DicedareHost.fileNews(); });
EM_JS(void, dd_js_finished, (int code, const char* messages), {
  DicedareHost.finished(code, UTF8ToString(messages));
});
// clang-format on

namespace dd {

namespace {

// An Esc with nothing after it for this long is the Esc key.
constexpr double kEscapeWaitMs = 25;
// Half a blink cycle: about twice a second, as on the PC.
constexpr double kBlinkHalfMs = 250;
// Work that never waits still gives the page a turn this often, or keys and
// the picture would stall.
constexpr double kLongestBusyMs = 200;
constexpr int kDirectColours = 16777216;

// What dd_js_text answers.
constexpr int kTextArguments = 0;
constexpr int kTextDirectory = 1;

constexpr const char* kMouseOn = "\x1b[?1000h\x1b[?1006h";
constexpr const char* kMouseOff = "\x1b[?1006l\x1b[?1000l";

double Now() { return emscripten_get_now(); }

Pacing::Instant InstantOf(double ms) {
  return std::chrono::duration_cast<Pacing::Instant>(std::chrono::duration<double, std::milli>(ms));
}

double MsOf(Pacing::Instant i) { return std::chrono::duration<double, std::milli>(i).count(); }

int MsUntil(double now, double when) {
  if (when <= now) return 0;
  // Rounded up, so a wake-up never comes a little early and spins.
  return static_cast<int>(std::min(when - now + 0.999, 3600000.0));
}

std::string HostText(int which) {
  std::vector<char> buf(1024);
  const int n = dd_js_text(which, buf.data(), static_cast<int>(buf.size()));
  return std::string(buf.data(), static_cast<size_t>(std::max(n, 0)));
}

// Asked to end from outside, as a hang-up would on a terminal.
WebPlatform::QuitHandler quitHandler = nullptr;

}  // namespace

WebPlatform::WebPlatform() {
  presenter_.mode = mode_;
  lastYield_ = Now();
}

void WebPlatform::Write(const std::string& bytes) {
  if (!bytes.empty()) dd_js_write(bytes.data(), static_cast<int>(bytes.size()));
}

// ---------------------------------------------------------------- display

void WebPlatform::Present() {
  if (console_) return;
  UpdateBlink(Now());
  const Frame frame{.page = video.pages[0],
                    .cursorShape = video.cursorShape,
                    .cursorRow = video.cursorRow[0],
                    .cursorCol = video.cursorCol[0],
                    .border = 0,
                    .blinkVisible = blinkVisible_,
                    .size = TermSize{}};
  Write(PresentFrame(presenter_, frame));
}

bool WebPlatform::UpdateBlink(double now) {
  if (!PageBlinks(video.pages[0])) {
    const bool changed = !blinkVisible_;
    blinking_ = false;
    blinkVisible_ = true;
    return changed;
  }
  if (!blinking_) {
    blinking_ = true;
    blinkVisible_ = true;
    nextBlink_ = now + kBlinkHalfMs;
    return false;
  }
  if (now < nextBlink_) return false;
  blinkVisible_ = !blinkVisible_;
  nextBlink_ += kBlinkHalfMs;
  if (nextBlink_ <= now) nextBlink_ = now + kBlinkHalfMs;  // after a long stall
  return true;
}

DisplayCaps WebPlatform::QueryDisplay() { return DisplayCaps{.colours = kDirectColours, .noColor = false}; }

// The page shows the border colour around the picture.
void WebPlatform::SetBorder(uint8_t colour) { dd_js_set_border(colour & 15); }

// ---------------------------------------------------------------- input

bool WebPlatform::TakeInput() {
  bool any = false;
  uint8_t buf[1024];
  for (;;) {
    const int n = dd_js_take_input(buf, static_cast<int>(sizeof buf));
    if (n <= 0) break;
    DecodedInput in;
    FeedDecoder(decoder_, std::string_view(reinterpret_cast<const char*>(buf), static_cast<size_t>(n)), in);
    keys_.insert(keys_.end(), in.keys.begin(), in.keys.end());
    mouseEvents_.insert(mouseEvents_.end(), in.mouse.begin(), in.mouse.end());
    lastByte_ = Now();
    any = true;
  }
  return any;
}

void WebPlatform::CompleteEscape(double now) {
  if (!DecoderPending(decoder_) || now - lastByte_ < kEscapeWaitMs) return;
  DecodedInput in;
  FlushDecoder(decoder_, in);
  keys_.insert(keys_.end(), in.keys.begin(), in.keys.end());
  mouseEvents_.insert(mouseEvents_.end(), in.mouse.begin(), in.mouse.end());
}

int WebPlatform::NextWakeMs(double now, double deadline) const {
  int ms = -1;
  const auto consider = [&](double when) {
    const int m = MsUntil(now, when);
    ms = ms < 0 ? m : std::min(ms, m);
  };
  if (DecoderPending(decoder_)) consider(lastByte_ + kEscapeWaitMs);
  if (blinking_ && !console_) consider(nextBlink_);
  if (deadline > 0) consider(deadline);
  return ms;
}

bool WebPlatform::Pump(int timeoutMs) {
  bool woke = TakeInput();
  // Input only arrives while the browser has control, so even a loop that
  // never waits hands it over now and then.
  if (!woke && (timeoutMs != 0 || Now() - lastYield_ >= kLongestBusyMs)) {
    dd_js_wait(timeoutMs);
    lastYield_ = Now();
    woke = TakeInput();
    if (const int news = dd_js_file_news(); news != 0 && watcher_ != nullptr) {
      watcher_(news == 2 ? FileNews::Replaced : FileNews::ChangedElsewhere);
    }
  }
  CompleteEscape(Now());
  return woke;
}

bool WebPlatform::KeyWaiting() {
  Pump(0);
  return !keys_.empty();
}

uint8_t WebPlatform::ReadKeyByte() {
  Pump(0);
  if (keys_.empty()) pacing_.Break();
  while (keys_.empty()) {
    Present();
    Pump(NextWakeMs(Now(), 0));
  }
  const uint8_t b = keys_.front();
  keys_.pop_front();
  return b;
}

void WebPlatform::IdleWait() {
  pacing_.Break();
  Pump(0);
  Present();
  if (!keys_.empty() || !mouseEvents_.empty()) return;
  for (;;) {
    const bool woke = Pump(NextWakeMs(Now(), 0));
    if (woke || !keys_.empty() || !mouseEvents_.empty()) return;
    // Only a timer ran out: the blink phase or a lone Esc.
    if (UpdateBlink(Now())) {
      Present();
      return;
    }
  }
}

void WebPlatform::DelayMs(uint16_t ms) {
  if (ms == 0) return;
  const double now = Now();
  // A run of waits ends at the sum of its lengths, however long the drawing
  // in between took.
  deadline_ = MsOf(pacing_.Deadline(InstantOf(now), ms));
  TakeInput();
  if (deadline_ <= now && now - lastYield_ < kLongestBusyMs) return;  // behind: skip this frame
  Present();
  Pump(0);
  for (double t = Now(); t < deadline_; t = Now()) {
    Pump(std::max(NextWakeMs(t, deadline_), 1));
    Present();
  }
}

// ---------------------------------------------------------------- mouse

bool WebPlatform::MouseReset() {
  if (!mouseReporting_ && !console_) Write(kMouseOn);
  mouseReporting_ = true;
  mouseEvents_.clear();
  ResetVtMouse(mouse_);
  return true;
}

void WebPlatform::MouseShow() {}

void WebPlatform::MouseHide() {}

MouseReading WebPlatform::MouseRead() {
  if (mouseEvents_.empty()) TakeInput();
  if (mouseEvents_.empty()) return mouse_.reading;
  // The terminal on the page is exactly the picture's size.
  ApplyMouseReport(mouse_, mouseEvents_.front(), TermSize{kScreenRows, kScreenCols});
  mouseEvents_.pop_front();
  return mouse_.reading;
}

// A press whose release was lost must not be read again as a new click.
void WebPlatform::MouseForgetPress() { ForgetMousePress(mouse_); }

void WebPlatform::MouseSetPos(int16_t x, int16_t y) { SetMousePos(mouse_, x, y); }

void WebPlatform::MouseSetLimits(int16_t minX, int16_t maxX, int16_t minY, int16_t maxY) {
  SetMouseLimits(mouse_, minX, maxX, minY, maxY);
}

// ---------------------------------------------------------------- console

void WebPlatform::ConsoleBegin() {
  if (console_) return;
  console_ = true;
  // A click in the console is not a key; the picture's mode comes back with it.
  Write(std::string(mouseReporting_ ? kMouseOff : "") + "\x1b[0m\x1b[H\x1b[2J\x1b[0 q\x1b[?25h");
}

void WebPlatform::ConsoleSetColours(uint8_t foreground, uint8_t background) {
  Write(SgrForColours(foreground, background, mode_));
}

void WebPlatform::ConsoleClear() { Write("\x1b[H\x1b[2J"); }

void WebPlatform::ConsoleGotoXY(uint8_t col, uint8_t row) {
  Write("\x1b[" + std::to_string(std::clamp<int>(row, 1, kScreenRows)) + ";" +
        std::to_string(std::clamp<int>(col, 1, kScreenCols)) + "H");
}

void WebPlatform::ConsoleWrite(const std::string& text) {
  std::string out;
  out.reserve(text.size() * 3);
  for (char c : text) out += Cp437Utf8(static_cast<uint8_t>(c));
  Write(out);
}

void WebPlatform::ConsoleWriteLn() { Write("\r\n"); }

// The page has no line discipline of its own: echo and Backspace are done
// here, on the keys as the game would see them.
std::string WebPlatform::ConsoleReadLine(size_t maxChars) {
  std::string line;
  for (;;) {
    while (keys_.empty()) Pump(NextWakeMs(Now(), 0));
    const uint8_t b = keys_.front();
    keys_.pop_front();
    if (b == 0) {  // an extended key: its scan code follows and means nothing here
      if (!keys_.empty()) keys_.pop_front();
      continue;
    }
    if (b == 13) {
      Write("\r\n");  // as a terminal echoes the line's end
      break;
    }
    if (b == 8) {
      if (!line.empty()) {
        line.pop_back();
        Write("\b \b");
      }
      continue;
    }
    if (b < 32 || b == 127 || line.size() >= maxChars) continue;
    line += static_cast<char>(b);
    Write(std::string(Cp437Utf8(b)));
  }
  mouseEvents_.clear();
  return line;
}

void WebPlatform::ConsoleEnd() {
  if (!console_) return;
  console_ = false;
  Write(std::string("\x1b[0m") + (mouseReporting_ ? kMouseOn : ""));
  InvalidatePresenter(presenter_);
  Present();
}

void WebPlatform::KeepScreenAtExit(uint8_t rows) { keptRows_ = rows; }

// ---------------------------------------------------------------- time, chance, machine

ClockTime WebPlatform::GetClockTime() {
  int f[8] = {};
  dd_js_local_time(f);
  ClockTime t;
  t.hour = static_cast<uint16_t>(f[4]);
  t.minute = static_cast<uint16_t>(f[5]);
  t.second = static_cast<uint16_t>(std::min(f[6], 59));
  t.hundredths = static_cast<uint16_t>(f[7]);
  return t;
}

CalendarDate WebPlatform::GetCalendarDate() {
  int f[8] = {};
  dd_js_local_time(f);
  CalendarDate d;
  d.year = static_cast<uint16_t>(f[0]);
  d.month = static_cast<uint16_t>(f[1]);
  d.day = static_cast<uint16_t>(f[2]);
  d.weekday = static_cast<uint16_t>(f[3]);
  return d;
}

void WebPlatform::ToneOn(uint16_t hz) { dd_js_tone(hz); }

void WebPlatform::ToneOff() { dd_js_tone(0); }

// The page asks before it is left while this is on.
void WebPlatform::SetGameUnderWay(bool on) { dd_js_under_way(on ? 1 : 0); }

void WebPlatform::SeedRandomFromClock() { rng_.Seed(dd_js_seed()); }

uint16_t WebPlatform::RandomBelow(uint16_t n) { return rng_.Below(n); }

std::string WebPlatform::GetCurrentDir() { return HostText(kTextDirectory); }

uint8_t WebPlatform::ReadShiftState() { return shiftState_; }

void WebPlatform::WriteShiftState(uint8_t state) { shiftState_ = state; }

std::vector<std::string> WebPlatform::Arguments() {
  // The page's query string, words separated by '+', '&' or blanks.
  std::vector<std::string> args;
  std::string word;
  for (char c : HostText(kTextArguments) + " ") {
    if (c == '+' || c == '&' || c == ' ') {
      if (!word.empty()) args.push_back(word);
      word.clear();
    } else {
      word += c;
    }
  }
  return args;
}

std::optional<std::vector<uint8_t>> WebPlatform::ReadFile(const std::string& name, size_t maxBytes) {
  std::vector<uint8_t> bytes(maxBytes);
  const int n = dd_js_file_read(name.c_str(), bytes.data(), static_cast<int>(maxBytes));
  if (n < 0) return std::nullopt;
  bytes.resize(static_cast<size_t>(n));
  return bytes;
}

// Another tab may have saved since this one read: the merge starts from
// what the storage holds now. JavaScript runs nothing else in between.
bool WebPlatform::UpdateFile(const std::string& name, size_t maxBytes, const FileUpdate& update, std::string& why) {
  const std::vector<uint8_t> bytes = update(ReadFile(name, maxBytes));
  if (dd_js_file_write(name.c_str(), bytes.data(), static_cast<int>(bytes.size())) != 0) return true;
  why = "the browser's storage for this page is full or switched off";
  return false;
}

void WebPlatform::ReportError(const std::string& message) { errors_.push_back(message); }

void WebPlatform::SetQuitHandler(QuitHandler handler) { quitHandler = handler; }

void WebPlatform::StopProgram(int code) {
  dd_js_tone(0);
  if (keptRows_ >= 0) {
    Write(std::string(mouseReporting_ ? kMouseOff : "") + "\x1b[0m\x1b[?25l\x1b[H\x1b[2J" +
          RenderPageLines(video.pages[0], keptRows_, mode_));
  } else if (mouseReporting_) {
    Write(kMouseOff);
  }
  std::string messages;
  for (const std::string& e : errors_) messages += e + "\n";
  dd_js_finished(code, messages.c_str());
  dd_js_stop();
  std::abort();  // not reached: the stop above never comes back
}

}  // namespace dd

// The page is going away (closed, reloaded, left) while the game waits: it
// ends the way a hang-up ends it on a terminal, so a changed Top Ten is saved.
// JavaScript runs only while the game waits, so its state is whole here; the
// waiting stack is never resumed (the page drops its wake-up).
extern "C" EMSCRIPTEN_KEEPALIVE void dd_web_quit() {
  if (dd::quitHandler != nullptr) dd::quitHandler(SIGHUP);
  dd::StopProgram(128 + SIGHUP);
}
