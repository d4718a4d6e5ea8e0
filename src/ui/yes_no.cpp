/*
 * Asks a Yes/No question in a pop-up box and waits until a letter, a click or Enter settles it.
 * AskYesNo saves the screen, draws the box, then loops: each key in LastKey updates the answer,
 * and ShowChoice moves the highlight to match. AskPersonYesNo runs the same question with
 * commandBar.personAsks set.
 */
#include "ui/yes_no.h"

#include <string>

#include "platform/devices/mouse.h"
#include "platform/narration.h"
#include "platform/platform.h"
#include "platform/screen/screen.h"
#include "ui/attributes.h"
#include "ui/command_bar.h"
#include "ui/help.h"
#include "ui/keys.h"
#include "ui/windows.h"

namespace dd {

namespace {

constexpr size_t kQuestionMax = 60;

bool IsYes(KeyCode k) { return k == 'Y' || k == 'y'; }
bool IsNo(KeyCode k) { return k == 'N' || k == 'n'; }

// Only attributes change: the texts "Yes" and "No" stay where they are.
// mid - 2 .. mid + 2 is " Yes ", mid + 3 .. mid + 6 is " No ".
void ShowChoice(int row, int mid, bool yes) {
  const Palette& p = palette;
  // The blank before each word shares the attribute of its first letter, the key to press; the
  // rest of the word has its own.
  SetAreaAttr(row, mid - 2, 1, 2, yes ? p.choiceOnKeyAttr : p.choiceOffKeyAttr);
  SetAreaAttr(row, mid, 1, 3, yes ? p.choiceOnAttr : p.choiceOffAttr);
  SetAreaAttr(row, mid + 3, 1, 2, yes ? p.choiceOffKeyAttr : p.choiceOnKeyAttr);
  SetAreaAttr(row, mid + 5, 1, 2, yes ? p.choiceOffAttr : p.choiceOnAttr);
}

}  // namespace

void AskYesNo(uint8_t row, uint8_t column, std::string_view question, bool defaultAnswer, bool& answer) {
  question = question.substr(0, kQuestionMax);
  const int n = static_cast<int>(question.size());
  if (column == kCentred) column = CenterCol(static_cast<uint8_t>(n + 4));
  // Set before the push, so the caller gets the default if the window stack is full and nothing is
  // asked.
  answer = defaultAnswer;
  // One row and one column more than the box, to save what its shadow covers.
  if (!PushWindow(row, column, 5, static_cast<uint8_t>(n + 5))) {
    LastKey = 0;
    return;
  }
  // With 20 characters at column 28, mid is 38: Yes takes columns 36 to 40 and No 41 to 44.
  const int mid = column + n / 2;
  const int choiceRow = row + 2;
  DrawBox(row, column, 4, static_cast<uint8_t>(n + 4), 2, palette.questionFrameAttr, palette.questionTextAttr,
          palette.shadowAttr, kNoAttr, "");
  WriteAt(row + 1, column + 2, palette.questionTextAttr, question);
  WriteAt(choiceRow, mid - 1, palette.questionTextAttr, "Yes  No");
  ShowChoice(choiceRow, mid, answer);
  // Built before the loop, while answer still holds the default that Enter would give.
  const AskedQuestion asked(std::string(question) + " Y for yes, N for no, Enter for " + (answer ? "yes." : "no."));

  // '4' and '6' are what the keypad arrows type with Num Lock on.
  static constexpr KeyList kKeys{'Y', 'N', 'y', 'n', kEnter, kLeft, kRight};
  for (;;) {
    const bool before = answer;
    GetCommandKey(kHelpYesNo, YesNoBar, false, kKeys);
    // A click on a choice becomes its letter, so it sets the answer and ends the loop just as
    // typing does.
    if (LeftClick()) {
      if (MouseInSpot(choiceRow, mid - 2, 1, 5)) LastKey = 'Y';
      if (MouseInSpot(choiceRow, mid + 3, 1, 4)) LastKey = 'N';
    }
    if (LastKey == kLeft || LastKey == '4' || IsYes(LastKey)) answer = true;
    if (LastKey == kRight || LastKey == '6' || IsNo(LastKey)) answer = false;
    ShowChoice(choiceRow, mid, answer);
    // Arrows only move the highlight; Enter accepts whichever answer is highlighted.
    if (IsYes(LastKey) || IsNo(LastKey) || LastKey == kEnter) break;
    if (answer != before) Narrate(answer ? "Yes" : "No");
  }
  // A letter answers at once; let the final highlight be seen.
  if (LastKey != kEnter) DelayMs(100);
  PopWindow();
  // Marks the key as consumed, so that the caller does not act on it again.
  LastKey = 0;
}

void AskPersonYesNo(uint8_t row, uint8_t column, std::string_view question, bool defaultAnswer, bool& answer) {
  // Given back however the question ends (a stop unwinds through it).
  struct Asking {
    // Restoring the former value, not false, keeps the flag set for an outer question when calls
    // nest.
    bool outer = commandBar.personAsks;
    Asking() { commandBar.personAsks = true; }
    ~Asking() { commandBar.personAsks = outer; }
    Asking(const Asking&) = delete;
    Asking& operator=(const Asking&) = delete;
  } asking;
  AskYesNo(row, column, question, defaultAnswer, answer);
}

}  // namespace dd
