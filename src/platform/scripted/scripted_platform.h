// platform/scripted: the back end for tests and benchmarks.

// A platform for tests and benchmarks: virtual time that DelayMs advances at
// once, keys and clicks from a script, a log of tones, fixed date and
// directory, a seeded generator, a recorded console and in-memory files.
// The whole game runs on it headless in milliseconds.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"
#include "platform/random.h"

namespace dd {

// Thrown by StopProgram: unwinds the game back to the test that started it.
struct ProgramStopped {
  int code;
};

// Thrown when the game waits for input the script does not hold; a test
// that runs out of script ends here instead of hanging.
struct ScriptExhausted {
  std::string where;
};

// Thrown when the game keeps looking for input without ever taking any and
// without virtual time moving on: on a real terminal that loop would spin
// at full CPU (or wait for ever), so a test fails at once instead of hanging.
struct SpinDetected {
  std::string where;
  uint64_t polls;
};

// Thrown when virtual time passes timeLimit: a loop that keeps pausing but
// never ends, or a wait far longer than anything the script holds.
struct TimeRanOut {
  uint64_t at;
};

struct ToneEvent {
  uint64_t atMs;
  uint16_t hz;  // 0: the tone stopped
  bool operator==(const ToneEvent&) const = default;
};

class ScriptedPlatform final : public Platform {
 public:
  ScriptedPlatform();

  // --- The script. Events are taken in order; each is due at the virtual
  // time given by the last At() (0 until then).
  ScriptedPlatform& At(uint64_t ms);
  ScriptedPlatform& Type(std::string_view characters);  // code page 437 bytes
  ScriptedPlatform& Press(uint8_t keyCode);             // >= 128: extended key
  ScriptedPlatform& RawByte(uint8_t byte);
  ScriptedPlatform& MouseDown(int row, int col, int16_t buttons = 1);
  ScriptedPlatform& MouseUp(int row, int col);
  ScriptedPlatform& Click(int row, int col, int16_t buttons = 1);  // down and up
  // A press at a driver pixel rather than a cell's top-left corner.
  ScriptedPlatform& MouseDownAtPixel(int16_t x, int16_t y, int16_t buttons = 1);
  ScriptedPlatform& Signal(int signal);
  // From then on the terminal takes no output (a stalled connection). The
  // next wait that must show the picture blocks, as on a real terminal,
  // until a scripted signal; a second later the terminal counts as lost and
  // the program leaves through its quit handler. Input scripted in between
  // is never read.
  ScriptedPlatform& StallOutput();
  ScriptedPlatform& ForceRandom(std::initializer_list<uint16_t> values);
  ScriptedPlatform& ConsoleInput(std::string line);
  bool ScriptDone() const { return events_.empty(); }
  size_t PendingEvents() const { return events_.size(); }
  // Called whenever the game looks for a key: a test can watch the game at
  // every prompt and after every roll, and end the run by throwing.
  std::function<void()> onPoll;
  // Called when the game waits and the script holds nothing more: a test
  // may add input here; if it does not, ScriptExhausted is thrown.
  std::function<void()> onEmpty;

  // --- What the game did.
  uint64_t now = 0;
  std::vector<ToneEvent> tones;
  std::string console;  // everything written to the line console, '\n' ends lines
  std::vector<std::string> errors;
  int border = -1;
  bool monochrome = false;  // what SetMonochrome last said
  int keptRows = -1;
  int consoleBegins = 0;
  int consoleEnds = 0;
  int mouseVisible = 0;  // shows minus hides
  struct PixelLimits {
    int16_t minX, maxX, minY, maxY;
  } mouseLimits{0, 632, 0, 192};  // where the pointer is confined
  uint64_t randomDraws = 0;
  int presents = 0;
  bool gameUnderWay = false;
  // Every change of the keys the prompt on view answers to, in order.
  std::vector<KeyOffer> offers;
  // Whose turn the game said it was, each time it said so, and the players then.
  std::vector<std::string> turns;
  std::vector<std::string> turnPlayers;
  // The people whose turns the computer plays, as a shared game may ask.
  std::set<std::string> playedByComputer;
  // The signal that ended a wait on a stalled terminal, 0 when none did.
  int stallEndedBy = 0;
  // Everything the game said in words, in order; onNarrate is called with
  // each as it is said, while the board shows what it tells of.
  struct Spoken {
    uint64_t atMs;
    std::string text;
  };
  std::vector<Spoken> narration;
  std::function<void(const std::string& text)> onNarrate;

  // --- The machine.
  DisplayCaps caps;
  bool mouseInstalled = true;
  CalendarDate date{2024, 7, 3, 3};
  ClockTime startTime{12, 0, 0, 0};
  std::string directory = "C:\\GAMES\\DICEDARE";
  std::vector<std::string> args;
  std::map<std::string, std::string> environment;
  uint32_t seed = 1;
  std::map<std::string, std::vector<uint8_t>> files;
  // Exist but cannot be opened: locked, or (as the real file code sees them)
  // a link or something other than a regular file.
  std::set<std::string> lockedFiles;
  bool failWrites = false;
  // Called before every update of a file: stands for another game that
  // saves the same file just before this one does.
  std::function<void(const std::string& name)> beforeFileUpdate;
  int fileUpdates = 0;  // the updates that went through
  // News of the files from outside, as a wait would hand it to the game
  // (call it from onPoll); nothing when the game watches no files.
  void DeliverFileNews(FileNews news) {
    if (fileWatcher_ != nullptr) fileWatcher_(news);
  }
  uint8_t shiftState = 0x20;
  // Looks for input (KeyWaiting, IdleWait, MouseRead) in a row that took
  // nothing and left the clock where it was before SpinDetected is thrown.
  uint64_t spinLimit = 10000;
  uint64_t timeLimit = UINT64_MAX;  // virtual ms
  // Longest such run seen so far, for tests that want to report it.
  uint64_t longestIdleRun = 0;
  // The cost of the waits, for a busy-loop check: idle waits that came back
  // at once with the clock where it was and nothing taken or arrived since
  // the last one (on a terminal: a wake-up for nothing, CPU spent at an
  // idle prompt), and the virtual time the game spent waiting for input.
  uint64_t awakeWaits = 0;
  uint64_t waitedMs = 0;

  // Platform
  bool KeyWaiting() override;
  uint8_t ReadKeyByte() override;
  void IdleWait() override;
  void Present() override;
  void DelayMs(uint16_t ms) override;
  ClockTime GetClockTime() override;
  CalendarDate GetCalendarDate() override;
  void ToneOn(uint16_t hz) override;
  void ToneOff() override;
  void SetGameUnderWay(bool on) override { gameUnderWay = on; }
  void OfferKeys(const KeyOffer& offer) override { offers.push_back(offer); }
  void SetTurn(const std::vector<std::string>& players, const std::string& onTurn) override {
    turnPlayers = players;
    turns.push_back(onTurn);
  }
  bool PlayedByComputer(const std::string& player) override { return playedByComputer.count(player) != 0; }
  void Narrate(const std::string& text) override;
  void SeedRandomFromClock() override;
  uint16_t RandomBelow(uint16_t n) override;
  DisplayCaps QueryDisplay() override;
  void SetBorder(uint8_t colour) override;
  void SetMonochrome(bool on) override { monochrome = on; }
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
  bool FileExists(const std::string& name) override { return files.count(name) != 0; }
  bool UpdateFile(const std::string& name, size_t maxBytes, const FileUpdate& update, std::string& why) override;
  void WatchFiles(FileWatcher watcher) override { fileWatcher_ = watcher; }
  void ReportError(const std::string& message) override;
  [[noreturn]] void StopProgram(int code) override;
  void SetQuitHandler(QuitHandler handler) override;

 private:
  enum class Kind { Byte, MouseDown, MouseUp, Signal, Stall };
  struct Event {
    uint64_t at;
    Kind kind;
    uint8_t byte;
    int16_t x, y, buttons;
    int signal;
  };

  bool Due() const { return !events_.empty() && events_.front().at <= now; }
  void DeliverSignals();
  // Output, or a wait for input, which shows the picture first. On a
  // stalled terminal it blocks until a signal ends the program; on a lost
  // one output goes nowhere and a wait for input asks the program to end.
  void ShowPicture(bool forInput);
  void DropUnreadMouse();
  void ClampMouse();
  // Spin detection: every look for input counts, anything taken or any
  // move of the clock starts the count again.
  void NotePoll(const char* where);
  void NoteProgress() {
    idlePolls_ = 0;
    tookSinceIdle_ = true;
  }
  void CheckTime() const {
    if (now > timeLimit) throw TimeRanOut{now};
  }

  std::deque<Event> events_;
  uint64_t scriptTime_ = 0;
  std::deque<uint16_t> forced_;
  std::deque<std::string> consoleInput_;
  Rng rng_;
  bool mouseActive_ = false;
  MouseReading mouse_;
  QuitHandler quitHandler_ = nullptr;
  FileWatcher fileWatcher_ = nullptr;
  bool stalled_ = false;
  bool lost_ = false;
  uint64_t idlePolls_ = 0;
  uint64_t pollClock_ = 0;  // the clock at the last counted look
  bool tookSinceIdle_ = true;
  uint64_t idleClock_ = 0;  // the clock when the last idle wait returned
};

}  // namespace dd
