#include "platform/vt/key_decoder.h"

#include <algorithm>
#include <array>
#include <charconv>

#include "platform/screen/cp437.h"

namespace dd {

namespace {

using State = KeyDecoder::State;

// PC scan codes of the keys a terminal can report.
constexpr uint8_t kScanUp = 72, kScanDown = 80, kScanLeft = 75, kScanRight = 77;
constexpr uint8_t kScanHome = 71, kScanEnd = 79, kScanPgUp = 73, kScanPgDn = 81;
constexpr uint8_t kScanIns = 82, kScanDel = 83, kScanBackTab = 15;
constexpr uint8_t kScanF1 = 59, kScanF6 = 64, kScanF11 = 133, kScanF12 = 134;

// Longer than any sequence we decode; anything beyond is swallowed whole.
constexpr size_t kMaxSequence = 32;

// xterm's modifier parameter for Ctrl alone (1 + 4).
constexpr int kCtrlModifier = 5;

struct CtrlPair {
  uint8_t plain;
  uint8_t ctrl;
};
// clang-format off
constexpr std::array<CtrlPair, 6> kCtrlKeys = {{
    {kScanLeft, 115},
    {kScanRight, 116},
    {kScanHome, 119},
    {kScanEnd, 117},
    {kScanPgUp, 132},
    {kScanPgDn, 118},
}};
// clang-format on

// Alt + letter, A..Z, in the PC keyboard's row order.
constexpr std::array<uint8_t, 26> kAltLetter = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                                                49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};

// Application keypad keys (ESC O x) as the characters they stand for.
struct KeypadKey {
  char final;
  uint8_t byte;
};
// clang-format off
constexpr std::array<KeypadKey, 18> kKeypad = {{
    {'M', 13},  {'j', '*'}, {'k', '+'}, {'l', ','}, {'m', '-'}, {'n', '.'}, {'o', '/'}, {'X', '='}, {'p', '0'},
    {'q', '1'}, {'r', '2'}, {'s', '3'}, {'t', '4'}, {'u', '5'}, {'v', '6'}, {'w', '7'}, {'x', '8'}, {'y', '9'},
}};
// clang-format on

uint8_t WithCtrl(uint8_t scan) {
  for (const CtrlPair& p : kCtrlKeys) {
    if (p.plain == scan) return p.ctrl;
  }
  return scan;
}

void EmitScan(DecodedInput& out, uint8_t scan) {
  out.keys.push_back(0);
  out.keys.push_back(scan);
}

// The key named by the final byte of CSI or SS3 sequences (xterm, VT).
uint8_t ScanForLetter(char final) {
  switch (final) {
    case 'A': return kScanUp;
    case 'B': return kScanDown;
    case 'C': return kScanRight;
    case 'D': return kScanLeft;
    case 'H': return kScanHome;
    case 'F': return kScanEnd;
    case 'P': return kScanF1;
    case 'Q': return kScanF1 + 1;
    case 'R': return kScanF1 + 2;
    case 'S': return kScanF1 + 3;
    case 'Z': return kScanBackTab;
    default: return 0;
  }
}

// The key named by the number of a "CSI n ~" sequence (VT, xterm, rxvt).
uint8_t ScanForNumber(int n) {
  switch (n) {
    case 1:
    case 7: return kScanHome;
    case 2: return kScanIns;
    case 3: return kScanDel;
    case 4:
    case 8: return kScanEnd;
    case 5: return kScanPgUp;
    case 6: return kScanPgDn;
    case 23: return kScanF11;
    case 24: return kScanF12;
    default: break;
  }
  if (n >= 11 && n <= 15) return static_cast<uint8_t>(kScanF1 + (n - 11));
  if (n >= 17 && n <= 21) return static_cast<uint8_t>(kScanF6 + (n - 17));
  return 0;
}

// Numbers separated by ';'; an empty field is -1. False when anything but
// digits and separators is there.
bool ParseParams(std::string_view text, std::vector<int>& params) {
  params.clear();
  size_t start = 0;
  for (;;) {
    const size_t end = std::min(text.find(';', start), text.size());
    const std::string_view field = text.substr(start, end - start);
    int value = -1;
    if (!field.empty()) {
      const auto [ptr, ec] = std::from_chars(field.data(), field.data() + field.size(), value);
      if (ec != std::errc() || ptr != field.data() + field.size()) return false;
    }
    params.push_back(value);
    if (end == text.size()) return true;
    start = end + 1;
  }
}

void EmitMouse(DecodedInput& out, int code, bool pressed, int col, int row) {
  // Motion (32) and wheel or extra buttons (64, 128) are of no use here.
  if ((code & (32 | 64 | 128)) != 0) return;
  if (col < 1 || row < 1) return;
  TermMouseEvent e;
  switch (code & 3) {
    case 0: e.button = TermButton::Left; break;
    case 1: e.button = TermButton::Middle; break;
    case 2: e.button = TermButton::Right; break;
    default:
      e.button = TermButton::All;
      pressed = false;
      break;
  }
  e.pressed = pressed;
  e.col = col;
  e.row = row;
  out.mouse.push_back(e);
}

void DispatchSgrMouse(std::string_view params, char final, DecodedInput& out) {
  std::vector<int> p;
  if (!ParseParams(params, p) || p.size() != 3 || p[0] < 0) return;
  EmitMouse(out, p[0], final == 'M', p[1], p[2]);
}

// xterm's highest modifier parameter: "CSI 1 ; m R" up to here may be F3.
constexpr int kMaxModifier = 16;

bool IsDigit(uint8_t b) { return b >= '0' && b <= '9'; }

// The parameters and final byte of an answer (DispatchCsi's seq and final);
// false when they are no answer and may be a key.
bool TakeAnswer(KeyDecoder& d, std::string_view seq, char final, DecodedInput& out) {
  std::vector<int> p;
  if (final == 'c' && !seq.empty() && seq.front() == '?') {
    if (!ParseParams(seq.substr(1), p)) return false;
    out.answers.push_back(TermAnswer{.kind = TermAnswer::Kind::DeviceAttributes});
    return true;
  }
  if (final == 'y' && seq.size() > 2 && seq.front() == '?' && seq.back() == '$') {
    if (!ParseParams(seq.substr(1, seq.size() - 2), p) || p.size() != 2) return false;
    out.answers.push_back(TermAnswer{.kind = TermAnswer::Kind::ModeSetting, .mode = p[0], .setting = p[1]});
    return true;
  }
  if (final != 'R' || !ParseParams(seq, p) || p.size() != 2 || p[0] < 1 || p[1] < 1) return false;
  const bool mayBeKey = p[0] == 1 && p[1] <= kMaxModifier;
  if (mayBeKey && d.cursorReportsOwed == 0) return false;
  if (d.cursorReportsOwed > 0) --d.cursorReportsOwed;
  out.answers.push_back(TermAnswer{.kind = TermAnswer::Kind::CursorPosition, .row = p[0], .col = p[1]});
  return true;
}

// Bytes that may begin the parameters of an answer.
bool AnswerPrefix(std::string_view seq) {
  for (size_t i = 0; i < seq.size(); ++i) {
    const auto b = static_cast<uint8_t>(seq[i]);
    if (!IsDigit(b) && b != ';' && !(b == '?' && i == 0)) return false;
  }
  return true;
}

void DispatchCsi(KeyDecoder& d, std::string_view seq, char final, DecodedInput& out) {
  if (!seq.empty() && seq.front() == '<') {
    if (final == 'M' || final == 'm') DispatchSgrMouse(seq.substr(1), final, out);
    return;
  }
  if (TakeAnswer(d, seq, final, out)) return;
  std::vector<int> p;
  if (!ParseParams(seq, p)) return;  // private markers, intermediates: not keys
  uint8_t scan = 0;
  bool ctrl = false;
  switch (final) {
    case '~':
    case '^':
    case '$':
    case '@':
      scan = ScanForNumber(p[0]);
      ctrl = final == '^' || (final == '~' && p.size() >= 2 && p[1] == kCtrlModifier);
      break;
    case 'a': scan = kScanUp; break;  // rxvt's Shift + arrow
    case 'b': scan = kScanDown; break;
    case 'c': scan = kScanRight; break;
    case 'd': scan = kScanLeft; break;
    default:
      scan = ScanForLetter(final);
      ctrl = p.size() >= 2 && p[1] == kCtrlModifier;
      break;
  }
  if (scan == 0) return;
  EmitScan(out, ctrl ? WithCtrl(scan) : scan);
}

void DispatchSs3(std::string_view seq, char final, DecodedInput& out) {
  for (const KeypadKey& k : kKeypad) {
    if (k.final == final) {
      out.keys.push_back(k.byte);
      return;
    }
  }
  int modifier = -1;
  if (!seq.empty()) {
    std::vector<int> p;
    if (!ParseParams(seq, p)) return;
    modifier = p.back();
  }
  switch (final) {
    case 'a': EmitScan(out, kScanUp); return;  // rxvt's Ctrl + arrow
    case 'b': EmitScan(out, kScanDown); return;
    case 'c': EmitScan(out, WithCtrl(kScanRight)); return;
    case 'd': EmitScan(out, WithCtrl(kScanLeft)); return;
    default: break;
  }
  const uint8_t scan = ScanForLetter(final);
  if (scan == 0) return;
  EmitScan(out, modifier == kCtrlModifier ? WithCtrl(scan) : scan);
}

void EndSequence(KeyDecoder& d) {
  d.state = State::Ground;
  d.seq.clear();
  d.overflow = false;
  d.tailFrom = 0;
  d.tailAfterEsc = false;
}

// The bytes taken as the rest of an answer were typed after all.
void ReleaseTail(KeyDecoder& d, DecodedInput& out) {
  for (size_t i = d.tailFrom; i < d.seq.size(); ++i) out.keys.push_back(static_cast<uint8_t>(d.seq[i]));
  EndSequence(d);
}

bool StepTail(KeyDecoder& d, uint8_t b, DecodedInput& out) {
  const bool first = d.seq.size() == d.tailFrom;
  if (d.tailAfterEsc && first) {
    if (b != '[') {  // not the rest of an answer: the Esc was the key
      EndSequence(d);
      return false;
    }
    d.seq.push_back('[');
    return true;
  }
  const size_t bodyFrom = d.tailAfterEsc ? d.tailFrom + 1 : 0;
  const std::string_view body = std::string_view(d.seq).substr(bodyFrom);
  if (d.seq.size() < kMaxSequence && (IsDigit(b) || b == ';' || (b == '?' && body.empty()))) {
    d.seq.push_back(static_cast<char>(b));
    return true;
  }
  if ((b == 'c' || b == 'R') && TakeAnswer(d, body, static_cast<char>(b), out)) {
    EndSequence(d);
    return true;
  }
  ReleaseTail(d, out);
  return false;
}

void AppendToSequence(KeyDecoder& d, uint8_t b) {
  if (d.seq.size() < kMaxSequence) {
    d.seq.push_back(static_cast<char>(b));
  } else {
    d.overflow = true;
  }
}

void FinishUtf8(KeyDecoder& d, DecodedInput& out) {
  const char32_t c = d.codePoint;
  d.state = State::Ground;
  const int byte = UnicodeToCp437(c);
  if (byte > 0) {
    out.keys.push_back(static_cast<uint8_t>(byte));
    return;
  }
  // A terminal that sends Meta as the eighth bit (xterm's default) turns
  // Alt-C into "ã" (U+00E3 = 'c' | 0x80). Such a character, with no place
  // in code page 437, is read as the Alt-letter it came from.
  const char32_t plain = c - 0x80;
  if (c >= 0xC0 && c <= 0xFF && ((plain >= 'a' && plain <= 'z') || (plain >= 'A' && plain <= 'Z'))) {
    EmitScan(out, kAltLetter[(plain | 0x20) - 'a']);
  }
}

void StartUtf8(KeyDecoder& d, uint8_t b) {
  if (b >= 0xC2 && b <= 0xDF) {
    d.codePoint = b & 0x1F;
    d.utf8Left = 1;
    d.utf8Min = 0x80;
  } else if (b >= 0xE0 && b <= 0xEF) {
    d.codePoint = b & 0x0F;
    d.utf8Left = 2;
    d.utf8Min = 0x800;
  } else if (b >= 0xF0 && b <= 0xF4) {
    d.codePoint = b & 0x07;
    d.utf8Left = 3;
    d.utf8Min = 0x10000;
  } else {
    return;  // not a lead byte: nothing sensible to make of it
  }
  d.state = State::Utf8;
}

// Returns false when the byte did not belong to the current state and must
// be looked at again from Ground.
bool Step(KeyDecoder& d, uint8_t b, DecodedInput& out) {
  switch (d.state) {
    case State::Ground:
      if (b == 0x1B) {
        d.state = State::Escape;
      } else if (b == 0x7F || b == 0x08) {
        out.keys.push_back(8);
      } else if (b == '\r' || b == '\n') {
        out.keys.push_back(13);
      } else if (b == 0) {
        // A NUL would read as the prefix of an extended key.
      } else if (b < 0x80) {
        out.keys.push_back(b);
      } else {
        StartUtf8(d, b);
      }
      return true;

    case State::Escape:
      if (b == '[') {
        d.state = State::Csi;
        d.seq.clear();
        d.overflow = false;
        return true;
      }
      if (b == 'O') {
        d.state = State::Ss3;
        d.seq.clear();
        d.overflow = false;
        return true;
      }
      if (b == 0x1B) {  // the first Esc stood alone
        out.keys.push_back(27);
        return true;
      }
      d.state = State::Ground;
      if ((b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z')) {
        EmitScan(out, kAltLetter[(b | 0x20) - 'a']);
        return true;
      }
      if (b >= '0' && b <= '9') {
        EmitScan(out, static_cast<uint8_t>(b == '0' ? 129 : 119 + (b - '0')));
        return true;
      }
      out.keys.push_back(27);
      return false;

    case State::Csi:
      if (b == 0x1B) {  // a new sequence cuts the open one short
        EndSequence(d);
        d.state = State::Escape;
        return true;
      }
      if (b < 0x20 || b >= 0x7F) {
        if (d.seq.empty()) {  // Alt + '[' followed by another key
          out.keys.push_back(27);
          out.keys.push_back('[');
        }
        EndSequence(d);
        return false;
      }
      if (d.seq.empty() && b == '[') {
        d.state = State::LinuxFn;
        return true;
      }
      if (d.seq.empty() && b == 'M') {
        d.state = State::X10;
        return true;
      }
      // rxvt ends Shift + key with '$', which is otherwise an intermediate.
      if (b == '$' && !d.seq.empty() && d.seq.find_first_not_of("0123456789") == std::string::npos) {
        if (!d.overflow) DispatchCsi(d, d.seq, '$', out);
        EndSequence(d);
        return true;
      }
      if (b < 0x40) {
        AppendToSequence(d, b);
        return true;
      }
      if (!d.overflow) DispatchCsi(d, d.seq, static_cast<char>(b), out);
      EndSequence(d);
      return true;

    case State::Ss3:
      if (b == 0x1B) {
        EndSequence(d);
        d.state = State::Escape;
        return true;
      }
      if (b < 0x20 || b >= 0x7F) {
        if (d.seq.empty()) EmitScan(out, kAltLetter['o' - 'a']);  // Alt-O, then another key
        EndSequence(d);
        return false;
      }
      if (b < 0x40) {
        AppendToSequence(d, b);
        return true;
      }
      if (!d.overflow) DispatchSs3(d.seq, static_cast<char>(b), out);
      EndSequence(d);
      return true;

    case State::LinuxFn:
      EndSequence(d);
      if (b >= 'A' && b <= 'E') {
        EmitScan(out, static_cast<uint8_t>(kScanF1 + (b - 'A')));
        return true;
      }
      return b >= 0x20 && b < 0x7F;  // a control byte is a key of its own

    case State::X10:
      d.seq.push_back(static_cast<char>(b));
      if (d.seq.size() == 3) {
        const auto at = [&](size_t i) { return static_cast<int>(static_cast<uint8_t>(d.seq[i])) - 32; };
        const int code = at(0);
        if (code >= 0) EmitMouse(out, code, true, at(1), at(2));
        EndSequence(d);
      }
      return true;

    case State::Tail: return StepTail(d, b, out);

    case State::Utf8:
      if (b < 0x80 || b > 0xBF) {
        d.state = State::Ground;
        return false;
      }
      d.codePoint = (d.codePoint << 6) | (b & 0x3F);
      if (--d.utf8Left == 0) {
        // Overlong forms and surrogates are not characters.
        const char32_t c = d.codePoint;
        if (c >= d.utf8Min && !(c >= 0xD800 && c <= 0xDFFF) && c <= 0x10FFFF) {
          FinishUtf8(d, out);
        } else {
          d.state = State::Ground;
        }
      }
      return true;
  }
  return true;
}

}  // namespace

void FeedDecoder(KeyDecoder& decoder, std::string_view bytes, DecodedInput& out) {
  for (char ch : bytes) {
    const auto b = static_cast<uint8_t>(ch);
    if (!Step(decoder, b, out)) Step(decoder, b, out);
  }
}

void FlushDecoder(KeyDecoder& decoder, DecodedInput& out) {
  switch (decoder.state) {
    case State::Escape: out.keys.push_back(27); break;
    case State::Csi:
      // Esc and '[' with nothing after: Alt + '[', which has no key of its own.
      if (decoder.seq.empty()) {
        out.keys.push_back(27);
        out.keys.push_back('[');
      }
      break;
    case State::Ss3:
      if (decoder.seq.empty()) EmitScan(out, kAltLetter['o' - 'a']);
      break;
    case State::Tail: ReleaseTail(decoder, out); break;
    default: break;
  }
  EndSequence(decoder);
}

bool DecoderPending(const KeyDecoder& decoder) { return decoder.state != State::Ground; }

void AwaitAnswerRest(KeyDecoder& decoder) {
  if (decoder.state != State::Ground) return;
  EndSequence(decoder);
  decoder.state = State::Tail;
  decoder.tailAfterEsc = true;
}

// A sequence that may be the start of an answer, ended while one may still
// come, leaves the decoder looking for the answer's rest.
void ExpireDecoder(KeyDecoder& decoder, std::chrono::steady_clock::time_point now, DecodedInput& out) {
  if (!DecoderPending(decoder) || now < DecoderDeadline(decoder)) return;
  const bool late = now < decoder.lateAnswersUntil;
  if (late && decoder.state == State::Escape) {
    out.keys.push_back(27);
    EndSequence(decoder);
    decoder.state = State::Tail;
    decoder.tailAfterEsc = true;
    return;
  }
  if (late && decoder.state == State::Csi && !decoder.overflow && AnswerPrefix(decoder.seq)) {
    decoder.state = State::Tail;
    decoder.tailFrom = decoder.seq.size();
    return;
  }
  FlushDecoder(decoder, out);
}

void FeedDecoderAt(KeyDecoder& decoder, std::string_view bytes, std::chrono::steady_clock::time_point now,
                   DecodedInput& out) {
  ExpireDecoder(decoder, now, out);
  FeedDecoder(decoder, bytes, out);
  decoder.lastByte = now;
}

std::chrono::steady_clock::time_point DecoderDeadline(const KeyDecoder& decoder) {
  if (decoder.state == State::Tail) {
    // Waiting for the rest to begin costs nothing: any other byte ends it.
    if (decoder.seq.size() == decoder.tailFrom) return decoder.lateAnswersUntil;
    return decoder.lastByte + kAnswerPieceWait;
  }
  const auto wait = decoder.lastByte < decoder.piecesUntil ? std::chrono::steady_clock::duration(kAnswerPieceWait)
                                                           : std::chrono::steady_clock::duration(kLoneEscapeWait);
  return std::max(decoder.lastByte + wait, decoder.answerHoldUntil);
}

std::string KeyBytes(uint8_t key) {
  if (key >= 0x20 && key < 0x7F) return std::string(1, static_cast<char>(key));
  switch (key) {
    case '\r': return "\r";
    case 0x1B: return "\x1b";
    case '\b': return "\x7f";
    default: break;
  }
  if (key <= 128) return {};  // scan code 0 is what the tables answer for "none"
  const auto scan = static_cast<uint8_t>(key - 128);
  for (const char final : std::string_view("PQRS")) {
    if (ScanForLetter(final) == scan) return std::string("\x1bO") + final;
  }
  for (const char final : std::string_view("ABCDHF")) {
    if (ScanForLetter(final) == scan) return std::string("\x1b[") + final;
  }
  for (int n = 1; n <= 24; ++n) {
    if (ScanForNumber(n) == scan) return "\x1b[" + std::to_string(n) + "~";
  }
  for (size_t i = 0; i < kAltLetter.size(); ++i) {
    if (kAltLetter[i] == scan) return std::string("\x1b") + static_cast<char>('a' + i);
  }
  return {};
}

std::string DecodeTypedLine(std::string_view typed, size_t maxChars) {
  std::string line;
  KeyDecoder utf8;
  DecodedInput in;
  for (size_t i = 0; i < typed.size(); ++i) {
    const auto b = static_cast<uint8_t>(typed[i]);
    if (b == 0x1B) {
      // A key sequence the line editor let through is not text.
      utf8.state = State::Ground;
      size_t j = i + 1;
      if (j < typed.size() && (typed[j] == '[' || typed[j] == 'O')) {
        const bool csi = typed[j] == '[';
        ++j;
        while (csi && j < typed.size() && (typed[j] < 0x40 || typed[j] > 0x7E)) ++j;
      }
      i = std::min(j, typed.size() - 1);
      continue;
    }
    if (b < 0x20 || b == 0x7F) {
      utf8.state = State::Ground;
      continue;
    }
    in.keys.clear();
    FeedDecoder(utf8, typed.substr(i, 1), in);
    for (uint8_t k : in.keys) {
      if (KeptInLine(k) && line.size() < maxChars) line.push_back(static_cast<char>(k));
    }
  }
  return line;
}

}  // namespace dd
