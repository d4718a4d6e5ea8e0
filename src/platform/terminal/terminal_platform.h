// platform/terminal: the back end on a real terminal (terminfo, the terminal session, files,
// held standard error).

// The platform on a real terminal: page 0 drawn with escape sequences, keys
// and the mouse decoded from the terminal's input, sleeping in poll(2) so an
// idle prompt costs nothing, and the terminal given back on every way out.
#pragma once

#include <time.h>

#include <chrono>
#include <deque>
#include <string>
#include <vector>

#include "platform/vt/key_decoder.h"
#include "platform/pacing.h"
#include "platform/platform.h"
#include "platform/vt/link_pace.h"
#include "platform/vt/mouse_driver.h"
#include "platform/vt/presenter.h"
#include "platform/random.h"
#include "platform/devices/speaker.h"

namespace dd {

class TerminalPlatform final : public Platform {
 public:
  // Why the game cannot run on the terminal on standard output (no cursor
  // addressing, unknown type); empty when it can. Touches nothing.
  static std::string Refusal();

  // Takes over the terminal on standard input and output.
  TerminalPlatform(int argc, char** argv);
  ~TerminalPlatform() override;
  TerminalPlatform(const TerminalPlatform&) = delete;
  TerminalPlatform& operator=(const TerminalPlatform&) = delete;

  bool KeyWaiting() override;
  uint8_t ReadKeyByte() override;
  void IdleWait() override;
  void Present() override;
  void DelayMs(uint16_t ms) override;
  ClockTime GetClockTime() override;
  CalendarDate GetCalendarDate() override;
  void ToneOn(uint16_t hz) override;
  void ToneOff() override;
  void SoundWanted(bool on) override;
  void SeedRandomFromClock() override;
  uint16_t RandomBelow(uint16_t n) override;
  DisplayCaps QueryDisplay() override;
  void SetBorder(uint8_t colour) override;
  bool MouseReset() override;
  void MouseShow() override;
  void MouseHide() override;
  MouseReading MouseRead() override;
  void MouseSetPos(int16_t x, int16_t y) override;
  void MouseSetLimits(int16_t minX, int16_t maxX, int16_t minY, int16_t maxY) override;
  void MouseForgetPress() override;
  void ConsoleBegin() override;
  void ConsoleSetColours(uint8_t foreground, uint8_t background) override;
  void ConsoleClear() override;
  void ConsoleGotoXY(uint8_t col, uint8_t row) override;
  void ConsoleWrite(const std::string& text) override;
  void ConsoleWriteLn() override;
  std::string ConsoleReadLine(size_t maxChars) override;
  void ConsoleEnd() override;
  void KeepScreenAtExit(uint8_t rows) override;
  std::string GetCurrentDir() override;
  uint8_t ReadShiftState() override;
  void WriteShiftState(uint8_t state) override;
  std::vector<std::string> Arguments() override;
  std::string Environment(const std::string& name) override;
  std::optional<std::vector<uint8_t>> ReadFile(const std::string& name, size_t maxBytes) override;
  bool UpdateFile(const std::string& name, size_t maxBytes, const FileUpdate& update, std::string& why) override;
  void ReportError(const std::string& message) override;
  [[noreturn]] void StopProgram(int code) override;
  void SetQuitHandler(QuitHandler handler) override;

 private:
  using Clock = std::chrono::steady_clock;

  // Sleeps up to timeoutMs (-1: no limit) for input or a signal, then takes
  // in what came. Returns true when input or a signal arrived.
  bool Pump(int timeoutMs);
  // The same with a timeout to the nanosecond (nullptr: no limit).
  bool Pump(const timespec* timeout);
  bool ReadInput();
  void TakeDecoded(DecodedInput& in);
  void CompleteEscape(Clock::time_point now);
  // Acts on noted signals; a request to end calls the quit handler.
  void HandleSignals();
  // Updates the blink phase; true when it changed.
  bool UpdateBlink(Clock::time_point now);
  // Milliseconds until the decoder or the blink needs attention, capped by
  // an optional deadline; -1 when nothing is due.
  int NextWakeMs(Clock::time_point now, const Clock::time_point* deadline) const;
  // Frame output with back-pressure: a frame is built only when the
  // terminal has taken the last one; until then the newest picture is owed.
  void PresentNewest();
  // For a wait: the picture goes out whole, after whatever is on its way.
  void PresentAll();
  // For a frame of an animation: skipped while the terminal is busy.
  void PresentMaySkip();
  bool TerminalBusy();
  bool SendUnsent();       // writes what the terminal takes now; true when all is out
  void FinishUnsent();     // waits until all is out
  bool OutputOwed() const { return !unsent_.empty() || frameOwed_; }

  std::vector<std::string> args_;
  DisplayCaps display_;
  ColourMode mode_ = ColourMode::Direct;
  bool mouseCapable_ = false;
  TermSize size_;

  Presenter presenter_;
  GlyphSet glyphs_;      // for a locale that is not UTF-8
  bool utf8_ = true;
  int frameFd_ = -1;     // the terminal again, opened non-blocking for frames
  std::string unsent_;   // frame bytes the terminal has not taken yet
  LinkPace pace_;
  bool frameOwed_ = false;
  uint8_t border_ = 0;
  bool blinking_ = false;
  bool blinkVisible_ = true;
  Clock::time_point nextBlink_{};
  bool console_ = false;

  KeyDecoder decoder_;
  std::deque<uint8_t> keys_;
  std::deque<TermMouseEvent> mouseEvents_;
  VtMouse mouse_;

  Pacing pacing_;
  Speaker speaker_;
  Rng rng_;
  uint8_t shiftState_ = 0;
  int keptRows_ = -1;
  std::vector<std::string> errors_;
  QuitHandler quitHandler_ = nullptr;
};

}  // namespace dd
