// The scripted platform with a presenter watching: every time the game
// brings the display up to date (a key wait, a present, a wait above 0),
// page 0 goes through PresentFrame as on a terminal that keeps up, and the
// bytes go to onFrame with the wait that presented them (0: anything else).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/screen/screen.h"
#include "platform/scripted/scripted_platform.h"
#include "platform/vt/presenter.h"

namespace dd::test {

// Wraps a ScriptedPlatform it does not own, so inner must outlive it. Calls pass on to inner; the
// ones that bring the display up to date first build a frame from the game's video state, so a
// frame shows the picture before the key, wait or present takes effect.
class PresentingPlatform final : public Platform {
 public:
  // Inside the initialisers presenter means the argument: the member is a copy, and terminalMode_
  // keeps the mode it came with, whatever later happens to the member's mode.
  PresentingPlatform(ScriptedPlatform& inner, const Presenter& presenter)
      : presenter(presenter), terminalMode_(presenter.mode), s_(inner) {}

  Presenter presenter;
  TermSize size;       // of the terminal the frames are presented on
  uint8_t border = 0;  // as the game last set it
  // May stay empty. Both references are to locals of Present, so copy whatever must outlast the
  // call.
  std::function<void(const std::string& bytes, const Frame& frame, uint16_t waitMs)> onFrame;

  // The frame the game means now.
  Frame Meant() const {
    // Blinking text is held in its visible phase, so frames do not depend on when they are taken.
    return Frame{.page = video.pages[0],
                 .cursorShape = video.cursorShape,
                 .cursorRow = video.cursorRow[0],
                 .cursorCol = video.cursorCol[0],
                 .border = border,
                 .blinkVisible = true,
                 .size = size};
  }

  // The overrides below call this overload with an explicit wait; Present() without arguments is
  // the platform's own call.
  void Present(uint16_t waitMs) {
    const Frame f = Meant();
    const std::string bytes = PresentFrame(presenter, f);
    if (onFrame) onFrame(bytes, f, waitMs);
  }

  // A mere look for a key makes no frame, so a polling loop does not flood onFrame.
  bool KeyWaiting() override { return s_.KeyWaiting(); }
  uint8_t ReadKeyByte() override {
    // Before the read, so the frame is delivered even if the script has run out and the read
    // throws.
    Present(0);
    return s_.ReadKeyByte();
  }
  void IdleWait() override {
    Present(0);
    s_.IdleWait();
  }
  void Present() override {
    Present(0);
    s_.Present();
  }
  void DelayMs(uint16_t ms) override {
    // DelayMs(50) reports one frame with waitMs 50, the picture that stands during that wait;
    // DelayMs(0) reports none but still reaches the script.
    if (ms > 0) Present(ms);
    s_.DelayMs(ms);
  }
  ClockTime GetClockTime() override { return s_.GetClockTime(); }
  CalendarDate GetCalendarDate() override { return s_.GetCalendarDate(); }
  void ToneOn(uint16_t hz) override { s_.ToneOn(hz); }
  void ToneOff() override { s_.ToneOff(); }
  void SeedRandomFromClock() override { s_.SeedRandomFromClock(); }
  uint16_t RandomBelow(uint16_t n) override { return s_.RandomBelow(n); }
  DisplayCaps QueryDisplay() override { return s_.QueryDisplay(); }
  void SetBorder(uint8_t colour) override {
    // Kept here for Meant(); the new colour shows up in the next frame, as setting it makes none.
    border = colour;
    s_.SetBorder(colour);
  }
  // As the terminal's back end does.
  void SetMonochrome(bool on) override {
    // Handing over the mode from construction gives repeated switches the same starting point.
    SetPresenterMonochrome(presenter, terminalMode_, on);
    s_.SetMonochrome(on);
  }
  bool MouseReset() override { return s_.MouseReset(); }
  void MouseShow() override { s_.MouseShow(); }
  void MouseHide() override { s_.MouseHide(); }
  MouseReading MouseRead() override { return s_.MouseRead(); }
  void MouseSetPos(int16_t x, int16_t y) override { s_.MouseSetPos(x, y); }
  void MouseSetLimits(int16_t a, int16_t b, int16_t c, int16_t d) override { s_.MouseSetLimits(a, b, c, d); }
  void ConsoleBegin() override { s_.ConsoleBegin(); }
  void ConsoleSetColours(uint8_t f, uint8_t b) override { s_.ConsoleSetColours(f, b); }
  void ConsoleClear() override { s_.ConsoleClear(); }
  void ConsoleGotoXY(uint8_t c, uint8_t r) override { s_.ConsoleGotoXY(c, r); }
  void ConsoleWrite(const std::string& t) override { s_.ConsoleWrite(t); }
  void ConsoleWriteLn() override { s_.ConsoleWriteLn(); }
  std::string ConsoleReadLine(size_t n) override { return s_.ConsoleReadLine(n); }
  void ConsoleEnd() override { s_.ConsoleEnd(); }
  void KeepScreenAtExit(uint8_t rows) override { s_.KeepScreenAtExit(rows); }
  std::string GetCurrentDir() override { return s_.GetCurrentDir(); }
  uint8_t ReadShiftState() override { return s_.ReadShiftState(); }
  void WriteShiftState(uint8_t v) override { s_.WriteShiftState(v); }
  std::vector<std::string> Arguments() override { return s_.Arguments(); }
  std::optional<std::vector<uint8_t>> ReadFile(const std::string& n, size_t m) override { return s_.ReadFile(n, m); }
  bool UpdateFile(const std::string& n, size_t m, const FileUpdate& u, std::string& w) override {
    return s_.UpdateFile(n, m, u, w);
  }
  void ReportError(const std::string& m) override { s_.ReportError(m); }
  // Makes no last frame: changes since the last one go unreported. The inner call must not return
  // either, since returning from a noreturn function is undefined.
  [[noreturn]] void StopProgram(int code) override { s_.StopProgram(code); }
  void SetQuitHandler(QuitHandler h) override { s_.SetQuitHandler(h); }

 private:
  ColourMode terminalMode_;
  ScriptedPlatform& s_;
};

}  // namespace dd::test
