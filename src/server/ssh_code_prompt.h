// The ssh door's own small line prompt for a room code, before the session
// joins a room: the client's terminal is raw, so the door echoes, erases and
// ends the line itself. Plain procedures over a plain record, no I/O.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace dd::server {

// The most characters a typed code may have; more are not taken.
inline constexpr size_t kMaxTypedCode = 32;
// Codes asked for before the session gives up.
inline constexpr int kCodeTries = 3;

// What a user types instead of a code to open a room of their own.
inline constexpr std::string_view kNewRoomWord = "new";

struct CodePrompt {
  std::string typed;
  int triesLeft = kCodeTries;
  // Inside an escape sequence the terminal sent (a cursor key, a mouse
  // report): its bytes are skipped, not typed.
  enum class Skip { None, Escape, Sequence, Final } skip = Skip::None;
};

enum class PromptResult {
  Typing,   // all bytes taken, the line is still open
  Entered,  // Enter ended the line: the code is in entered
  Leave,    // Ctrl-C, Ctrl-D or Ctrl-\: the user is going
};

struct PromptStep {
  PromptResult result = PromptResult::Typing;
  std::string echo;     // bytes for the user's terminal
  std::string entered;  // the line, when Entered
  size_t used = 0;      // bytes of the input taken; the rest is not the prompt's
};

// The text that asks for a code, with a fresh line's worth of explanation.
std::string PromptGreeting();
// The prompt itself, on a line of its own.
std::string PromptLine();

// Takes typed bytes until a line ends or the user leaves: printable ASCII is
// kept (up to kMaxTypedCode) and echoed, Backspace/DEL erase, Ctrl-U erases
// the line, escape sequences and everything else are ignored.
PromptStep FeedPrompt(CodePrompt& prompt, std::string_view bytes);

// A client that says nothing of its locale is asked by its terminal: a
// character of two bytes in UTF-8 (one neither wide nor ambiguous, neither
// byte a control in an 8-bit set), then where the cursor went. One column
// on is a UTF-8 terminal; two is one that showed each byte.
std::string EncodingProbe();
// Erases what the probe drew.
std::string EncodingProbeErased();

// The terminal's answer to the probe, a cursor position report.
struct CursorAnswer {
  int column = 0;
  size_t begin = 0, end = 0;  // its bytes in what was searched
};
// The first complete report in bytes, if there is one.
std::optional<CursorAnswer> FindCursorAnswer(std::string_view bytes);

// Whether text has the shape of a room code (or is kNewRoomWord), so that it
// may be put in the room's address.
bool IsRoomCodeShape(std::string_view text);
// Whether an ssh user name asks for a room (a room's code, in either case,
// or kNewRoomWord) rather than being a person's name.
bool NamesARoom(std::string_view user);

}  // namespace dd::server
