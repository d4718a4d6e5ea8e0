// The platform in a web page: page 0 drawn into xterm.js with the same
// escape sequences as on a terminal, keys and the mouse decoded from what
// xterm.js reports, and every wait handed back to the browser (Asyncify), so
// the game code runs unchanged and the page sleeps between events.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "platform/pacing.h"
#include "platform/platform.h"
#include "platform/random.h"
#include "platform/vt/key_decoder.h"
#include "platform/vt/mouse_driver.h"
#include "platform/vt/presenter.h"

namespace dd {

class WebPlatform final : public Platform {
 public:
  WebPlatform();
  WebPlatform(const WebPlatform&) = delete;
  WebPlatform& operator=(const WebPlatform&) = delete;

  bool KeyWaiting() override;
  uint8_t ReadKeyByte() override;
  void IdleWait() override;
  void Present() override;
  void DelayMs(uint16_t ms) override;
  ClockTime GetClockTime() override;
  CalendarDate GetCalendarDate() override;
  void ToneOn(uint16_t hz) override;
  void ToneOff() override;
  void SetGameUnderWay(bool on) override;
  void SeedRandomFromClock() override;
  uint16_t RandomBelow(uint16_t n) override;
  DisplayCaps QueryDisplay() override;
  void SetBorder(uint8_t colour) override;
  bool MouseReset() override;
  void MouseShow() override;
  void MouseHide() override;
  MouseReading MouseRead() override;
  void MouseForgetPress() override;
  void MouseSetPos(int16_t x, int16_t y) override;
  void MouseSetLimits(int16_t minX, int16_t maxX, int16_t minY, int16_t maxY) override;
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
  std::optional<std::vector<uint8_t>> ReadFile(const std::string& name, size_t maxBytes) override;
  bool UpdateFile(const std::string& name, size_t maxBytes, const FileUpdate& update, std::string& why) override;
  void WatchFiles(FileWatcher watcher) override { watcher_ = watcher; }
  void ReportError(const std::string& message) override;
  [[noreturn]] void StopProgram(int code) override;
  void SetQuitHandler(QuitHandler handler) override;

 private:
  // Gives the browser control for up to timeoutMs (-1: until input comes),
  // then takes in what arrived. True when input arrived.
  bool Pump(int timeoutMs);
  bool TakeInput();
  void CompleteEscape(double now);
  bool UpdateBlink(double now);
  // Milliseconds until the decoder, the blink or the deadline (when above 0)
  // needs attention; -1 when nothing is due.
  int NextWakeMs(double now, double deadline) const;
  void Write(const std::string& bytes);

  ColourMode mode_ = ColourMode::Direct;
  Presenter presenter_;
  bool blinking_ = false;
  bool blinkVisible_ = true;
  double nextBlink_ = 0;
  bool console_ = false;
  bool mouseReporting_ = false;

  KeyDecoder decoder_;
  double lastByte_ = 0;
  double lastYield_ = 0;
  Pacing pacing_;
  double deadline_ = 0;  // where the last DelayMs was due to end
  std::deque<uint8_t> keys_;
  std::deque<TermMouseEvent> mouseEvents_;
  VtMouse mouse_;

  Rng rng_;
  uint8_t shiftState_ = 0;
  int keptRows_ = -1;
  std::vector<std::string> errors_;
  FileWatcher watcher_ = nullptr;
};

}  // namespace dd
