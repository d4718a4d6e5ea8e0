/*
 * Turns raw terminal bytes into a room code, one line at a time, along with the exact bytes to
 * show in return. FeedPrompt runs each byte through the state kept in CodePrompt, so a line or an
 * escape sequence may be split over several calls, and it reports how much input it used. Beside
 * it stand a probe for the terminal's encoding, a parser for the reply, and two checks on text
 * that may name a room.
 */
#include "server/ssh_code_prompt.h"

#include <algorithm>
#include <cctype>
#include <string>

#include "server/codes.h"

namespace dd::server {

namespace {

constexpr char kCtrlC = 0x03;
constexpr char kCtrlD = 0x04;
constexpr char kBackspace = 0x08;
constexpr char kCtrlU = 0x15;
constexpr char kEscape = 0x1B;
constexpr char kCtrlBackslash = 0x1C;
constexpr char kDelete = 0x7F;

bool Printable(char c) { return c >= 0x20 && c < 0x7F; }

// One byte of an escape sequence being skipped.
void SkipSequenceByte(CodePrompt& prompt, char c) {
  using Skip = CodePrompt::Skip;
  if (prompt.skip == Skip::Escape) {
    // ESC [ starts a sequence that ends in a final byte; ESC O and one more
    // byte is a key; ESC and any other byte is a key (Alt).
    prompt.skip = (c == '[') ? Skip::Sequence : (c == 'O') ? Skip::Final : Skip::None;
  } else if (prompt.skip == Skip::Sequence) {
    // ESC [ 1 ; 5 C stays in Sequence over 1, ; and 5, which lie below 0x40, and is closed by C
    // (0x43).
    if (c >= 0x40 && c <= 0x7E) prompt.skip = Skip::None;
  } else {
    prompt.skip = Skip::None;
  }
}

void Erase(CodePrompt& prompt, size_t count, std::string& echo) {
  // Each stored character takes one column, so back, space, back clears just that one. Stopping at
  // an empty line keeps the prompt text itself from being erased.
  for (; count > 0 && !prompt.typed.empty(); --count) {
    prompt.typed.pop_back();
    echo += "\b \b";
  }
}

}  // namespace

std::string PromptGreeting() {
  return "Dicedare: type the code of the room you were given, or \"new\" for a room of your own.\r\n"
         "Ctrl-C leaves.\r\n";
}

std::string PromptLine() { return "Room code: "; }

PromptStep FeedPrompt(CodePrompt& prompt, std::string_view bytes) {
  PromptStep step;
  for (; step.used < bytes.size(); ++step.used) {
    char c = bytes[step.used];
    if (prompt.skip != CodePrompt::Skip::None) {
      SkipSequenceByte(prompt, c);
    } else if (c == kCtrlC || c == kCtrlD || c == kCtrlBackslash) {
      step.result = PromptResult::Leave;
      step.echo += "\r\n";
      ++step.used;
      return step;
    } else if (c == '\r' || c == '\n') {
      step.result = PromptResult::Entered;
      step.entered = std::move(prompt.typed);
      // A moved-from string has no specified value, so it is emptied before the next line.
      prompt.typed.clear();
      step.echo += "\r\n";
      ++step.used;
      return step;
    } else if (c == kBackspace || c == kDelete) {
      Erase(prompt, 1, step.echo);
    } else if (c == kCtrlU) {
      Erase(prompt, prompt.typed.size(), step.echo);
    } else if (c == kEscape) {
      prompt.skip = CodePrompt::Skip::Escape;
    } else if (Printable(c) && prompt.typed.size() < kMaxTypedCode) {
      prompt.typed += c;
      step.echo += c;
    }
  }
  return step;
}

// The carriage return makes the column absolute: columns count from 1, so a UTF-8 terminal answers
// 2 and one that drew both bytes answers 3.
std::string EncodingProbe() { return "\r\xc3\xa2\x1b[6n"; }

std::string EncodingProbeErased() { return "\r\x1b[K"; }

std::optional<CursorAnswer> FindCursorAnswer(std::string_view bytes) {
  for (size_t begin = bytes.find("\x1b["); begin != std::string_view::npos; begin = bytes.find("\x1b[", begin + 1)) {
    size_t at = begin + 2;
    int numbers[2] = {0, 0};
    int which = 0;
    bool digits = false;
    for (; at < bytes.size() && at - begin < 16; ++at) {
      char c = bytes[at];
      if (c >= '0' && c <= '9') {
        // A terminal's rows and columns are small; more digits only saturate.
        numbers[which] = std::min(numbers[which] * 10 + (c - '0'), 100000);
        digits = true;
      } else if (c == ';' && which == 0 && digits) {
        which = 1;
        digits = false;
      } else {
        break;
      }
    }
    // ESC [ 12 ; 2 R gives column 2, begin 0 and end 7. A report cut short, or one lacking either
    // number, does not match, and the search goes on from the next ESC [.
    if (at < bytes.size() && bytes[at] == 'R' && which == 1 && digits) {
      return CursorAnswer{numbers[1], begin, at + 1};
    }
  }
  return std::nullopt;
}

bool IsRoomCodeShape(std::string_view text) {
  if (text.empty() || text.size() > kMaxTypedCode) return false;
  for (char c : text) {
    bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    bool digit = c >= '0' && c <= '9';
    if (!letter && !digit && c != '-' && c != '_') return false;
  }
  return true;
}

bool NamesARoom(std::string_view user) {
  std::string lower(user);
  // Going through unsigned char matters: tolower is undefined for negative values other than EOF.
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  return lower == kNewRoomWord || LooksLikeCode(lower, kRoomCodeLength);
}

}  // namespace dd::server
