/*
 * Runs the program from start-up to farewell. RunSession sets up the screen and platform hooks,
 * reads the option letters, and then repeats passes of title screens and games while demo mode is
 * on. Each pass starts in InitPass, and PlayGames plays game after game until the answer to "Play
 * again?" is no. The functions share the global settings, session and roster, so their order
 * matters: display detection comes before the option letters, and both come before the first pass.
 */
#include "game/session.h"

#include <cctype>
#include <cstdint>
#include <string>
#include <vector>

#include "game/commands.h"
#include "game/dice.h"
#include "game/player_setup.h"
#include "game/standings.h"
#include "game/turn.h"
#include "platform/devices/mouse.h"
#include "platform/narration.h"
#include "platform/platform.h"
#include "platform/screen/screen.h"
#include "records/stats.h"
#include "records/top_ten.h"
#include "screens/farewell.h"
#include "screens/title.h"
#include "ui/attributes.h"
#include "ui/command_bar.h"
#include "ui/windows.h"
#include "ui/yes_no.h"

namespace dd {

namespace {

// Flips an option instead of setting it, so a letter given twice, as in "ss", leaves the option as
// it was. The cases are upper case; ParseCommandLine folds the letter first.
void Toggle(char letter) {
  switch (letter) {
    case 'B': settings.monochrome = !settings.monochrome; break;
    case 'D': settings.demoMode = !settings.demoMode; break;
    case 'F': settings.fastMode = !settings.fastMode; break;
    case 'M': settings.mouseOff = !settings.mouseOff; break;
    case 'N': settings.nextPlayerPrompt = !settings.nextPlayerPrompt; break;
    case 'P': settings.pipsOnDice = !settings.pipsOnDice; break;
    case 'R': settings.roundPrompt = !settings.roundPrompt; break;
    case 'S': settings.soundOn = !settings.soundOn; break;
    case 'T': settings.useTopTenFile = !settings.useTopTenFile; break;
    default: break;
  }
}

// Players are numbered from 1, so slot 0 of the names is skipped.
std::vector<std::string> Players() { return {roster.names.begin() + 1, roster.names.begin() + 1 + roster.playerCount}; }

void NarrateGameStart() {
  Narrate("Game " + std::to_string(roster.gameNumber) + ", five rounds: " + ListInWords(Players()) + ".");
}

// The best total wins, ties all win; the tables show it with an arrow.
void NarrateWinners() {
  // Every player whose total equals the best is collected: totals of 40, 55 and 55 name two
  // winners.
  const int16_t best = LeaderScore();
  std::vector<std::string> winners;
  for (int p = 1; p <= roster.playerCount; ++p) {
    if (roster.totals[p] == best) winners.push_back(roster.names[p]);
  }
  if (winners.empty()) {
    Narrate("Game over. Nobody scored, so nobody wins.");
  } else {
    Narrate("Game over. " + ListInWords(winners) + (winners.size() > 1 ? " win" : " wins") + " with " +
            std::to_string(best) + ".");
  }
}

}  // namespace

void InitOnce() {
  commandBar.exitQuestion = ConfirmExit;
  for (auto& slot : texts.otherProducts) slot.clear();
  roster.demoNames = {"", "Vop", "Dulie", "Quenora", "Tansy", "Orrick", "Fizzo"};
  texts.author = "Dicedare team";
  texts.address1 = "See the README of the";
  texts.address2 = "Dicedare source code";
  session.savedShiftState = ReadShiftState();
  stats.gamesCounted = 0;
}

void ParseCommandLine() {
  // The letters flip options, so they need the defaults as a starting point. With display code 1
  // monochrome starts on, and B turns it off.
  settings = Settings{};
  settings.monochrome = screen.displayCode == 1;
  for (const std::string& arg : CurrentPlatform().Arguments()) {
    const size_t n = arg.size() < 20 ? arg.size() : 20;
    // The cast to unsigned char is needed because toupper is undefined for negative char values.
    for (size_t i = 0; i < n; ++i) Toggle(static_cast<char>(std::toupper(static_cast<unsigned char>(arg[i]))));
  }
  SoundWanted(settings.soundOn);
  LoadFaceSet();
}

// Runs at the start of every pass. It assigns nothing to settings or roster itself, so options
// changed during a demo carry over to the next pass.
void InitPass() {
  DetectScreen();
  SeedRandomFromClock();
  windowStack.depth = 0;
  commandBar.barRow = 25;
  session.exitQuestionRow = 5;
  session.optionQuestionRow = 5;
  session.roundOptionRow = 10;
  session.nextPlayerOptionRow = 5;
  session.statsRow = 5;
  session.nextPlayerPromptRow = 1;
  session.roundPromptRow = 11;
  // With the M option set, the && stops before MouseDetect is called.
  mouse.mousePresent = !settings.mouseOff && MouseDetect();
  mouse.pointerWanted = false;
  if (mouse.mousePresent) {
    SetMouseLimits(1, 1, 80, 25);
    SetMousePos(1, 1);
  }
  topTenChanged = false;
  session.navigationKeys = KeyList{kUp, kDown, kLeft, kRight, kHome, kEnd};
  InitPalette();
  texts.version = "v1.1";
  texts.notice = "Free software (MIT)";
  texts.title = "Dicedare";
  texts.scoreFileStem = "DCDARE";
  for (int i = 1; i <= 4; ++i) texts.otherProducts[i].clear();
  commandBar.currentBar = NoBar;
  BeginTopTenPass();
  session.playAgain = false;
  // Makes the first game of the pass ask for names.
  session.samePlayers = false;
  session.playAgainstPC = true;
  SetCursorShape(HiddenCursor);
  mouse.buttons = 0;
}

// The round goes to 0, not 1, because PlayRound counts it up before using it.
void ResetTotals() {
  for (auto& t : roster.totals) t = 0;
  roster.currentRound = 0;
}

// The scorecard prints all five rounds from the start, so rounds not yet played must read 0.
void ClearRoundScores() {
  for (auto& player : roster.roundScores) player.fill(0);
}

void PlayGames() {
  do {
    ResetTotals();
    CurrentPlatform().SetGameUnderWay(true);
    if (!session.samePlayers) {
      EnterPlayerNames(9, 20);
      // RunSession clears this flag for each pass, so later games with new players keep the board
      // already drawn.
      if (!session.boardDrawn) {
        DrawGameBoard();
        session.boardDrawn = true;
      }
    }
    ClearRoundScores();
    // An endless demo stops counting rather than wrap to a negative number.
    if (roster.gameNumber < INT16_MAX) ++roster.gameNumber;
    session.demoGame = settings.demoMode;
    DrawGameTray(2, 26, "Game " + FormatNumber(roster.gameNumber, 2));
    NarrateGameStart();
    while (roster.currentRound < 5) PlayRound(3, 3);
    NarrateWinners();
    if (roster.playerCount > 1) ShowAllScores("End Of Game " + FormatNumber(roster.gameNumber, 2));
    UpdateStats();
    ShowStats();
    // False only for game 5 of a demo, which offers "no" so that the demo can return to the title
    // screens.
    session.playAgain = !(settings.demoMode && roster.gameNumber == 5);
    CurrentPlatform().SetGameUnderWay(false);
    AskYesNo(3, 27, "Play again?", session.playAgain, session.playAgain);
    if (session.playAgain) AskYesNo(5, 37, "Same players?", true, session.samePlayers);
  } while (session.playAgain);
}

void RunSession() {
  ResetVideoMemory();
  DetectScreen();
  CurrentPlatform().SetQuitHandler(StopOnSignal);
  CurrentPlatform().WatchFiles(TopTenFileNews);
  InitOnce();
  ParseCommandLine();
  do {
    InitPass();
    ShowPresentsScreen();
    ShowTitleScreen();
    session.boardDrawn = false;
    if (settings.useTopTenFile) LoadTopTen();
    // Demo mode is read after the pass, so its current state decides, not the one at start-up.
    PlayGames();
  } while (settings.demoMode);
  Farewell();
}

}  // namespace dd
