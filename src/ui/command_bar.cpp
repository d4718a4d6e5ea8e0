#include "ui/command_bar.h"

#include <string>

#include "platform/devices/mouse.h"
#include "platform/narration.h"
#include "platform/platform.h"
#include "platform/screen/screen.h"
#include "ui/attributes.h"
#include "ui/state.h"

namespace dd {

CommandBar commandBar;

namespace {

constexpr std::string_view kEnterSymbol = "\x11\xd9";  // the picture of the Enter key

// An option's letter, upper case while the option is on.
std::string OptionLetter(bool on, char letter) { return std::string(1, UpCaseIf(on, letter)); }

bool ComputerOnTurn() {
  const int p = roster.currentPlayer;
  return p >= 1 && p <= kMaxPlayers && (roster.isComputer[p] || session.computerPlaysPerson);
}

// The demo answers a prompt by itself after a second, unless the user
// presses a key or clicks first: that is returned instead, at once.
void WaitForDemoAnswer(bool showCursor) {
  for (int waited = 0; waited < 1000; waited += 10) {
    DelayMs(10);
    WaitKey(showCursor, KeyList{});
    if (LastKey != 0 || mouse.buttons > 0) return;
  }
}

// The legend on the bar and its clickable columns, offered to nobody.
void DrawCommand(uint8_t gap, std::string_view keyText, std::string_view label, KeyCode keyCode);

void ClearBarCells() {
  FillArea(commandBar.barRow, 1, 1, kScreenCols, palette.tableAttr, ' ');
  commandBar.barKeys.fill(0);
  commandBar.currentBar = NoBar;
  commandBar.offer = KeyOffer{};
}

// The exit question is open: an Esc at its own wait is only a key.
bool exitQuestionOpen = false;

// Asks the exit question when a demo's wait got Esc (the demo's bar offers
// Esc-Exit on every screen, the title screens and the tables included);
// true when it was asked.
bool AskExitInDemo() {
  if (!settings.demoMode || LastKey != kEsc || commandBar.exitQuestion == nullptr || exitQuestionOpen) return false;
  struct Open {
    Open() { exitQuestionOpen = true; }
    ~Open() { exitQuestionOpen = false; }
    Open(const Open&) = delete;
    Open& operator=(const Open&) = delete;
  } open;
  // The user's own key: the question waits its second, in a fast demo too.
  commandBar.demoUserTurn = true;
  commandBar.exitQuestion();
  LastKey = 0;
  return true;
}

}  // namespace

void NoBar() {}

void EmptyBar() {}

void AnyKeyBar() {
  AddCommand(CenterCol(15), "AnyKey", "-Continue", 0);
  OfferKey("Continue", kEnter);
}

void HelpBar() { AddCommand(CenterCol(17), kEnterSymbol, "-Done with help", kEnter); }

void DoneBar() {
  AddCommand(CenterCol(15), "F1", "-Help", kF1);
  AddCommand(1, kEnterSymbol, "-Done", kEnter);
}

void YesNoBar() {
  AddCommand(CenterCol(33), "F1", "-Help", kF1);
  AddCommand(1, "Y", "es", 'Y');
  AddCommand(1, "N", "o", 'N');
  AddCommand(1, "\x1b\x1a", "-Point", 0);
  AddCommand(1, kEnterSymbol, "-Select", 0);
}

void TurnBar() {
  AddCommand(CenterCol(78), "F1", "-Help", kF1);
  AddCommand(1, "\x18", "-Push", kUp);
  AddCommand(1, "\x19", "-Stop", kDown);
  AddCommand(1, "A", "llScores", 'A');
  AddCommand(1, OptionLetter(settings.soundOn, 's'), "ound", 'S');
  AddCommand(1, OptionLetter(settings.fastMode, 'f'), "ast", 'F');
  AddCommand(1, "T", "opTen", 'T');
  AddCommand(1, "I", "nfo", 'I');
  AddCommand(1, "W", "in/Loss", 'W');
  AddCommand(1, OptionLetter(settings.nextPlayerPrompt, 'n'), "", 'N');
  AddCommand(1, OptionLetter(settings.roundPrompt, 'r'), "", 'R');
  AddCommand(1, OptionLetter(settings.pipsOnDice, 'p'), "", 'P');
  AddCommand(1, "Esc", "-Exit", kEsc);
}

void PromptBar() {
  AddCommand(CenterCol(64), "F1", "-Help", kF1);
  AddCommand(1, kEnterSymbol, "-Continue", kEnter);
  AddCommand(1, OptionLetter(settings.soundOn, 's'), "ound", 'S');
  AddCommand(1, OptionLetter(settings.fastMode, 'f'), "ast", 'F');
  AddCommand(1, "T", "opTen", 'T');
  AddCommand(1, "I", "nfo", 'I');
  AddCommand(1, "W", "in/Loss", 'W');
  AddCommand(1, OptionLetter(settings.roundPrompt, 'r'), "", 'R');
  AddCommand(1, OptionLetter(settings.nextPlayerPrompt, 'n'), "", 'N');
  AddCommand(1, "Esc", "-Exit", kEsc);
}

void NamesBar() {
  const bool withMouse = mouse.mousePresent;
  AddCommand(CenterCol(withMouse ? 67 : 52), "F1", "-Help", kF1);
  AddCommand(1, "F2", "-Color", kF2);
  AddCommand(1, "F3", "-Redo", kF3);
  if (withMouse) {
    // One unbroken run of capitals; a click types that letter. The line
    // editor under this bar offers typing: a screen's own keyboard does
    // better than 26 buttons.
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
      DrawCommand(letter == 'A' ? 1 : 0, std::string(1, letter), "", static_cast<KeyCode>(letter));
    }
  }
  AddCommand(1, kEnterSymbol, "-Done", withMouse ? kEnter : 0);
  AddCommand(1, "Esc", "-Exit", kEsc);
}

void ClearBar() {
  ClearBarCells();
  OfferPromptKeys();
}

void AddCommand(uint8_t gap, std::string_view keyText, std::string_view label, KeyCode keyCode) {
  DrawCommand(gap, keyText, label, keyCode);
  if (keyCode != 0) OfferKey(std::string(keyText).append(label), keyCode);
}

void OfferKey(std::string_view label, KeyCode keyCode) {
  commandBar.offer.keys.push_back(OfferedKey{.label = std::string(label), .key = keyCode});
}

void OfferPromptKeys(const KeyOffer& also) {
  KeyOffer now = commandBar.offer;
  now.keys.insert(now.keys.end(), also.keys.begin(), also.keys.end());
  now.typing = now.typing || also.typing;
  now.text = also.text;
  now.takes = also.takes;
  if (now == commandBar.offered) return;
  commandBar.offered = now;
  CurrentPlatform().OfferKeys(now);
}

namespace {

void DrawCommand(uint8_t gap, std::string_view keyText, std::string_view label, KeyCode keyCode) {
  CommandBar& bar = commandBar;
  bar.barNextCol = static_cast<uint8_t>(bar.barNextCol + gap);
  const size_t width = keyText.size() + label.size();
  for (size_t i = 0; i < width; ++i) {
    const size_t col = bar.barNextCol + i;
    if (col >= 1 && col <= kScreenCols) bar.barKeys[col] = keyCode;
  }
  WriteAt(bar.barRow, bar.barNextCol, palette.barKeyAttr, keyText);
  bar.barNextCol = static_cast<uint8_t>(bar.barNextCol + keyText.size());
  WriteAt(bar.barRow, bar.barNextCol, palette.barLabelAttr, label);
  bar.barNextCol = static_cast<uint8_t>(bar.barNextCol + label.size());
}

}  // namespace

void InstallBar(BarBuilder builder) {
  ClearBarCells();
  commandBar.barNextCol = 0;
  if (settings.demoMode) {
    AddCommand(CenterCol(20), "", "(Demo Mode)", 0);
    AddCommand(1, "Esc", "-Exit", kEsc);
  } else if (builder != nullptr) {
    builder();
  }
  commandBar.currentBar = builder;
  OfferPromptKeys();
}

bool LeftClick() { return mouse.buttons == 1; }

void WaitKey(bool showCursor, const KeyList& keys) {
  if (mouse.mousePresent && mouse.buttons > 0) WaitForRelease();
  LastKey = 0;
  SetCursorVisible(showCursor);
  for (;;) {
    if (KeyWaiting()) {
      LastKey = ReadKeyByte();
      if (LastKey == 0 && KeyWaiting()) LastKey = static_cast<KeyCode>(ReadKeyByte() + 128);
    }
    if (LastKey == 0 && mouse.mousePresent) {
      mouse.buttons = 0;
      MouseStatus(mouse.buttons, mouse.mouseCol, mouse.mouseRow);
      if (mouse.buttons == 1 && MouseInSpot(commandBar.barRow, 1, 1, kScreenCols)) {
        LastKey = commandBar.barKeys[mouse.mouseCol];
      }
    }
    // Answered No, the demo goes on: the wait saw nothing.
    if (AskExitInDemo()) {
      mouse.buttons = 0;
      LastKey = 0;
    }
    if (LastKey != 0 || mouse.buttons > 0 || keys.empty()) return;
    CurrentPlatform().IdleWait();
  }
}

void GetCommandKey(const HelpTopic& helpTopic, BarBuilder builder, bool showCursor, const KeyList& keys,
                   const KeyOffer& also) {
  KeyList waitKeys = keys;
  // The demo answers its own prompts; a person's question waits for them.
  const bool demoAnswers = settings.demoMode && !commandBar.personAsks;
  commandBar.demoAnswered = false;
  SayQuestionAgain();
  if (builder != commandBar.currentBar) InstallBar(builder);
  const bool pointer = mouse.mousePresent && mouse.pointerWanted;
  if (pointer) ShowMouse();
  for (;;) {
    // Every pass looks afresh, in demo mode too (where the wait only looks
    // once): a key or click is taken once and never handed back a second
    // time. A key left in LastKey by the caller (a command key whose window
    // is asking now) must not answer that window, over and over.
    if (demoAnswers) waitKeys = KeyList{};
    // Again on every pass: a window opened on the way (help) offered its own.
    OfferPromptKeys(also);
    WaitKey(showCursor, waitKeys);
    if (demoAnswers && LastKey == 0 && mouse.buttons <= 0) {
      if (settings.fastMode && !commandBar.demoUserTurn) {
        // The answer takes no time, but the prompt still shows for a moment,
        // so a fast demo flickers past instead of running unseen.
        CurrentPlatform().Present();
      } else {
        WaitForDemoAnswer(showCursor);
      }
      if (LastKey == 0 && mouse.buttons <= 0) {
        LastKey = kEnter;
        commandBar.demoUserTurn = false;
        commandBar.demoAnswered = true;
      }
    }
    if (demoAnswers && LastKey != kEnter) commandBar.demoUserTurn = true;
    bool helpShown = false;
    if (LastKey == kF1 && !helpTopic.title.empty()) {
      ShowHelp(helpTopic);
      if (mouse.mousePresent) WaitForRelease();
      helpShown = true;
    }
    if (LastKey != 0 || mouse.buttons > 0 || ComputerOnTurn()) break;
    // A wait that only looks once (the line editor's) sleeps here instead,
    // but only when the look found nothing: after help a key may be waiting.
    if (waitKeys.empty() && !helpShown) CurrentPlatform().IdleWait();
  }
  if (pointer) HideMouse();
}

}  // namespace dd
