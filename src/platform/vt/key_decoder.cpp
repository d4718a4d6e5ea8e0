#include "platform/vt/key_decoder.h"

#include <algorithm>

#include "platform/screen/cp437.h"
#include "platform/vt/key_sequences.h"
#include "platform/vt/key_tables.h"

namespace dd {

namespace {

using State = KeyDecoder::State;

// Longer than any sequence we decode; anything beyond is swallowed whole.
constexpr size_t kMaxSequence = 32;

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

// Each state's step returns false when the byte did not belong to it and
// must be looked at again from Ground.

bool StepGround(KeyDecoder& d, uint8_t b, DecodedInput& out) {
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
}

void OpenSequence(KeyDecoder& d, State state) {
  d.state = state;
  d.seq.clear();
  d.overflow = false;
}

bool StepEscape(KeyDecoder& d, uint8_t b, DecodedInput& out) {
  if (b == '[' || b == 'O') {
    OpenSequence(d, b == '[' ? State::Csi : State::Ss3);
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
  if (IsDigit(b)) {
    EmitScan(out, kAltDigit[b - '0']);
    return true;
  }
  out.keys.push_back(27);
  return false;
}

// A new sequence cuts the open one short.
void RestartWithEscape(KeyDecoder& d) {
  EndSequence(d);
  d.state = State::Escape;
}

bool StepCsi(KeyDecoder& d, uint8_t b, DecodedInput& out) {
  if (b == 0x1B) {
    RestartWithEscape(d);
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
  if (d.seq.empty() && (b == '[' || b == 'M')) {
    d.state = b == '[' ? State::LinuxFn : State::X10;
    return true;
  }
  // rxvt ends Shift + key with '$', which is otherwise an intermediate.
  const bool rxvtShift = b == '$' && !d.seq.empty() && d.seq.find_first_not_of("0123456789") == std::string::npos;
  if (b < 0x40 && !rxvtShift) {
    AppendToSequence(d, b);
    return true;
  }
  if (!d.overflow) DispatchCsi(d, d.seq, static_cast<char>(b), out);
  EndSequence(d);
  return true;
}

bool StepSs3(KeyDecoder& d, uint8_t b, DecodedInput& out) {
  if (b == 0x1B) {
    RestartWithEscape(d);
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
}

// The Linux console's F1-F5: CSI [ A..E.
bool StepLinuxFn(KeyDecoder& d, uint8_t b, DecodedInput& out) {
  EndSequence(d);
  if (b >= 'A' && b <= 'E') {
    EmitScan(out, static_cast<uint8_t>(kScanF1 + (b - 'A')));
    return true;
  }
  return b >= 0x20 && b < 0x7F;  // a control byte is a key of its own
}

// X10 mouse reports: CSI M and three bytes, each 32 above its value.
bool StepX10(KeyDecoder& d, uint8_t b, DecodedInput& out) {
  d.seq.push_back(static_cast<char>(b));
  if (d.seq.size() == 3) {
    const auto at = [&](size_t i) { return static_cast<int>(static_cast<uint8_t>(d.seq[i])) - 32; };
    const int code = at(0);
    if (code >= 0) EmitMouse(out, code, true, at(1), at(2));
    EndSequence(d);
  }
  return true;
}

bool StepUtf8(KeyDecoder& d, uint8_t b, DecodedInput& out) {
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

bool Step(KeyDecoder& d, uint8_t b, DecodedInput& out) {
  switch (d.state) {
    case State::Ground: return StepGround(d, b, out);
    case State::Escape: return StepEscape(d, b, out);
    case State::Csi: return StepCsi(d, b, out);
    case State::Ss3: return StepSs3(d, b, out);
    case State::LinuxFn: return StepLinuxFn(d, b, out);
    case State::X10: return StepX10(d, b, out);
    case State::Tail: return StepTail(d, b, out);
    case State::Utf8: return StepUtf8(d, b, out);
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

}  // namespace dd
