/*
 * Joins terminal input, blink timing, frame pacing, the mouse and a plain text console for a back
 * end that supplies the actual reading, drawing and writing. Bytes come in through TakeBytes,
 * which separates the terminal's answers from the player's input; the reading and waiting methods
 * call Pump with a timeout from NextWakeMs until something of use arrives. The decoder's time
 * limits depend on which answers are outstanding, so the methods here that change acks_ or ask for
 * the cursor position call UpdateAnswerWindows afterwards.
 */
#include "platform/vt/vt_back_end.h"

#include <algorithm>

#include "platform/screen/cp437.h"
#include "platform/screen/screen.h"

namespace dd {

namespace {

constexpr size_t kMostModeSettings = 8;

}  // namespace

// Returns true only when blinking glyphs change between shown and hidden, which means the picture
// must be drawn again. A page that starts to blink begins with a full visible half; one that stops
// is made visible at once.
bool AdvanceBlink(BlinkPhase& blink, bool pageBlinks, std::chrono::steady_clock::time_point now) {
  if (!pageBlinks) {
    const bool changed = !blink.visible;
    blink.blinking = false;
    blink.visible = true;
    return changed;
  }
  if (!blink.blinking) {
    blink.blinking = true;
    blink.visible = true;
    blink.next = now + kBlinkHalf;
    return false;
  }
  if (now < blink.next) return false;
  blink.visible = !blink.visible;
  // Counted from the old deadline, not from now, so late wakes do not add up. With a half of 100
  // ms, a flip due at 0 but made at 30 leaves the next one at 100; made at 250 it would be overdue
  // already, so it is put at 350.
  blink.next += kBlinkHalf;
  if (blink.next <= now) blink.next = now + kBlinkHalf;  // after a long stall
  return true;
}

int MsUntil(std::chrono::steady_clock::time_point now, std::chrono::steady_clock::time_point when) {
  if (when <= now) return 0;
  // Rounded up, so a wait does not end just before its deadline and leave the caller looping on
  // zero waits: 1500 us gives 2 ms. The one-hour cap keeps the result within an int.
  const auto us = std::chrono::duration_cast<std::chrono::microseconds>(when - now).count();
  return static_cast<int>(std::min<long long>((us + 999) / 1000, 1000 * 60 * 60));
}

// ---------------------------------------------------------------- keys and waits

bool VtBackEnd::KeyWaiting() {
  Pump(0);
  return KeyQueued(input_);
}

uint8_t VtBackEnd::ReadKeyByte() {
  Pump(0);
  // The pacing is broken only when the caller really has to wait; a key already queued is returned
  // without drawing anything.
  if (!KeyQueued(input_)) pacing_.Break();
  while (!KeyQueued(input_)) {
    Present();
    Pump(NextWakeMs(Clock::now(), nullptr));
  }
  return TakeKey(input_);
}

void VtBackEnd::IdleWait() {
  pacing_.Break();
  Pump(0);
  Present();
  if (!QueuedInputConcernsCaller(input_)) {
    // Noted after the first Pump and Present, so only input that comes during the wait below ends
    // it.
    const uint64_t arrived = input_.arrived;
    for (;;) {
      const bool woke = Pump(NextWakeMs(Clock::now(), nullptr));
      if (woke || input_.arrived != arrived) break;
      // Only a timer ran out (the blink phase or a lone Esc), or the input
      // was nothing anyone takes (a mouse report with the mouse off).
      if (UpdateBlink(Clock::now())) {
        Present();
        break;
      }
    }
  }
  NoteIdleWaitEnded(input_);
}

void VtBackEnd::NoteTerminalSize(TermSize size) {
  input_.pictureHidden = size.rows < kScreenRows || size.cols < kScreenCols;
}

// The time to the earliest deadline, or -1 when there is none; one already past gives 0. With a
// lone Esc due in 30 ms and the blink in 200, the result is 30. The blink is left out while the
// console is in use.
int VtBackEnd::NextWakeMs(Clock::time_point now, const Clock::time_point* deadline) const {
  int ms = -1;
  const auto consider = [&](Clock::time_point when) {
    const int m = MsUntil(now, when);
    ms = ms < 0 ? m : std::min(ms, m);
  };
  if (const auto escape = InputDeadline(input_)) consider(*escape);
  if (blink_.blinking && !console_) consider(blink_.next);
  if (deadline != nullptr) consider(*deadline);
  return ms;
}

Frame VtBackEnd::PictureFrame(uint8_t border, TermSize size) const {
  return Frame{.page = video.pages[0],
               .cursorShape = video.cursorShape,
               .cursorRow = video.cursorRow[0],
               .cursorCol = video.cursorCol[0],
               .border = border,
               .blinkVisible = BlinkVisible(),
               .size = size};
}

bool VtBackEnd::UpdateBlink(Clock::time_point now) { return AdvanceBlink(blink_, PageBlinks(video.pages[0]), now); }

// ---------------------------------------------------------------- frames paced by answers

void VtBackEnd::TakeBytes(std::string_view bytes, Clock::time_point now, bool timed) {
  // Device attributes answer the requests made after frames and go to the pacing; mode settings
  // and cursor reports are queued and handed out one a call, oldest first.
  for (const TermAnswer& a : FeedInput(input_, bytes, now)) {
    if (a.kind == TermAnswer::Kind::DeviceAttributes) {
      acks_.Answered(now, timed);
    } else if (a.kind == TermAnswer::Kind::ModeSetting) {
      // Only asked once or twice: a terminal that says more is not heard.
      if (modeSettings_.size() < kMostModeSettings) modeSettings_.push_back(a);
    } else {
      cursorReports_.push_back(a);
    }
  }
  UpdateAnswerWindows();
}

// Works out the decoder's limits afresh from both kinds of request, the later time winning. The
// cursor's times count only while a report is owed, so old ones need no clearing.
void VtBackEnd::UpdateAnswerWindows() {
  KeyDecoder& d = input_.decoder;
  d.answerHoldUntil = acks_.HoldInputUntil();
  if (d.cursorReportsOwed > 0) d.answerHoldUntil = std::max(d.answerHoldUntil, cursorHoldUntil_);
  d.lateAnswersUntil = acks_.LateAnswersUntil();
  d.piecesUntil = acks_.LateAnswersUntil(true);
  if (d.cursorReportsOwed > 0) {
    d.lateAnswersUntil = std::max(d.lateAnswersUntil, cursorLateUntil_);
    d.piecesUntil = std::max(d.piecesUntil, cursorLateUntil_);
  }
}

bool VtBackEnd::FrameMayGo(Clock::time_point now) {
  const bool may = acks_.MayGo(now);
  UpdateAnswerWindows();
  return may;
}

// The request is recorded as made before it is returned, so the caller must send whatever comes
// back; an empty view means nothing is to be asked.
std::string_view VtBackEnd::AskAfterFrame(Clock::time_point now, double bytesAhead) {
  const bool ask = acks_.ShouldAsk(now);
  if (ask) acks_.Asked(now, bytesAhead);
  UpdateAnswerWindows();
  return ask ? kDeviceAttributesRequest : std::string_view();
}

void VtBackEnd::RestartAnswers(Clock::time_point now) {
  acks_.Restart();
  UpdateAnswerWindows();
  if (AnswersMayCome(now)) AwaitAnswerRest(input_.decoder);
}

// The report is counted as owed and its times are set before the request leaves, so the decoder is
// ready however soon the answer comes. The caller must write the returned bytes.
std::string_view VtBackEnd::AskCursorPosition(Clock::time_point now) {
  ++input_.decoder.cursorReportsOwed;
  cursorHoldUntil_ = now + FrameAcks::kHoldForAnswer;
  cursorLateUntil_ = now + FrameAcks::kLateWindow;
  UpdateAnswerWindows();
  return "\x1b[6n";
}

std::optional<TermAnswer> VtBackEnd::TakeCursorReport() {
  if (cursorReports_.empty()) return std::nullopt;
  const TermAnswer a = cursorReports_.front();
  cursorReports_.pop_front();
  return a;
}

std::optional<TermAnswer> VtBackEnd::TakeModeSetting() {
  if (modeSettings_.empty()) return std::nullopt;
  const TermAnswer a = modeSettings_.front();
  modeSettings_.pop_front();
  return a;
}

// ---------------------------------------------------------------- mouse

void VtBackEnd::StartMouse() {
  WantMouse(input_, true);
  ResetVtMouse(mouse_);
}

// Sets the wish to the value it already has, so the mouse stays wanted or unwanted as before; the
// call is made for its effect on the queue.
void VtBackEnd::ForgetQueuedMouse() { WantMouse(input_, input_.mouseWanted); }

// Applies at most one report a call, so a press and release that arrived together are seen in
// separate readings. With no report the last reading is returned again.
MouseReading VtBackEnd::MouseRead() {
  if (input_.mouse.empty()) Pump(0);
  if (const auto report = TakeMouseReport(input_)) ApplyMouseReport(mouse_, *report, ReportArea());
  return mouse_.reading;
}

// A press whose release was lost must not be read again as a new click.
void VtBackEnd::MouseForgetPress() { ForgetMousePress(mouse_); }

void VtBackEnd::MouseSetPos(int16_t x, int16_t y) { SetMousePos(mouse_, x, y); }

void VtBackEnd::MouseSetLimits(int16_t minX, int16_t maxX, int16_t minY, int16_t maxY) {
  SetMouseLimits(mouse_, minX, maxX, minY, maxY);
}

// ---------------------------------------------------------------- console

void VtBackEnd::ConsoleClear() { WriteOut("\x1b[H\x1b[2J"); }

void VtBackEnd::ConsoleGotoXY(uint8_t col, uint8_t row) {
  // The sequence takes the row first, unlike the parameters: column 10, row 3 becomes ESC [ 3 ; 10
  // H.
  WriteOut("\x1b[" + std::to_string(std::clamp<int>(row, 1, kScreenRows)) + ";" +
           std::to_string(std::clamp<int>(col, 1, kScreenCols)) + "H");
}

// Every byte as its glyph: nothing the console shows (a directory's name,
// say) can act on the terminal.
void VtBackEnd::ConsoleWrite(const std::string& text) {
  std::string out;
  // A code page 437 glyph takes at most three bytes in UTF-8.
  out.reserve(text.size() * 3);
  for (char c : text) {
    const auto byte = static_cast<uint8_t>(c);
    if (consoleUtf8_) {
      out += Cp437Utf8(byte);
    } else {
      out += Cp437Ascii(byte);
    }
  }
  WriteOut(out);
}

void VtBackEnd::ConsoleWriteLn() { WriteOut("\r\n"); }

std::string VtBackEnd::ReadLineOfKeys(size_t maxChars) {
  std::string line;
  for (;;) {
    while (!KeyQueued(input_)) Pump(NextWakeMs(Clock::now(), nullptr));
    const uint8_t b = TakeKey(input_);
    if (b == 0) {  // an extended key: its scan code follows and means nothing here
      if (KeyQueued(input_)) TakeKey(input_);
      continue;
    }
    if (b == 13) {
      WriteOut("\r\n");  // as a terminal echoes the line's end
      break;
    }
    if (b == 8) {
      // With nothing typed there is nothing to rub out, so the text before the input stays.
      if (!line.empty()) {
        line.pop_back();
        WriteOut("\b \b");
      }
      continue;
    }
    // A refused byte is not echoed either, so screen and line stay in step and each backspace
    // removes one of both.
    if (!KeptInLine(b) || line.size() >= maxChars) continue;
    line += static_cast<char>(b);
    // Held in a variable because the string_view below points at it until WriteOut returns.
    const char ascii = Cp437Ascii(b);
    WriteOut(consoleUtf8_ ? Cp437Utf8(b) : std::string_view(&ascii, 1));
  }
  ForgetQueuedMouse();
  return line;
}

}  // namespace dd
