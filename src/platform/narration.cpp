/*
 * Turns code page 437 screen text into speakable UTF-8 and hands it to the current platform,
 * skipping text with nothing left to say. Waiting questions form a stack through a pointer to the
 * innermost one: constructing an AskedQuestion pushes and says it, destroying it pops it and marks
 * the one beneath as due again. SayQuestionAgain then repeats that one once. Questions must
 * therefore end in the reverse order of their start.
 */
#include "platform/narration.h"

#include <utility>

#include "platform/platform.h"
#include "platform/screen/cp437.h"

namespace dd {

namespace {

constexpr char kEnterLeft = '\x11';  // the Enter key's picture is two glyphs: ◄┘
constexpr char kEnterRight = '\xd9';

// Glyphs that only draw: shades, frames, blocks and the small square.
bool DrawsOnly(uint8_t byte) { return (byte >= 176 && byte <= 223) || byte == 254; }

std::string_view KeyWord(uint8_t byte) {
  switch (byte) {
    case 24: return "Up";
    case 25: return "Down";
    case 26: return "Right";
    case 27: return "Left";
    default: return {};
  }
}

void AddBlank(std::string& out) {
  if (!out.empty() && out.back() != ' ') out.push_back(' ');
}

}  // namespace

std::string SpokenText(std::string_view cp437) {
  std::string out;
  for (size_t i = 0; i < cp437.size(); ++i) {
    const auto byte = static_cast<uint8_t>(cp437[i]);
    // Tested before the single-byte cases: on its own 0x11 counts as a control character and 0xd9
    // as a frame, so each would become a blank.
    if (cp437[i] == kEnterLeft && i + 1 < cp437.size() && cp437[i + 1] == kEnterRight) {
      out.append("Enter");
      ++i;
    } else if (!KeyWord(byte).empty()) {
      out.append(KeyWord(byte));
    } else if (byte <= 32 || byte == 127 || byte == 255 || DrawsOnly(byte)) {
      AddBlank(out);
    } else {
      // A mark never follows a blank left by a dropped glyph: "A B," not "A B ,".
      if (!out.empty() && out.back() == ' ' && std::string_view(",.;:!?").find(cp437[i]) != std::string_view::npos &&
          i > 0 && cp437[i - 1] != ' ') {
        out.pop_back();
      }
      out.append(Cp437Utf8(byte));
    }
  }
  if (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

void Narrate(std::string_view cp437) {
  const std::string text = SpokenText(cp437);
  if (!text.empty()) CurrentPlatform().Narrate(text);
}

namespace {
AskedQuestion* asked = nullptr;  // the innermost question waiting
}  // namespace

AskedQuestion::AskedQuestion(std::string words) : words_(std::move(words)), outer_(asked) {
  asked = this;
  Narrate(words_);
}

AskedQuestion::~AskedQuestion() {
  asked = outer_;
  if (outer_ != nullptr) outer_->again_ = true;
}

void AskedQuestion::Change(std::string words) {
  words_ = std::move(words);
  // The new words are said at once, so a repeat still due is dropped.
  again_ = false;
  Narrate(words_);
}

void SayQuestionAgain() {
  if (asked == nullptr || !asked->again_) return;
  asked->again_ = false;
  Narrate(asked->words_);
}

std::string ListInWords(std::span<const std::string> items) {
  std::string out;
  for (size_t i = 0; i < items.size(); ++i) {
    // Of three items, the second follows ", " and the third " and ".
    if (i > 0) out.append(i + 1 == items.size() ? " and " : ", ");
    out.append(items[i]);
  }
  return out;
}

}  // namespace dd
