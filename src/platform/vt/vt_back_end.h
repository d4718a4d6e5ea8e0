// What the terminal back end and the page's back end share. Both read a
// terminal's bytes (the real terminal's, xterm.js's) and show page 0 through
// the presenter, so the keys and mouse reports, the waits for them, the
// blink phase and the console's texts are done here, once. A back end adds
// how it sleeps and reads, and where its bytes go.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

#include "platform/pacing.h"
#include "platform/platform.h"
#include "platform/vt/frame_acks.h"
#include "platform/vt/mouse_driver.h"
#include "platform/vt/presenter.h"
#include "platform/vt/vt_input.h"

namespace dd {

// Half a blink cycle: about twice a second, as on the PC.
constexpr auto kBlinkHalf = std::chrono::milliseconds(250);

struct BlinkPhase {
  bool blinking = false;
  bool visible = true;  // false: blinking glyphs are drawn in their background
  std::chrono::steady_clock::time_point next{};
};

// Follows a page that blinks (or not) at `now`; true when what the page
// shows changed. A page that starts to blink shows its glyphs first.
bool AdvanceBlink(BlinkPhase& blink, bool pageBlinks, std::chrono::steady_clock::time_point now);

class VtBackEnd : public Platform {
 public:
  bool KeyWaiting() override;
  uint8_t ReadKeyByte() override;
  // Returns when input arrived, when the caller took some of what is
  // queued and more is left, or when the picture changed (blink, a signal).
  // Input the caller has passed over without taking does not wake it again.
  void IdleWait() override;
  MouseReading MouseRead() override;
  void MouseForgetPress() override;
  void MouseSetPos(int16_t x, int16_t y) override;
  void MouseSetLimits(int16_t minX, int16_t maxX, int16_t minY, int16_t maxY) override;
  void ConsoleClear() override;
  void ConsoleGotoXY(uint8_t col, uint8_t row) override;
  void ConsoleWrite(const std::string& text) override;
  void ConsoleWriteLn() override;

 protected:
  using Clock = std::chrono::steady_clock;

  // Sleeps up to timeoutMs (-1: no limit; 0: only looks) for input, hands
  // what comes to TakeBytes and ends an Esc that has stood alone long
  // enough (CompleteEscape). True when woken by something other than input
  // that the caller should see (a signal, a resize).
  virtual bool Pump(int timeoutMs) = 0;
  // Console bytes to the terminal, as they are.
  virtual void WriteOut(std::string_view bytes) = 0;
  // The terminal's size, to place mouse reports on the picture.
  virtual TermSize ReportArea() const = 0;

  // timed: read as they came (a wait woke for them), not found waiting.
  void TakeBytes(std::string_view bytes, Clock::time_point now, bool timed = true);
  // The program was stopped until now: a sequence left open waits for its
  // rest as from now.
  void ResumeInput(Clock::time_point now) {
    if (DecoderPending(input_.decoder)) input_.decoder.lastByte = now;
  }
  void CompleteEscape(Clock::time_point now) { ExpireInput(input_, now); }
  // Keys and reports a back end decoded itself, for the game.
  void TakeDecoded(const DecodedInput& in) { QueueDecoded(input_, in); }
  bool MouseWanted() const { return input_.mouseWanted; }
  // The game reset the mouse: reports count from now on, the driver starts
  // afresh. Until then they are read and dropped.
  void StartMouse();
  // True when the picture's blink phase changed at now.
  bool UpdateBlink(Clock::time_point now);
  bool BlinkVisible() const { return blink_.visible; }
  // Page 0 as it is to be shown now, on a terminal of this size.
  Frame PictureFrame(uint8_t border, TermSize size) const;
  bool KeyInQueue() const { return KeyQueued(input_); }
  // The terminal's size now: while the picture does not fit, keys are held
  // back from the game.
  void NoteTerminalSize(TermSize size);
  // Milliseconds until a lone Esc, the blink or the deadline (if any) is
  // due; -1 when nothing is.
  int NextWakeMs(Clock::time_point now, const Clock::time_point* deadline) const;
  // A line read from keys, for a terminal without a line discipline of its
  // own: echo and Backspace here; extended keys and controls mean nothing.
  std::string ReadLineOfKeys(size_t maxChars);
  // Drops the mouse reports queued while the console had the terminal.
  void ForgetQueuedMouse();

  // Frames of an animation paced by the terminal's answers (FrameAcks).
  // Whether one may go out now:
  bool FrameMayGo(Clock::time_point now);
  // The question to send after a frame that went out now, behind
  // bytesAhead bytes the terminal has not shown yet, noted as asked;
  // empty when none is to be asked.
  std::string_view AskAfterFrame(Clock::time_point now, double bytesAhead);
  // When a frame held back may go without an answer; max() when never.
  Clock::time_point FrameGateChange(Clock::time_point now) const { return acks_.NextChange(now); }
  // Answers have come back, so they pace the frames.
  bool FramesPacedByAnswers() const { return acks_.Engaged(); }
  // Answers the terminal owes and is known to give (it has answered lately).
  bool AnswersDue(Clock::time_point now) const { return acks_.Engaged() && acks_.Waiting(now) > 0; }
  // A terminal known to answer may still send answers (however late).
  bool AnswersMayCome(Clock::time_point now) const { return acks_.LateAnswersUntil(true) > now; }
  // What the answers taught of the link (FrameAcks::Latency, Rate).
  double AnswerLatency() const { return acks_.Latency(); }
  double AnswerRate() const { return acks_.Rate(); }
  // The terminal was stopped, resumed or lent to the console: answers
  // owed from before are no longer waited for (they are still known for
  // answers if they come, also without their start, which a flush of the
  // input may have taken).
  void RestartAnswers(Clock::time_point now);
  // "Where is the cursor?", for whoever wants to know: the question to
  // send, noted as owed. Its answer is kept for TakeCursorReport, never
  // read as a key, however late it comes.
  std::string_view AskCursorPosition(Clock::time_point now);
  std::optional<TermAnswer> TakeCursorReport();
  // Reports of private modes (the answers to CSI ? mode $ p), oldest first.
  std::optional<TermAnswer> TakeModeSetting();

  bool console_ = false;     // the line console has the terminal
  bool consoleUtf8_ = true;  // else console text goes out as ASCII stand-ins
  Pacing pacing_;

 private:
  void UpdateAnswerWindows();

  VtInput input_;
  FrameAcks acks_;
  std::deque<TermAnswer> cursorReports_;
  std::deque<TermAnswer> modeSettings_;
  Clock::time_point cursorHoldUntil_{};
  Clock::time_point cursorLateUntil_{};
  VtMouse mouse_;
  BlinkPhase blink_;
};

// Milliseconds from now to when, rounded up so that a wake-up never comes a
// little early and spins; 0 when it is due.
int MsUntil(std::chrono::steady_clock::time_point now, std::chrono::steady_clock::time_point when);

}  // namespace dd
