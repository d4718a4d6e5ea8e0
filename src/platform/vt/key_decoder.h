// Terminal input bytes to PC keyboard bytes and mouse events. Pure: the
// caller feeds whatever read(2) returned and says when the line went quiet,
// so an Esc on its own can be told apart from the start of a sequence.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace dd {

enum class TermButton : uint8_t { Left, Middle, Right, All };

// One press or release as the terminal reported it; the cell is 1-based in
// the terminal's own coordinates. A release of All comes from reports that
// do not say which button went up.
struct TermMouseEvent {
  TermButton button = TermButton::Left;
  bool pressed = false;
  int col = 1;
  int row = 1;
  bool operator==(const TermMouseEvent&) const = default;
};

// What a terminal sends back when asked, never a key: its primary device
// attributes (CSI ? ... c, the answer to CSI c), where its cursor is
// (CSI row ; col R, the answer to CSI 6 n), or the state of one of its
// private modes (CSI ? mode ; setting $ y, the answer to CSI ? mode $ p).
struct TermAnswer {
  enum class Kind : uint8_t { DeviceAttributes, CursorPosition, ModeSetting };
  Kind kind = Kind::DeviceAttributes;
  int row = 0;  // cursor position reports only, 1-based
  int col = 0;
  // Mode reports only: the mode, and 0 not known, 1 set, 2 reset, 3 set
  // for good, 4 reset for good.
  int mode = 0;
  int setting = 0;
  bool operator==(const TermAnswer&) const = default;
};

struct DecodedInput {
  std::vector<uint8_t> keys;  // extended keys as 0 followed by the scan code
  std::vector<TermMouseEvent> mouse;
  std::vector<TermAnswer> answers;
};

struct KeyDecoder {
  using Clock = std::chrono::steady_clock;
  enum class State : uint8_t { Ground, Escape, Csi, Ss3, LinuxFn, X10, Utf8, Tail };
  State state = State::Ground;
  std::string seq;        // bytes of the open sequence after its introducer
  bool overflow = false;  // the open sequence grew too long to be one we know
  char32_t codePoint = 0;
  char32_t utf8Min = 0;  // smaller values are overlong forms
  int utf8Left = 0;
  Clock::time_point lastByte{};  // when the last bytes were fed with a time
  // Cursor position questions (CSI 6 n) asked and not answered, however
  // long ago. While one is, "CSI 1 ; n R" is its answer, though it has the
  // form of a modified F3; other reports of that form are answers always.
  int cursorReportsOwed = 0;
  // The terminal owes an answer that should come by then: an open sequence
  // (its Esc, say, cut from the rest by the link) waits for the rest until
  // then rather than ending as keys after kLoneEscapeWait.
  Clock::time_point answerHoldUntil{};
  // Until then an answer may still come from a terminal known to answer,
  // however late: an open sequence waits kAnswerPieceWait for more.
  Clock::time_point piecesUntil{};
  // Until then a late answer may still come: if its start already ended as
  // a key (the Esc) or was dropped, its rest is still known for what it is.
  Clock::time_point lateAnswersUntil{};
  size_t tailFrom = 0;        // in Tail: bytes of seq before this were a dropped sequence
  bool tailAfterEsc = false;  // in Tail: what came before was an Esc taken for the key
};

// An Esc with nothing after it for this long is the Esc key.
constexpr auto kLoneEscapeWait = std::chrono::milliseconds(25);
// While an answer may come, the pieces of one (or of a key) at most this
// far apart are taken together.
constexpr auto kAnswerPieceWait = std::chrono::milliseconds(600);

// Decodes bytes; a sequence cut between two reads continues with the next.
void FeedDecoder(KeyDecoder& decoder, std::string_view bytes, DecodedInput& out);
// No more bytes came for a while: a lone Esc is the Esc key, and a sequence
// left open is dropped.
void FlushDecoder(KeyDecoder& decoder, DecodedInput& out);
// The start of an answer may have been lost (a flush of the input): until
// lateAnswersUntil, what follows is taken for its rest if it is one.
void AwaitAnswerRest(KeyDecoder& decoder);
// True while a sequence is open and only more bytes or a flush can end it.
bool DecoderPending(const KeyDecoder& decoder);

// The same with the clock, for a caller that reads a terminal: bytes read
// at `now`. A sequence left open since kLoneEscapeWait or longer is ended
// first, so bytes read late (the program was busy redrawing, say) never join
// an Esc that had long stood alone: what the keys mean does not depend on
// how promptly the program got round to reading them.
void FeedDecoderAt(KeyDecoder& decoder, std::string_view bytes, std::chrono::steady_clock::time_point now,
                   DecodedInput& out);
// Ends a sequence left open since kLoneEscapeWait or longer.
void ExpireDecoder(KeyDecoder& decoder, std::chrono::steady_clock::time_point now, DecodedInput& out);
// When ExpireDecoder will end the open sequence; only meaningful while pending.
// Until answerHoldUntil, no earlier than kLoneEscapeWait after the last byte.
std::chrono::steady_clock::time_point DecoderDeadline(const KeyDecoder& decoder);

// What a terminal sends for one of the game's keys (a character, or 128 +
// scan code), read back from the decoder's own tables: F1-F4 as SS3, the
// moves as CSI letters, the other keys as "CSI n ~", Alt and a letter as
// Esc and the letter. Empty for a key this has no bytes for.
std::string KeyBytes(uint8_t key);

// Whether a console line keeps this code page 437 byte: text, not the
// glyph of a control code (which a key like Ctrl-A also gives).
inline bool KeptInLine(uint8_t byte) { return byte >= 0x20 && byte != 0x7F; }

// A line typed with the terminal's own editing (UTF-8, no line end) as code
// page 437 text of at most maxChars characters; control bytes and characters
// without a code page 437 form, or not KeptInLine, are left out.
std::string DecodeTypedLine(std::string_view typed, size_t maxChars);

}  // namespace dd
