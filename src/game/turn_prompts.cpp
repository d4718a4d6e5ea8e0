/*
 * Shows the two boxes that hold the game before a turn until Enter or a click. Each saves the
 * screen under it, draws its message, waits in WaitOnBox and restores the screen.
 */
#include "game/turn_prompts.h"

#include <string>

#include "game/commands.h"
#include "game/session.h"
#include "platform/devices/mouse.h"
#include "platform/narration.h"
#include "ui/attributes.h"
#include "ui/command_bar.h"
#include "ui/windows.h"

namespace dd {

namespace {

// Waits for Enter or a click on the box, with the command keys working.
void WaitOnBox(const HelpTopic& topic, int row, int col, int width, const std::string& text) {
  const AskedQuestion asked(text);
  do {
    GetCommandKey(topic, PromptBar, false, KeyList{kEnter}, UnlistedCommandKeys());
    // Only clicks within the three-row box count as Enter; other keys go to the command dispatch
    // and the wait continues.
    if (LeftClick() && MouseInSpot(row, col, 3, width)) LastKey = kEnter;
    DispatchCommandKey();
  } while (LastKey != kEnter);
  // Keeps this Enter from reaching whatever reads LastKey next.
  LastKey = 0;
}

}  // namespace

void ShowNextPlayerPrompt() {
  const int p = roster.currentPlayer;
  const std::string& name = roster.names[p];
  // The text is 21 characters plus the name; the other 4 are room around it.
  const auto w = static_cast<uint8_t>(name.size() + 25);
  const uint8_t col = CenterCol(w);
  const uint8_t row = session.nextPlayerPromptRow;
  PushWindow(row, col, 4, static_cast<uint8_t>(w + 5));
  const std::string text = "Press \x11\xd9 for " + name + "'s turn.";
  MessageBox(row, col, DarkColor(p), text);
  WaitOnBox(kHelpNextPlayer, row, col, w, text);
  PopWindow();
}

void ShowRoundPrompt() {
  const int p = roster.currentPlayer;
  const uint8_t col = CenterCol(36);
  const uint8_t row = session.roundPromptRow;
  PushWindow(row, col, 4, 36);
  const std::string text = "Press \x11\xd9 to start your round #" + FormatNumber(roster.currentRound, 1);
  MessageBox(row, col, DarkColor(p), text);
  WaitOnBox(kHelpRoundPrompt, row, col, 35, text + ".");
  PopWindow();
}

}  // namespace dd
