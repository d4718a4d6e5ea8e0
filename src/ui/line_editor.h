// One line of text edited in a fixed field (the player names).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "ui/command_bar.h"
#include "ui/help.h"

namespace dd {

constexpr size_t kEditMax = 80;

// mode 'N': digits only; 'U': letters upper-cased; anything else: every
// printable character as typed. Returns with the ending key in LastKey.
void EditLine(uint8_t row, uint8_t column, uint8_t width, uint8_t attr, char mode, bool trimLeft, bool trimRight,
              std::string initial, std::string& text, const HelpTopic& helpTopic, BarBuilder builder);
void ShowField(uint8_t row, uint8_t column, uint8_t width, uint8_t attr, std::string_view text);
std::string TrimText(std::string text, bool trimLeft, bool trimRight);
void StepUp(int16_t& value, int16_t step, int16_t low, int16_t high, bool wrap);
void StepDown(int16_t& value, int16_t step, int16_t low, int16_t high, bool wrap);

}  // namespace dd
