// The Yes/No question in its small box.
#pragma once

#include <cstdint>
#include <string_view>

namespace dd {

// Column value that centres the box.
constexpr uint8_t kCentred = 99;

void AskYesNo(uint8_t row, uint8_t column, std::string_view question, bool defaultAnswer, bool& answer);
// A question the person opened with a key of their own (a command key,
// Esc, Alt-C): in a demo too it waits for their answer, as at any prompt.
void AskPersonYesNo(uint8_t row, uint8_t column, std::string_view question, bool defaultAnswer, bool& answer);

}  // namespace dd
