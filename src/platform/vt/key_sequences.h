// What a complete sequence from the terminal means: a key, a mouse report
// or an answer to a question. Pure; the key decoder gathers the bytes.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/vt/key_decoder.h"

namespace dd {

inline bool IsDigit(uint8_t b) { return b >= '0' && b <= '9'; }

// An extended key: 0, then its scan code.
void EmitScan(DecodedInput& out, uint8_t scan);
// A button report in the terminal's cells; motion and the wheel are dropped.
void EmitMouse(DecodedInput& out, int code, bool pressed, int col, int row);

// The parameters and final byte of an answer (DispatchCsi's seq and final);
// false when they are no answer and may be a key.
bool TakeAnswer(KeyDecoder& d, std::string_view seq, char final, DecodedInput& out);
// Bytes that may begin the parameters of an answer.
bool AnswerPrefix(std::string_view seq);

// A CSI sequence (its parameters and final byte) or an SS3 one.
void DispatchCsi(KeyDecoder& d, std::string_view seq, char final, DecodedInput& out);
void DispatchSs3(std::string_view seq, char final, DecodedInput& out);

}  // namespace dd
