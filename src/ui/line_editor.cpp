#include "ui/line_editor.h"

#include "platform/screen/screen.h"
#include "ui/attributes.h"
#include "ui/keys.h"

namespace dd {

namespace {

// The refusal beep of the editor and of the number steppers.
void Refuse() { PlayTone(220, 100); }

int16_t Limit(int16_t pos, int width) {
  if (pos > width) pos = static_cast<int16_t>(width);
  if (pos < 1) pos = 1;
  return pos;
}

// A non-blank whose left neighbour is a blank; pos is 1-based.
bool IsWordStart(const std::string& text, int pos) {
  // The bounds come first, so both indexes stay inside the text. In "Al Bo" position 4 qualifies:
  // index 3 is 'B' and index 2 is a blank.
  return pos >= 2 && pos <= static_cast<int>(text.size()) && text[pos - 1] != ' ' && text[pos - 2] == ' ';
}

bool IsBlankOrNull(char c) { return c == ' ' || c == '\0'; }

// Applies the character mode; false when the character is not accepted.
bool AcceptChar(char mode, KeyCode& key) {
  if (mode == 'N') return key >= '0' && key <= '9';
  // EditLine passes LastKey itself by reference, so the capital is what gets inserted.
  if (mode == 'U' && key >= 'a' && key <= 'z') key = static_cast<KeyCode>(key - 'a' + 'A');
  return true;
}

// The characters the editor inserts in a mode, as a touch screen's field
// should take them.
std::string CharsTaken(char mode) {
  std::string taken;
  for (KeyCode k = 32; k <= 126; ++k) {
    KeyCode typed = k;
    if (AcceptChar(mode, typed)) taken += static_cast<char>(k);
  }
  return taken;
}

// The line being edited and the editor's place in it; pos is 1-based.
struct LineEdit {
  std::string& text;
  int width;
  char mode;
  int16_t pos = 1;
  bool insertMode = false;
};

void MoveWordLeft(LineEdit& e) {
  if (e.pos > 1) {
    do { --e.pos; } while (e.pos > 1 && !IsWordStart(e.text, e.pos));
  }
}

void MoveWordRight(LineEdit& e, int16_t length) {
  if (e.pos < e.width) {
    do { ++e.pos; } while (e.pos <= length && !IsWordStart(e.text, e.pos));
    if (e.pos > length) e.pos = static_cast<int16_t>(e.width);
  }
}

// A character typed at the editor's place; false when the mode refuses it.
void TypeChar(LineEdit& e, KeyCode& key, int16_t length) {
  if (!AcceptChar(e.mode, key)) return;
  const size_t at = e.pos - 1 < length ? static_cast<size_t>(e.pos - 1) : e.text.size();
  e.text.insert(at, 1, static_cast<char>(key));
  if (e.text.size() > kEditMax) e.text.resize(kEditMax);
  // Overwriting is inserting and then dropping the one replaced.
  if (!e.insertMode && static_cast<size_t>(e.pos) < e.text.size()) e.text.erase(static_cast<size_t>(e.pos), 1);
  ++e.pos;
}

// One key's effect on the line; false for a key that ends the editing.
bool ApplyKey(LineEdit& e, KeyCode& key) {
  const auto length = static_cast<int16_t>(e.text.size());
  switch (key) {
    case kEnd: e.pos = static_cast<int16_t>(length + 1); break;
    case kHome: e.pos = 1; break;
    case kLeft: StepDown(e.pos, 1, 1, static_cast<int16_t>(e.width), false); break;
    case kRight:
      // Only End reaches the place after the last character.
      StepUp(e.pos, 1, 1, length, false);
      break;
    case kCtrlLeft: MoveWordLeft(e); break;
    case kCtrlRight: MoveWordRight(e, length); break;
    case kIns:
      e.insertMode = !e.insertMode;
      SetCursorShape(e.insertMode ? screen.halfCursor : screen.normalCursor);
      break;
    case kDel:
      if (e.pos <= length) e.text.erase(static_cast<size_t>(e.pos - 1), 1);
      break;
    case kBackspace:
      if (e.pos >= 2 && e.pos - 1 <= length) e.text.erase(static_cast<size_t>(e.pos - 2), 1);
      --e.pos;
      break;
    default:
      if (key < 32 || key > 126) return false;
      TypeChar(e, key, length);
      break;
  }
  return true;
}

}  // namespace

void EditLine(uint8_t row, uint8_t column, uint8_t width, uint8_t attr, char mode, bool trimLeft, bool trimRight,
              std::string initial, std::string& text, const HelpTopic& helpTopic, BarBuilder builder) {
  SetCursorShape(screen.normalCursor);
  LineEdit edit{.text = text, .width = width, .mode = mode};
  text = initial.substr(0, kEditMax);

  const std::string taken = CharsTaken(mode);
  bool editing = true;
  while (editing) {
    SetCursorVisible(false);
    ShowField(row, column, width, attr, text);
    edit.pos = Limit(edit.pos, width);
    SetCursorVisible(true);
    SetCursorPos(row, column + edit.pos - 1);
    // An empty key list: every key comes back here, the editing ones included.
    KeyOffer typing;
    typing.typing = true;
    typing.text = text;
    typing.takes = taken;
    GetCommandKey(helpTopic, builder, true, KeyList{}, typing);
    editing = ApplyKey(edit, LastKey);
    edit.pos = Limit(edit.pos, width);
  }
  if (trimLeft || trimRight) text = TrimText(text, trimLeft, trimRight);
  SetCursorVisible(false);
}

void ShowField(uint8_t row, uint8_t column, uint8_t width, uint8_t attr, std::string_view text) {
  std::string field(text.substr(0, width));
  // Padding with blanks wipes what a longer text left in the field.
  field.resize(width, ' ');
  WriteAt(row, column, attr, field);
}

std::string TrimText(std::string text, bool trimLeft, bool trimRight) {
  if (trimLeft) {
    size_t first = 0;
    while (first < text.size() && IsBlankOrNull(text[first])) ++first;
    text.erase(0, first);
  }
  if (trimRight) {
    while (!text.empty() && IsBlankOrNull(text.back())) text.pop_back();
  }
  return text;
}

void StepUp(int16_t& value, int16_t step, int16_t low, int16_t high, bool wrap) {
  // A step that would pass high is never cut short: without wrap, 8 + 5 against a high of 10 stays
  // 8.
  if (value + step <= high) {
    value = static_cast<int16_t>(value + step);
  } else if (wrap) {
    value = static_cast<int16_t>(high - value + low);
  } else {
    Refuse();
  }
}

void StepDown(int16_t& value, int16_t step, int16_t low, int16_t high, bool wrap) {
  if (value - step >= low) {
    value = static_cast<int16_t>(value - step);
  } else if (wrap) {
    // From low this lands on high: in 1..7, 1 becomes 7 - (1 - 1) = 7.
    value = static_cast<int16_t>(high - (value - low));
  } else {
    Refuse();
  }
}

}  // namespace dd
