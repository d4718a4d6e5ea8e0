// The platform in a web page: page 0 drawn into xterm.js with the same
// escape sequences as on a terminal, keys and the mouse decoded from what
// xterm.js reports, and every wait handed back to the browser (Asyncify), so
// the game code runs unchanged and the page sleeps between events.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/random.h"
#include "platform/vt/presenter.h"
#include "platform/vt/vt_back_end.h"

namespace dd {

class WebPlatform final : public VtBackEnd {
 public:
  WebPlatform();
  WebPlatform(const WebPlatform&) = delete;
  WebPlatform& operator=(const WebPlatform&) = delete;

  void Present() override;
  void DelayMs(uint16_t ms) override;
  ClockTime GetClockTime() override;
  CalendarDate GetCalendarDate() override;
  void ToneOn(uint16_t hz) override;
  void ToneOff() override;
  void SetGameUnderWay(bool on) override;
  void OfferKeys(const KeyOffer& offer) override;
  void Narrate(const std::string& text) override;
  void SeedRandomFromClock() override;
  uint16_t RandomBelow(uint16_t n) override;
  DisplayCaps QueryDisplay() override;
  void SetBorder(uint8_t colour) override;
  bool MouseReset() override;
  void MouseShow() override;
  void MouseHide() override;
  void ConsoleBegin() override;
  void ConsoleSetColours(uint8_t foreground, uint8_t background) override;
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
  // then takes in what arrived. The page wakes the game only for input.
  bool Pump(int timeoutMs) override;
  // Hands the browser control now, for up to timeoutMs; true when it brought
  // news of the files, which the game has been told.
  bool Yield(int timeoutMs);
  void WriteOut(std::string_view bytes) override;
  // The terminal on the page is exactly the picture's size.
  TermSize ReportArea() const override { return TermSize{}; }
  bool TakeInput();                            // true when the page had bytes
  bool Silent(Clock::time_point now) const;    // no tone now, none for a while
  double MsSinceStamp(Clock::time_point now);  // and makes now part of the schedule

  ColourMode mode_ = ColourMode::Direct;
  Presenter presenter_;
  // What the last picture was made from: the same again sends nothing, and
  // most waits end in a picture nothing has changed since.
  struct Presented {
    std::array<uint8_t, kPageBytes> page{};
    uint16_t cursorShape = 0;
    int cursorRow = 0;
    int cursorCol = 0;
    bool blinkVisible = false;
    bool operator==(const Presented&) const = default;
  };
  std::optional<Presented> presented_;
  bool unshown_ = false;  // a picture was written since the browser last had control
  bool mouseReporting_ = false;
  Clock::time_point lastYield_{};
  bool toneOn_ = false;
  // None yet. The page's clock counts from the page's start, so a time of
  // zero would read as a tone played then: the first second would keep every
  // wake, and the ambient pace would come a second late.
  std::optional<Clock::time_point> lastTone_;
  Clock::time_point lastDelayEnd_{};
  Clock::time_point animatedSince_{};  // start of the present run of silent steps
  Clock::time_point inputAt_{};        // when the page last had bytes for the game

  Rng rng_;
  uint8_t shiftState_ = 0;
  int keptRows_ = -1;
  std::vector<std::string> errors_;
  FileWatcher watcher_ = nullptr;
  KeyOffer offered_;
};

}  // namespace dd
