// The terminal's modes and the signals that must give it back. One session
// per process: the state is global because signal handlers need it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace dd {

struct SessionSetup {
  int inFd = 0;
  int outFd = 1;
  std::string enterScreen;  // alternate screen on; empty: the xterm default
  std::string leaveScreen;
  // The line-drawing set made ready on the picture, and the terminal's sets
  // as found on every way out (see GlyphSet); empty when not used.
  std::string lineDrawingOn;
  std::string lineDrawingOff;
  // Sent on every way out where frames may scroll blocks of columns: a
  // frame cut short must not leave the terminal in that mode.
  std::string marginsOff;
};

// Saves the terminal's modes, installs the signal handlers and switches to
// the full-screen picture (alternate screen, cbreak, hidden cursor). When
// stderr is a terminal, what is written on it is held until
// ReleaseHeldStderr (a crash releases it too).
void BeginTerminalSession(const SessionSetup& setup);
// Gives everything back; safe to call more than once.
void EndTerminalSession();
bool TerminalSessionActive();

// The line console: the normal screen with the terminal's own echo and
// line editing, and back.
void EnterConsoleMode();
void EnterFullScreenMode();
// Sets the console's colours (an SGR sequence) and keeps them, so that a
// resume in the console sends them again; leaving the console resets them.
void SetConsoleColours(std::string_view sgr);

// Mouse reporting on from now on, also after a suspend or the console.
void EnableMouseReporting();
// The cursor's shape was changed, so leaving must ask for the terminal's own.
void NoteCursorStyleChanged();

// Writes all bytes to the terminal, one write(2) when it takes them. EIO
// marks the terminal lost; after a signal or a hang-up a terminal that
// takes nothing for a second counts as lost, so no write blocks the way out.
void WriteToTerminal(std::string_view bytes);

// The same for a plain buffer (async-signal-safe).
void WriteToTerminalBytes(const char* data, size_t size);
// Standard error was the terminal itself when the session began.
bool StderrIsTerminal();

// How a wait for the terminal to take more output ended.
enum class TerminalRoom {
  Again,    // look again: it may take bytes now
  Flushed,  // it stalled on the way out; what it held unread was thrown away
  Gone,     // lost: write nothing more
};
// Waits a moment for fd, a non-blocking descriptor of the terminal, to take
// output. Every write path that finds the terminal full waits here, so
// that once the program is leaving (a quit signal, a hang-up, a crash) a
// terminal that takes nothing for a second is given up on: first what it
// holds is thrown away, the next time it is lost. stuckSinceMs starts at -1
// and is kept by the caller while the terminal takes nothing.
TerminalRoom AwaitTerminalRoom(int fd, int64_t& stuckSinceMs);
// The terminal stalled on the way out or has gone: frames are not worth
// sending any more.
bool TerminalStalled();

// Readable whenever a signal has arrived; poll it beside the input.
int SignalWakeFd();

// The terminal has gone (end of input, EIO): nothing more is written to it,
// SIGPIPE is ignored, and the program is asked to end as on a hang-up, so
// it leaves through the same path as a signal stop.
void NoteTerminalLost();
bool TerminalLost();

// Once the program was asked to end (a quit signal, the terminal gone),
// the milliseconds left for what it still must do before it gives the
// terminal back (0 when the time is up); -1 while nobody asked. A wait may
// look at it at any moment: it never consumes the request.
int64_t LeavingMsLeft();

struct PendingSignals {
  int quit = 0;          // SIGINT, SIGTERM, SIGHUP or SIGQUIT asked to end
  bool redraw = false;   // size changed or the program resumed
  bool resumed = false;  // the program was stopped (or told to go on) since
};
// Empties the wake-up pipe and returns what the handlers noted since.
PendingSignals TakePendingSignals();

// The terminal owes answers: a stop (Ctrl-Z) first reads what input comes
// within a moment, so that the answers reach the program after the resume
// rather than the shell as typed text, and keys typed before the stop are
// kept rather than flushed.
void NoteAnswersOwed(bool owed);
// Input read by the stop, and when (nanoseconds of the monotonic clock, as
// the steady clock counts them); empty when none.
struct InputReadAtStop {
  std::string bytes;
  int64_t atNs = 0;
};
InputReadAtStop TakeInputReadAtStop();
// Whether the stop read some that has not been taken yet: it comes before
// anything read since.
bool InputReadAtStopWaiting();

}  // namespace dd
