#include "platform/web/web_platform.h"

#include <emscripten.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>

#include "platform/safe_text.h"
#include "platform/screen/cp437.h"
#include "platform/screen/screen.h"
#include "platform/vt/key_decoder.h"

// The page's side of the seam lives in web/page/host.js as the DicedareHost object.
// Only dd_js_wait, dd_js_stop and dd_js_file_lock hand control back to the
// browser; they are the Asyncify imports.

// clang-format off
EM_JS(void, dd_js_wait, (int timeoutMs), {
  return Asyncify.handleSleep(function(wakeUp) { DicedareHost.wait(timeoutMs, wakeUp); });
});
// Never wakes: the game's stack is unwound to the entry point and dropped.
EM_JS(void, dd_js_stop, (), {
  return Asyncify.handleSleep(function(wakeUp) {});
});
EM_JS(int, dd_js_take_input, (uint8_t* buf, int cap), {
  if (!DicedareHost.inputWaiting()) return 0;
  return DicedareHost.takeInput(HEAPU8.subarray(buf, buf + cap));
});
EM_JS(void, dd_js_write, (const char* bytes, int len), {
  DicedareHost.write(HEAPU8.slice(bytes, bytes + len));
});
EM_JS(void, dd_js_set_border, (int colour), { DicedareHost.setBorder(colour); });
// The tone and how long ago, on the game's schedule, it was meant to begin.
EM_JS(void, dd_js_tone, (int hz, double agoMs), { DicedareHost.tone(hz, agoMs); });
EM_JS(void, dd_js_under_way, (int on), { DicedareHost.setUnderWay(on !== 0); });
// One line per key: its legend, a tab, the bytes a terminal sends for it;
// then whether the prompt takes typing, the text typed so far and the
// characters the typing keeps.
EM_JS(void, dd_js_offer, (const char* keys, int typing, const char* text, const char* takes), {
  DicedareHost.offer(UTF8ToString(keys), typing !== 0, UTF8ToString(text), UTF8ToString(takes));
});
EM_JS(void, dd_js_narrate, (const char* text), { DicedareHost.narrate(UTF8ToString(text)); });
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
// Waits until this tab holds the page's lock on the file; another tab's save
// of it finishes first.
EM_JS(void, dd_js_file_lock, (const char* name), {
  var key = UTF8ToString(name);
  return Asyncify.handleSleep(function(wakeUp) { DicedareHost.fileLock(key, wakeUp); });
});
EM_JS(void, dd_js_file_unlock, (const char* name), { DicedareHost.fileUnlock(UTF8ToString(name)); });
// 0: nothing new; 1: another tab saved the scores; 2: the user loaded a table.
EM_JS(int, dd_js_file_news, (), { return DicedareHost.fileNews(); });
EM_JS(void, dd_js_finished, (int code, const char* messages), {
  DicedareHost.finished(code, UTF8ToString(messages));
});
// clang-format on

namespace dd {

namespace {

// Work that never waits still gives the page a turn this often, or keys and
// the picture would stall.
constexpr auto kLongestBusy = std::chrono::milliseconds(200);
// The page shows a picture only once the game lets go of the thread. A run
// of steps whose pictures take as long as the steps never needs to wait (the
// first slide, while the browser still compiles the game): it lets go once it
// has held the thread a display frame with a picture waiting, or it would
// compose picture after picture that nobody sees.
constexpr auto kLongestUnshown = std::chrono::milliseconds(16);
// The page paints at most 20 pictures a second. A silent run of short waits
// (the title screens poll every 10 ms) wakes the game no more often than
// that: the steps in between run back to back at the next wake, as a late
// run catches up, and the page shows the same pictures for a fifth of the
// wake-ups. Tones need their waits to the millisecond, so runs with sound
// near them keep every wake.
constexpr auto kPictureEvery = std::chrono::milliseconds(50);
constexpr auto kQuietBeforeBatching = std::chrono::seconds(1);
// An animation that has run on its own for a while, with no sound, no key
// and no pause (the title screens, for up to a minute), is left running in
// the background of the page and shows 10 pictures a second: each picture
// costs the browser about as much as the game's whole step, and the title
// screens' slowest change, the bars, moves 10 times a second. Slides and
// rolls are over well within the first second.
constexpr auto kAmbientAfter = std::chrono::seconds(1);
constexpr auto kAmbientPictureEvery = std::chrono::milliseconds(100);
constexpr int kDirectColours = 16777216;

// What dd_js_text answers.
constexpr int kTextArguments = 0;
constexpr int kTextDirectory = 1;

constexpr const char* kMouseOn = "\x1b[?1000h\x1b[?1006h";
constexpr const char* kMouseOff = "\x1b[?1006l\x1b[?1000l";

std::string HostText(int which) {
  std::vector<char> buf(1024);
  const int n = dd_js_text(which, buf.data(), static_cast<int>(buf.size()));
  return std::string(buf.data(), static_cast<size_t>(std::max(n, 0)));
}

std::string Utf8Of(std::string_view cp437) {
  std::string utf8;
  for (const char c : cp437) utf8 += Cp437Utf8(static_cast<uint8_t>(c));
  return utf8;
}

// Asked to end from outside, as a hang-up would on a terminal.
WebPlatform::QuitHandler quitHandler = nullptr;
// The page is going away and ends the game from its own event.
bool closing = false;

}  // namespace

WebPlatform::WebPlatform() {
  presenter_.mode = mode_;
  // xterm.js inserts and deletes characters and scrolls regions.
  presenter_.shiftCells = true;
  presenter_.scrollRows = true;
  // The page paints block cells itself from their two colours, without
  // looking at reverse.
  presenter_.swapColours = false;
  lastYield_ = Clock::now();
}

void WebPlatform::WriteOut(std::string_view bytes) {
  if (!bytes.empty()) dd_js_write(bytes.data(), static_cast<int>(bytes.size()));
}

// ---------------------------------------------------------------- display

void WebPlatform::Present() {
  if (console_) return;
  UpdateBlink(Clock::now());
  const Frame frame{.page = video.pages[0],
                    .cursorShape = video.cursorShape,
                    .cursorRow = video.cursorRow[0],
                    .cursorCol = video.cursorCol[0],
                    .border = 0,
                    .blinkVisible = BlinkVisible(),
                    .size = TermSize{}};
  Presented now{.cursorShape = frame.cursorShape,
                .cursorRow = frame.cursorRow,
                .cursorCol = frame.cursorCol,
                .blinkVisible = frame.blinkVisible};
  std::copy(frame.page.begin(), frame.page.end(), now.page.begin());
  if (presenter_.valid && presented_ == now) return;
  WriteOut(PresentFrame(presenter_, frame));
  presented_ = now;
  unshown_ = true;
}

DisplayCaps WebPlatform::QueryDisplay() { return DisplayCaps{.colours = kDirectColours, .noColor = false}; }

// The page shows the border colour around the picture.
void WebPlatform::SetBorder(uint8_t colour) { dd_js_set_border(colour & 15); }

// ---------------------------------------------------------------- input

// Whatever the page has queued, read at the moment it is taken: the Esc
// rule is the terminal's.
bool WebPlatform::TakeInput() {
  bool any = false;
  uint8_t buf[1024];
  for (;;) {
    const int n = dd_js_take_input(buf, static_cast<int>(sizeof buf));
    if (n <= 0) break;
    TakeBytes(std::string_view(reinterpret_cast<const char*>(buf), static_cast<size_t>(n)), Clock::now());
    any = true;
  }
  if (any) inputAt_ = Clock::now();
  return any;
}

bool WebPlatform::Pump(int timeoutMs) {
  // Input only arrives while the browser has control, so even a loop that
  // never waits hands it over now and then.
  bool news = false;
  if (!TakeInput() && (timeoutMs != 0 || Clock::now() - lastYield_ >= kLongestBusy)) news = Yield(timeoutMs);
  CompleteEscape(Clock::now());
  // News ends an idle wait as a signal would: the wait shows what it drew.
  return news;
}

bool WebPlatform::Yield(int timeoutMs) {
  dd_js_wait(timeoutMs);
  lastYield_ = Clock::now();
  unshown_ = false;
  TakeInput();
  const int news = dd_js_file_news();
  if (news == 0 || watcher_ == nullptr) return false;
  watcher_(news == 2 ? FileNews::Replaced : FileNews::ChangedElsewhere);
  return true;
}

void WebPlatform::DelayMs(uint16_t ms) {
  if (ms == 0) return;
  const Clock::time_point now = Clock::now();
  // A run of waits ends at the sum of its lengths, however long the drawing
  // in between took.
  const Clock::time_point deadline = AtInstant(pacing_.Deadline(InstantOf(now), ms));
  TakeInput();
  if (deadline <= now && now - lastYield_ < kLongestBusy) return;  // behind: skip this frame
  Present();
  Pump(0);
  const bool quiet = Silent(now);
  if (!quiet || now - lastDelayEnd_ > Pacing::kRunGap || inputAt_ >= animatedSince_) animatedSince_ = now;
  const auto every = now - animatedSince_ >= kAmbientAfter ? kAmbientPictureEvery : kPictureEvery;
  const Clock::time_point wake = quiet ? std::max(deadline, lastYield_ + every) : deadline;
  for (Clock::time_point t = Clock::now(); t < wake; t = Clock::now()) {
    // A key or a click is not kept waiting for the batch.
    if (t >= deadline && (KeyInQueue() || inputAt_ >= now)) break;
    Pump(std::max(NextWakeMs(t, &wake), 1));
    Present();
  }
  if (unshown_ && Clock::now() - lastYield_ >= kLongestUnshown) Yield(0);
  lastDelayEnd_ = Clock::now();
}

// ---------------------------------------------------------------- mouse

bool WebPlatform::MouseReset() {
  if (!mouseReporting_ && !console_) WriteOut(kMouseOn);
  mouseReporting_ = true;
  StartMouse();
  return true;
}

void WebPlatform::MouseShow() {}

void WebPlatform::MouseHide() {}

// ---------------------------------------------------------------- console

void WebPlatform::ConsoleBegin() {
  if (console_) return;
  console_ = true;
  // A click in the console is not a key; the picture's mode comes back with it.
  WriteOut(std::string(mouseReporting_ ? kMouseOff : "") + "\x1b[0m\x1b[H\x1b[2J\x1b[0 q\x1b[?25h");
}

void WebPlatform::ConsoleSetColours(uint8_t foreground, uint8_t background) {
  WriteOut(SgrForColours(foreground, background, mode_));
}

// The page has no line discipline of its own: the line is edited on the
// keys as the game would see them.
// On a touch screen the line is typed in the page's text field; the prompt's
// keys come back after it.
std::string WebPlatform::ConsoleReadLine(size_t maxChars) {
  const KeyOffer game = offered_;
  KeyOffer line;
  line.typing = true;
  for (int b = 0; b < 256; ++b) {
    if (KeptInLine(static_cast<uint8_t>(b))) line.takes += static_cast<char>(b);
  }
  OfferKeys(line);
  std::string text = ReadLineOfKeys(maxChars);
  OfferKeys(game);
  return text;
}

void WebPlatform::ConsoleEnd() {
  if (!console_) return;
  console_ = false;
  WriteOut(std::string("\x1b[0m") + (mouseReporting_ ? kMouseOn : ""));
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

bool WebPlatform::Silent(Clock::time_point now) const {
  return !toneOn_ && (!lastTone_ || now - *lastTone_ >= kQuietBeforeBatching);
}

// Each tone is stamped with its instant on the schedule, which the page puts
// on the audio clock: a call that comes late (a wake-up behind, a wait cut
// short to catch up) still gives the tone the length of its waits.
double WebPlatform::MsSinceStamp(Clock::time_point now) {
  const Clock::time_point stamp = AtInstant(pacing_.Stamp(InstantOf(now)));
  return std::chrono::duration<double, std::milli>(now - stamp).count();
}

void WebPlatform::ToneOn(uint16_t hz) {
  const Clock::time_point now = Clock::now();
  // After a quiet spell the run may be a batch behind: the tone's own waits
  // start from now, so it lasts exactly what they add up to.
  if (Silent(now)) pacing_.Break();
  toneOn_ = true;
  lastTone_ = now;
  dd_js_tone(hz, MsSinceStamp(now));
}

void WebPlatform::ToneOff() {
  const Clock::time_point now = Clock::now();
  if (toneOn_) lastTone_ = now;
  toneOn_ = false;
  dd_js_tone(0, MsSinceStamp(now));
}

// The page shows them as buttons on a touch screen.
void WebPlatform::OfferKeys(const KeyOffer& offer) {
  offered_ = offer;
  std::string lines;
  for (const OfferedKey& k : offer.keys) {
    // The bytes a terminal sends, so a button goes through the keyboard's decoder.
    const std::string bytes = KeyBytes(k.key);
    if (bytes.empty()) continue;
    lines += Utf8Of(k.label) + '\t' + bytes + '\n';
  }
  dd_js_offer(lines.c_str(), offer.typing ? 1 : 0, Utf8Of(offer.text).c_str(), Utf8Of(offer.takes).c_str());
}

// The page asks before it is left while this is on.
void WebPlatform::SetGameUnderWay(bool on) { dd_js_under_way(on ? 1 : 0); }

// The page says it in a live region, for a screen reader.
void WebPlatform::Narrate(const std::string& text) { dd_js_narrate(text.c_str()); }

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

// Another tab may be saving at the same instant: the read, the merge and the
// write run under the page's lock on the file, so each starts from what the
// other wrote. A page that is being closed (the quit handler runs from the
// page's own event, outside any wait) cannot wait for it.
bool WebPlatform::UpdateFile(const std::string& name, size_t maxBytes, const FileUpdate& update, std::string& why) {
  if (!closing) dd_js_file_lock(name.c_str());
  const std::vector<uint8_t> bytes = update(ReadFile(name, maxBytes));
  const bool written = dd_js_file_write(name.c_str(), bytes.data(), static_cast<int>(bytes.size())) != 0;
  if (!closing) dd_js_file_unlock(name.c_str());
  if (written) return true;
  why = "the browser's storage for this page is full or switched off";
  return false;
}

void WebPlatform::ReportError(const std::string& message) { errors_.push_back(message); }

void WebPlatform::SetQuitHandler(QuitHandler handler) { quitHandler = handler; }

void WebPlatform::StopProgram(int code) {
  dd_js_tone(0, 0);
  if (keptRows_ >= 0) {
    WriteOut(std::string(mouseReporting_ ? kMouseOff : "") + "\x1b[0m\x1b[?25l\x1b[H\x1b[2J" +
             RenderPageLines(video.pages[0], keptRows_, mode_));
  } else if (mouseReporting_) {
    WriteOut(kMouseOff);
  }
  std::string messages;
  for (const std::string& e : errors_) messages += SafeText(e) + "\n";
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
  dd::closing = true;
  if (dd::quitHandler != nullptr) dd::quitHandler(SIGHUP);
  dd::StopProgram(128 + SIGHUP);
}
