// The command bar on the bottom row, and the prompt loop every wait for the
// user goes through.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "platform/platform.h"
#include "ui/help.h"
#include "ui/keys.h"

namespace dd {

// Writes one bar's legends with AddCommand; compared by identity.
using BarBuilder = void (*)();

struct CommandBar {
  uint8_t barRow = 25;
  uint8_t barNextCol = 0;
  std::array<KeyCode, 81> barKeys{};  // by column 1..80
  BarBuilder currentBar = nullptr;    // set to NoBar at start-up
  // In demo mode: the user pressed a key or clicked, and what that opened
  // has not been answered yet. A fast demo then still gives the user its
  // second to answer (say, Yes to "Exit?") instead of answering at once.
  bool demoUserTurn = false;
  // A question the person opened with a key is up: in a demo its waits
  // wait for the person, as outside one.
  bool personAsks = false;
  // The last prompt loop was answered by the demo itself, not by a key.
  bool demoAnswered = false;
  // The keys the bar's legends stand for, as built; and what the platform
  // was last told the prompt on view answers to.
  KeyOffer offer;
  KeyOffer offered;
  // What Esc opens during a demo, at any wait: the demo's bar offers
  // Esc-Exit everywhere, also where the prompt itself takes no command key
  // (a table, a question). Set by the game; nullptr leaves Esc to the caller.
  void (*exitQuestion)() = nullptr;
};

extern CommandBar commandBar;

void NoBar();
void EmptyBar();
void AnyKeyBar();
void HelpBar();
void DoneBar();
void YesNoBar();
void TurnBar();
void PromptBar();
void NamesBar();

void ClearBar();
void AddCommand(uint8_t gap, std::string_view keyText, std::string_view label, KeyCode keyCode);
void InstallBar(BarBuilder builder);
// For bar builders: a key the bar answers to without a legend that says so
// (any key continues).
void OfferKey(std::string_view label, KeyCode keyCode);
// Tells the platform what the prompt on view answers to, when that changed:
// the bar's keys, and also the prompt's own keys and typing.
void OfferPromptKeys(const KeyOffer& also = {});
// Waits for a key or a click (looks once when keys is empty); the result is
// in LastKey, the mouse reading in the mouse state.
void WaitKey(bool showCursor, const KeyList& keys);
// also: what the prompt answers to beyond its bar's legends, for OfferPromptKeys.
void GetCommandKey(const HelpTopic& helpTopic, BarBuilder builder, bool showCursor, const KeyList& keys,
                   const KeyOffer& also = {});

// True when the last wait ended with the left button alone.
bool LeftClick();

}  // namespace dd
