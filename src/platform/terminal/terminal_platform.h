// platform/terminal: the back end on a real terminal (terminfo, the terminal session, files,
// held standard error).

// The platform on a real terminal: page 0 drawn with escape sequences, keys
// and the mouse decoded from the terminal's input, sleeping in poll(2) so an
// idle prompt costs nothing, and the terminal given back on every way out.
#pragma once

#include <time.h>

#include <string>
#include <string_view>
#include <vector>

#include "platform/devices/speaker.h"
#include "platform/random.h"
#include "platform/terminal/file_watch.h"
#include "platform/vt/link_pace.h"
#include "platform/vt/presenter.h"
#include "platform/vt/vt_back_end.h"

namespace dd {

class TerminalPlatform final : public VtBackEnd {
 public:
  // Why the game cannot run on the terminal on standard output (no cursor
  // addressing, unknown type); empty when it can. Touches nothing.
  static std::string Refusal();

  // Takes over the terminal on standard input and output.
  TerminalPlatform(int argc, char** argv);
  ~TerminalPlatform() override;
  TerminalPlatform(const TerminalPlatform&) = delete;
  TerminalPlatform& operator=(const TerminalPlatform&) = delete;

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
  void SetMonochrome(bool on) override;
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
  std::string Environment(const std::string& name) override;
  std::optional<std::vector<uint8_t>> ReadFile(const std::string& name, size_t maxBytes) override;
  bool FileExists(const std::string& name) override;
  void WatchFiles(FileWatcher watcher) override { watcher_ = watcher; }
  bool UpdateFile(const std::string& name, size_t maxBytes, const FileUpdate& update, std::string& why) override;
  void ReportError(const std::string& message) override;
  [[noreturn]] void StopProgram(int code) override;
  void SetQuitHandler(QuitHandler handler) override;

 private:
  // Sleeps up to timeoutMs (-1: no limit) for input or a signal, then takes
  // in what came. Returns true when a signal arrived.
  bool Pump(int timeoutMs) override;
  // The same with a timeout to the nanosecond (nullptr: no limit).
  bool PumpFor(const timespec* timeout);
  void WriteOut(std::string_view bytes) override;
  TermSize ReportArea() const override { return size_; }
  // timed: a wait woke for the input, so it was read as it came.
  void ReadInput(bool timed = false);
  void TakeInputOfTheStop();
  // Hands bytes read to the decoder, and notes for a stop whether the
  // terminal still owes answers.
  void TakeInput(std::string_view bytes, bool timed = false);
  // At the start, before any key reaches the game: a terminal that draws
  // the ambiguous-width glyphs two cells wide gets the ASCII glyph set (when
  // width), and one whose description offers left and right margins and
  // that says it has them scrolls blocks of columns (when margins).
  void AskAtStart(bool width, bool margins);
  // Acts on noted signals; a request to end calls the quit handler.
  void HandleSignals();
  // Tells the game when another program changed a file it reads; true then.
  bool DeliverFileNews();
  // Frame output with back-pressure: a frame of an animation is built only
  // when the terminal has taken the last one and answered for an earlier
  // one (FrameAcks); until then the newest picture is owed.
  void PresentNewest();
  // Builds page 0's frame and starts sending it; ask: follow it with the
  // question whose answer paces the next frame. mayDrop: a frame that could
  // not reach a slow link's far side before the next step is due is not
  // sent (and false returned); the picture stays owed.
  bool SendFrame(bool ask, bool mayDrop = false);
  // Whether bytes sent now would be on the far side by stepDue_.
  bool ArrivesInTime(size_t bytes);
  // For a wait: the picture goes out whole, after whatever is on its way.
  void PresentAll();
  // For a frame of an animation: skipped while the terminal is busy.
  void PresentMaySkip();
  bool TerminalBusy();
  // Before the terminal changes hands (the console, the shell after the
  // end): the answers it owes are read, so none arrives as typed text.
  void CollectAnswers();
  bool SendUnsent();    // writes what the terminal takes now; true when all is out
  void FinishUnsent();  // waits until all is out
  bool OutputOwed() const { return !unsent_.empty() || frameOwed_; }

  std::vector<std::string> args_;
  DisplayCaps display_;
  ColourMode mode_ = ColourMode::Direct;  // what the terminal shows; the picture's is presenter_.mode
  bool mouseCapable_ = false;
  TermSize size_;

  Presenter presenter_;
  GlyphSet glyphs_;   // for a locale that is not UTF-8
  int frameFd_ = -1;  // the terminal again, opened non-blocking for frames
  int inFd_ = -1;     // and for input, so that no read can block
  bool ownInFd_ = false;
  // While an animation waits: when its next step is due, by which a frame
  // sent now should have arrived; time_point{} outside a wait.
  Clock::time_point stepDue_{};
  std::string unsent_;  // frame bytes the terminal has not taken yet
  LinkPace pace_;
  bool frameOwed_ = false;
  uint8_t border_ = 0;

  Speaker speaker_;
  Rng rng_;
  uint8_t shiftState_ = 0;
  int keptRows_ = -1;
  std::vector<std::string> errors_;
  QuitHandler quitHandler_ = nullptr;
  FileWatcher watcher_ = nullptr;
  FileWatch fileWatch_;
};

}  // namespace dd
