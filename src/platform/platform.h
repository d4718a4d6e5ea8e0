// src/platform, the bottom layer: this seam, its back ends (terminal/, scripted/), the text
// screen (screen/), the devices (devices/) and the terminal's bytes (vt/). Nothing above includes
// ncurses, SDL or POSIX headers.

// The one seam between the game and the machine it runs on. Everything that
// touches the terminal, the clock, the speaker, files or the process goes
// through a Platform; the game only sees the free functions below.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace dd {

struct ClockTime {
  uint16_t hour = 0, minute = 0, second = 0, hundredths = 0;
};

struct CalendarDate {
  uint16_t year = 0, month = 0, day = 0, weekday = 0;
};

// What the display offers; DetectScreen turns it into displayCode/maxPage.
struct DisplayCaps {
  int colours = 256;     // colours the terminal can show
  bool noColor = false;  // NO_COLOR is set and not empty
};

// A key the prompt on view answers to, as a button on a touch screen shows
// it: the legend (code page 437, as the command bar writes it) and the key
// that pressing it gives the game (a character, or 128 + scan code).
struct OfferedKey {
  std::string label;
  uint8_t key = 0;
  bool operator==(const OfferedKey&) const = default;
};

// Everything the prompt on view answers to. typing: it also takes typed text
// (a name), which a touch screen gets from its own keyboard; text is what
// has been typed so far and takes the characters the typing keeps (both
// code page 437): a screen's own text field refuses any other as it is
// typed, so that it never shows what the game does not hold.
struct KeyOffer {
  std::vector<OfferedKey> keys;
  bool typing = false;
  std::string text;
  std::string takes;
  bool operator==(const KeyOffer&) const = default;
};

// One reading of the pointing device in the driver's pixel space
// (8 x 8 pixels per text cell, origin 0).
struct MouseReading {
  int16_t buttons = 0;  // bit 0 left, bit 1 right, bit 2 middle
  int16_t x = 0;
  int16_t y = 0;
};

class Platform {
 public:
  virtual ~Platform() = default;

  // Keyboard: bytes in the PC's form (extended keys as 0 then scan code).
  virtual bool KeyWaiting() = 0;
  virtual uint8_t ReadKeyByte() = 0;
  // Called by a polling loop that found nothing to do: brings the display
  // up to date and sleeps until input may have arrived.
  virtual void IdleWait() = 0;
  // Brings the display up to date now, for a wait that takes no time.
  virtual void Present() = 0;

  // Time. DelayMs brings the display up to date before it sleeps.
  virtual void DelayMs(uint16_t ms) = 0;
  virtual ClockTime GetClockTime() = 0;
  virtual CalendarDate GetCalendarDate() = 0;

  // Speaker.
  virtual void ToneOn(uint16_t hz) = 0;
  virtual void ToneOff() = 0;
  // Whether the sound option is on: a speaker that takes time to get ready
  // starts now, so that the first tone is on time; with sound off it is
  // never set up at all.
  virtual void SoundWanted(bool /*on*/) {}

  // Words for a player who cannot see the picture: what just happened or
  // what is asked, as plain UTF-8 text without block or frame characters
  // (Narrate in platform/narration.h makes it so). A page speaks it; a
  // terminal leaves reading to its own screen reader.
  virtual void Narrate(const std::string& /*text*/) {}

  // Whether a game is under way (from the first name to "Play again?"):
  // leaving now would lose it, so a page asks before it is closed.
  virtual void SetGameUnderWay(bool /*on*/) {}

  // Whose keys the game waits for: the players who are not the computer,
  // and the one of them whose turn it is (empty while the session asks its
  // own questions or the computer plays). A game shared by several screens
  // takes each turn's keys from that player's screen; nothing to do on one.
  virtual void SetTurn(const std::vector<std::string>& /*players*/, const std::string& /*onTurn*/) {}
  // Whether the computer plays this person's turn, as it plays the PC's: a
  // shared game whose player's screen has gone may hand the seat to it.
  // Asked as each turn begins; never on one screen.
  virtual bool PlayedByComputer(const std::string& /*player*/) { return false; }

  // The keys the prompt on view answers to, whenever they change: a screen
  // without a keyboard offers them as buttons. Nothing to do on a terminal.
  virtual void OfferKeys(const KeyOffer& /*offer*/) {}

  // Randomness: one generator, reseeded from the clock.
  virtual void SeedRandomFromClock() = 0;
  virtual uint16_t RandomBelow(uint16_t n) = 0;

  // Display.
  virtual DisplayCaps QueryDisplay() = 0;
  virtual void SetBorder(uint8_t colour) = 0;
  // The game draws in monochrome (the B option, or a display without
  // colours): its picture then needs attributes only, and a colour terminal
  // is sent no colour at all.
  virtual void SetMonochrome(bool /*on*/) {}

  // Mouse driver.
  virtual bool MouseReset() = 0;  // true when a pointing device reports
  virtual void MouseShow() = 0;
  virtual void MouseHide() = 0;
  virtual MouseReading MouseRead() = 0;
  virtual void MouseSetPos(int16_t x, int16_t y) = 0;
  virtual void MouseSetLimits(int16_t minX, int16_t maxX, int16_t minY, int16_t maxY) = 0;
  // A release the device never reported (a terminal can lose one): every
  // button counts as up from now on, so the old press is not seen again.
  virtual void MouseForgetPress() {}

  // Line console (imitation prompt, farewell). Texts are code page 437.
  virtual void ConsoleBegin() = 0;  // leave the full-screen picture
  virtual void ConsoleSetColours(uint8_t foreground, uint8_t background) = 0;
  virtual void ConsoleClear() = 0;
  virtual void ConsoleGotoXY(uint8_t col, uint8_t row) = 0;
  virtual void ConsoleWrite(const std::string& text) = 0;
  virtual void ConsoleWriteLn() = 0;
  virtual std::string ConsoleReadLine(size_t maxChars) = 0;
  virtual void ConsoleEnd() = 0;  // back to the full-screen picture
  // Leaves page 0's rows 1..rows on the terminal's normal screen once the
  // program has ended (the farewell screen).
  virtual void KeepScreenAtExit(uint8_t rows) = 0;

  // Machine state.
  virtual std::string GetCurrentDir() = 0;
  virtual uint8_t ReadShiftState() = 0;
  virtual void WriteShiftState(uint8_t state) = 0;
  virtual std::vector<std::string> Arguments() = 0;
  // An environment variable's value; empty when it is unset, and always on
  // a back end without an environment.
  virtual std::string Environment(const std::string& name) {
    (void)name;
    return {};
  }

  // Files in the working directory. ReadFile gives nothing when the file
  // cannot be opened for reading and writing or is not a regular file; at
  // most maxBytes are read.
  virtual std::optional<std::vector<uint8_t>> ReadFile(const std::string& name, size_t maxBytes) = 0;
  // Whether something of that name is there at all, readable or not.
  virtual bool FileExists(const std::string& name) { return ReadFile(name, 0).has_value(); }
  // Rewrites a file that other games may be rewriting at the same moment:
  // under a lock they all take, update is given what the file holds now
  // (nothing when there is no file yet; at most maxBytes) and returns the
  // new contents, which replace the file whole or not at all. A file that
  // exists but cannot be read and written here, or is not a regular file,
  // is never replaced. On failure says why, in words that leave the name
  // to the caller.
  using FileUpdate = std::function<std::vector<uint8_t>(const std::optional<std::vector<uint8_t>>& now)>;
  virtual bool UpdateFile(const std::string& name, size_t maxBytes, const FileUpdate& update, std::string& why) = 0;
  // News about the files from outside the game, delivered from a wait: one
  // of them was rewritten by someone else, or the user replaced it on
  // purpose. Back ends that cannot tell never call the watcher.
  enum class FileNews { ChangedElsewhere, Replaced };
  using FileWatcher = void (*)(FileNews news);
  virtual void WatchFiles(FileWatcher watcher) { (void)watcher; }
  // A message for the user, shown on standard error once the terminal is back.
  virtual void ReportError(const std::string& message) = 0;

  // Process. StopProgram never returns to its caller.
  [[noreturn]] virtual void StopProgram(int code) = 0;
  // Called (from a safe point, never from a signal handler) when the user
  // or the system asks the program to end: SIGINT, SIGTERM, SIGHUP, SIGQUIT.
  using QuitHandler = void (*)(int signal);
  virtual void SetQuitHandler(QuitHandler handler) = 0;
};

// The platform in use; set once by main or by a test.
Platform& CurrentPlatform();
void SetPlatform(Platform* platform);

// The services under the names the game uses.
bool KeyWaiting();
uint8_t ReadKeyByte();
void DelayMs(uint16_t ms);
void ToneOn(uint16_t hz);
void ToneOff();
void SoundWanted(bool on);
uint16_t RandomBelow(uint16_t n);
void SeedRandomFromClock();
void GetClockTime(uint16_t& hour, uint16_t& minute, uint16_t& second, uint16_t& hundredths);
void GetCalendarDate(uint16_t& year, uint16_t& month, uint16_t& day, uint16_t& weekday);
std::string GetCurrentDir();
uint8_t ReadShiftState();
void WriteShiftState(uint8_t state);
[[noreturn]] void StopProgram(int code);

}  // namespace dd
