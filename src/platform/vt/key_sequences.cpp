/*
 * Turns one complete terminal sequence into key bytes, mouse events or answers appended to
 * DecodedInput. DispatchCsi tries an SGR mouse report, then TakeAnswer, then the key tables, since
 * one final byte can have several meanings; DispatchSs3 yields only keys. The decoder's
 * cursorReportsOwed carries over between calls and settles whether a short R sequence is a cursor
 * report or F3. A sequence that fits nothing adds no output.
 */
#include "platform/vt/key_sequences.h"

#include <algorithm>
#include <charconv>
#include <vector>

#include "platform/vt/key_tables.h"

namespace dd {

namespace {

// Numbers separated by ';'; an empty field is -1. False when anything but
// digits and separators is there.
bool ParseParams(std::string_view text, std::vector<int>& params) {
  params.clear();
  size_t start = 0;
  for (;;) {
    // Past the last separator find gives npos, which min turns into the end of the text. "1;;5"
    // gives 1, -1, 5, and an empty text gives a single -1, so after success callers may read p[0]
    // or p.back() without a size check.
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

void DispatchSgrMouse(std::string_view params, char final, DecodedInput& out) {
  std::vector<int> p;
  if (!ParseParams(params, p) || p.size() != 3 || p[0] < 0) return;
  EmitMouse(out, p[0], final == 'M', p[1], p[2]);
}

// xterm's highest modifier parameter: "CSI 1 ; m R" up to here may be F3.
constexpr int kMaxModifier = 16;

// xterm's modifier parameter for Ctrl alone (1 + 4).
constexpr int kCtrlModifier = 5;

}  // namespace

void EmitScan(DecodedInput& out, uint8_t scan) {
  out.keys.push_back(0);
  out.keys.push_back(scan);
}

void EmitMouse(DecodedInput& out, int code, bool pressed, int col, int row) {
  // Motion (32) and wheel or extra buttons (64, 128) are of no use here.
  if ((code & (32 | 64 | 128)) != 0) return;
  if (col < 1 || row < 1) return;
  TermMouseEvent e;
  // Only the low two bits name the button, so modifier bits don't matter: code 16 is still Left. A
  // 3 names no button and becomes a release of them all, whatever pressed said.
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
  // CSI 1;5R is either Ctrl+F3 or the cursor at row 1, column 5, and is an answer only while a
  // report is owed. CSI 24;80R is beyond any modifier and is taken even when none is owed, so the
  // decrement below needs its own check.
  if (mayBeKey && d.cursorReportsOwed == 0) return false;
  if (d.cursorReportsOwed > 0) --d.cursorReportsOwed;
  out.answers.push_back(TermAnswer{.kind = TermAnswer::Kind::CursorPosition, .row = p[0], .col = p[1]});
  return true;
}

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
      // CSI 5~ is PgUp, 73; CSI 5^ and CSI 5;5~ both give 132, PgUp with Ctrl. A missing number
      // arrives as -1, for which ScanForNumber returns 0.
      scan = ScanForNumber(p[0]);
      ctrl = final == '^' || (final == '~' && p.size() >= 2 && p[1] == kCtrlModifier);
      break;
    case 'a':
    case 'b':
    case 'c':
    case 'd': scan = kRxvtShiftArrows[final - 'a']; break;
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
    // The modifier is the last parameter, so ESC O 5 C and ESC O 1;5 C both turn Right, 77, into
    // 116.
    modifier = p.back();
  }
  if (final >= 'a' && final <= 'd') {
    EmitScan(out, kRxvtCtrlArrows[final - 'a']);
    return;
  }
  const uint8_t scan = ScanForLetter(final);
  if (scan == 0) return;
  EmitScan(out, modifier == kCtrlModifier ? WithCtrl(scan) : scan);
}

}  // namespace dd
