// A platform that hands every call to another one, for a bench to watch a
// few of them on the real back end (which is final) by overriding those.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace bench {

// Passes each call, with its arguments unchanged, to the platform given at construction and hands
// back that platform's result. A derived class overrides just the calls it wants to time, count or
// replace, and calls the version here to go on to the back end. Calls the inner platform makes on
// itself do not come back through this object, so an override sees only what is called through the
// wrapper.
class ForwardingPlatform : public dd::Platform {
 public:
  // Keeps a reference and takes no ownership, so the inner platform must outlive this object.
  explicit ForwardingPlatform(dd::Platform& inner) : inner_(inner) {}

  // Goes with ReadKeyByte: an override that supplies keys of its own must replace both, or the two
  // would speak of different key queues.
  bool KeyWaiting() override { return inner_.KeyWaiting(); }
  uint8_t ReadKeyByte() override { return inner_.ReadKeyByte(); }
  void IdleWait() override { inner_.IdleWait(); }
  void Present() override { inner_.Present(); }
  void DelayMs(uint16_t ms) override { inner_.DelayMs(ms); }
  dd::ClockTime GetClockTime() override { return inner_.GetClockTime(); }
  dd::CalendarDate GetCalendarDate() override { return inner_.GetCalendarDate(); }
  void ToneOn(uint16_t hz) override { inner_.ToneOn(hz); }
  void ToneOff() override { inner_.ToneOff(); }
  void SoundWanted(bool on) override { inner_.SoundWanted(on); }
  void Narrate(const std::string& text) override { inner_.Narrate(text); }
  void SetGameUnderWay(bool on) override { inner_.SetGameUnderWay(on); }
  void SetTurn(const std::vector<std::string>& players, const std::string& onTurn) override {
    inner_.SetTurn(players, onTurn);
  }
  void OfferKeys(const dd::KeyOffer& offer) override { inner_.OfferKeys(offer); }
  // Seeds the platform that RandomBelow below draws from; overriding one of the two alone would
  // part the seed from the draws.
  void SeedRandomFromClock() override { inner_.SeedRandomFromClock(); }
  uint16_t RandomBelow(uint16_t n) override { return inner_.RandomBelow(n); }
  dd::DisplayCaps QueryDisplay() override { return inner_.QueryDisplay(); }
  void SetBorder(uint8_t colour) override { inner_.SetBorder(colour); }
  void SetMonochrome(bool on) override { inner_.SetMonochrome(on); }
  bool MouseReset() override { return inner_.MouseReset(); }
  void MouseShow() override { inner_.MouseShow(); }
  void MouseHide() override { inner_.MouseHide(); }
  dd::MouseReading MouseRead() override { return inner_.MouseRead(); }
  void MouseSetPos(int16_t x, int16_t y) override { inner_.MouseSetPos(x, y); }
  // The order is both x limits, then both y limits, not corner by corner; all four share one type,
  // so a swap would still compile.
  void MouseSetLimits(int16_t minX, int16_t maxX, int16_t minY, int16_t maxY) override {
    inner_.MouseSetLimits(minX, maxX, minY, maxY);
  }
  void MouseForgetPress() override { inner_.MouseForgetPress(); }
  void ConsoleBegin() override { inner_.ConsoleBegin(); }
  void ConsoleSetColours(uint8_t foreground, uint8_t background) override {
    inner_.ConsoleSetColours(foreground, background);
  }
  void ConsoleClear() override { inner_.ConsoleClear(); }
  void ConsoleGotoXY(uint8_t col, uint8_t row) override { inner_.ConsoleGotoXY(col, row); }
  void ConsoleWrite(const std::string& text) override { inner_.ConsoleWrite(text); }
  void ConsoleWriteLn() override { inner_.ConsoleWriteLn(); }
  std::string ConsoleReadLine(size_t maxChars) override { return inner_.ConsoleReadLine(maxChars); }
  void ConsoleEnd() override { inner_.ConsoleEnd(); }
  void KeepScreenAtExit(uint8_t rows) override { inner_.KeepScreenAtExit(rows); }
  std::string GetCurrentDir() override { return inner_.GetCurrentDir(); }
  uint8_t ReadShiftState() override { return inner_.ReadShiftState(); }
  void WriteShiftState(uint8_t state) override { inner_.WriteShiftState(state); }
  std::vector<std::string> Arguments() override { return inner_.Arguments(); }
  std::string Environment(const std::string& name) override { return inner_.Environment(name); }
  // An empty optional and an empty vector stay distinct on the way back.
  std::optional<std::vector<uint8_t>> ReadFile(const std::string& name, size_t maxBytes) override {
    return inner_.ReadFile(name, maxBytes);
  }
  bool FileExists(const std::string& name) override { return inner_.FileExists(name); }
  // The inner platform gets the caller's own `why`, so whatever it writes there reaches the caller
  // directly.
  bool UpdateFile(const std::string& name, size_t maxBytes, const FileUpdate& update, std::string& why) override {
    return inner_.UpdateFile(name, maxBytes, update, why);
  }
  void WatchFiles(FileWatcher watcher) override { inner_.WatchFiles(watcher); }
  void ReportError(const std::string& message) override { inner_.ReportError(message); }
  // An override that records the exit code must do so before forwarding, as nothing after that
  // call runs.
  [[noreturn]] void StopProgram(int code) override {
    inner_.StopProgram(code);
    std::abort();  // the inner one never returns either
  }
  void SetQuitHandler(QuitHandler handler) override { inner_.SetQuitHandler(handler); }

 private:
  // Private, so derived classes reach the back end through this class's methods, such as
  // ForwardingPlatform::Present().
  dd::Platform& inner_;
};

}  // namespace bench
