/*
 * Acts on the key held in the shared LastKey. DispatchTurnKey tries the keys for a turn first and
 * passes the rest to DispatchCommandKey. A handled key is cleared to 0, while an unknown one stays
 * in LastKey for the caller. The option questions write their answers straight into settings.
 */
#include "game/commands.h"

#include <string>

#include "game/dice.h"
#include "game/standings.h"
#include "platform/platform.h"
#include "records/stats.h"
#include "records/top_ten.h"
#include "screens/fake_prompt.h"
#include "screens/farewell.h"
#include "screens/program_info.h"
#include "ui/attributes.h"
#include "ui/keys.h"
#include "ui/state.h"
#include "ui/yes_no.h"

namespace dd {

namespace {

// Asks the question with the option's value as default and stores the answer.
void AskOption(uint8_t row, std::string_view question, bool& option) {
  AskPersonYesNo(row, kCentred, question, option, option);
}

// Folds a to z so one case label serves both forms: 'd' becomes 'D'. Other codes pass unchanged.
KeyCode Upper(KeyCode k) { return (k >= 'a' && k <= 'z') ? static_cast<KeyCode>(k - 'a' + 'A') : k; }

}  // namespace

void AskSound() {
  AskOption(session.optionQuestionRow, "   Sounds on?   ", settings.soundOn);
  // Must follow the question, so that it passes on the new answer.
  SoundWanted(settings.soundOn);
}

void AskFastMode() { AskOption(session.optionQuestionRow, "  Fast mode on?  ", settings.fastMode); }

void AskDemoMode() { AskOption(session.optionQuestionRow, "  Demo mode on?  ", settings.demoMode); }

void AskPips() {
  AskOption(session.optionQuestionRow, "  Pips (dots) on dice?  ", settings.pipsOnDice);
  LoadFaceSet();
}

void AskRoundPrompt() {
  AskOption(session.roundOptionRow, "  \"Press \x11\xd9 to start round\" messages?", settings.roundPrompt);
}

void AskNextPlayerPrompt() {
  AskOption(session.nextPlayerOptionRow, "  \"Press \x11\xd9 for next player's turn\" messages?",
            settings.nextPlayerPrompt);
}

void ConfirmExit() {
  bool leave = false;
  AskPersonYesNo(session.exitQuestionRow, kCentred, "Exit " + texts.title + "?", false, leave);
  if (leave) Farewell();
  // Reached on No. A key left here could end a caller's loop that waits for kEnter in LastKey.
  LastKey = 0;
}

void DispatchCommandKey() {
  switch (Upper(LastKey)) {
    case kEsc: ConfirmExit(); break;
    case 'B': ShowFakePrompt(); break;
    case 'D': AskDemoMode(); break;
    case 'F': AskFastMode(); break;
    case 'I': ShowProgramInfo(DispatchCommandKey); break;
    case 'N': AskNextPlayerPrompt(); break;
    case 'R': AskRoundPrompt(); break;
    case 'S': AskSound(); break;
    case 'T':
      // The latest table: other games may have saved since.
      if (settings.useTopTenFile) LoadTopTen();
      ShowTopTen(0);
      break;
    case 'W': ShowStats(); break;
    default: return;  // not a command key: left for the caller
  }
  LastKey = 0;
}

KeyOffer UnlistedCommandKeys() {
  // With demo mode on the label reads "Demo", otherwise "demo"; the key offered is 'D' in both
  // cases.
  KeyOffer offer;
  // An option's letter is a capital while the option is on, as on the bar.
  offer.keys = {OfferedKey{.label = "B-Hide", .key = 'B'},
                OfferedKey{.label = std::string(1, UpCaseIf(settings.demoMode, 'd')) + "emo", .key = 'D'}};
  return offer;
}

void DispatchTurnKey() {
  switch (Upper(LastKey)) {
    case 'A': ShowAllScores(""); break;
    case 'P': AskPips(); break;
    // Returns instead of breaking, because the reset below would wipe a key that
    // DispatchCommandKey left for the caller.
    default: DispatchCommandKey(); return;
  }
  LastKey = 0;
}

}  // namespace dd
