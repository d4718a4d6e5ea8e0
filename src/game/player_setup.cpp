#include "game/player_setup.h"

#include <array>
#include <string>

#include "game/commands.h"
#include "game/session.h"
#include "platform/devices/mouse.h"
#include "platform/narration.h"
#include "platform/platform.h"
#include "platform/screen/screen.h"
#include "records/stats.h"
#include "ui/attributes.h"
#include "ui/command_bar.h"
#include "ui/line_editor.h"
#include "ui/windows.h"
#include "ui/yes_no.h"

namespace dd {

namespace {

// The first two players of a demo get two different demo names.
std::string PickDemoName(std::array<bool, 7>& used) {
  for (;;) {
    // Slot 0 of demoNames is blank, so the draw runs from 1 to 6; a name already used is drawn
    // again.
    const int k = RandomBelow(6) + 1;
    if (!used[k]) {
      used[k] = true;
      return roster.demoNames[k];
    }
  }
}

void DrawNamesBox(uint8_t row, uint8_t col, int p) {
  DrawBox(row, col, static_cast<uint8_t>(p + 2), 16, 1, MakeAttr(7, 14), kNoAttr, palette.shadowAttr, MakeAttr(7, 15),
          "");
  WriteAt(row, col + 1, MakeAttr(7, 0), " Player Names ");
}

// The colours F2 steps through, 8..14, by name.
std::string_view ColourName(uint8_t colour) {
  static constexpr std::array<std::string_view, 7> kNames = {"dark grey", "light blue",    "light green", "light cyan",
                                                             "light red", "light magenta", "yellow"};
  // Colour 8 is entry 0, so 12 gives entry 4, "light red". The range test keeps other values from
  // reading outside the table.
  return colour >= 8 && colour <= 14 ? kNames[colour - 8] : std::string_view("another colour");
}

std::string NameQuestion(int p, const std::string& text) {
  std::string q = p == 1 ? "Player names. " : "";
  q += "Type the name of player " + std::to_string(p) + " and press Enter";
  // Player 1 is not offered Enter alone, because an empty first name is asked for again.
  q += p == 1 ? "." : ", or Enter alone when all are in.";
  q += " F2 changes the colour.";
  if (!text.empty()) q += " Filled in: " + text + ".";
  return q;
}

// No players yet, and no statistics.
void StartRoster() {
  roster.playerCount = 0;
  roster.gameNumber = 0;
  mouse.pointerWanted = true;
  for (int p = 1; p <= kMaxPlayers; ++p) roster.isComputer[p] = false;
  ResetStats();
  roster.currentPlayer = 1;
}

// F2: the player's next colour, said aloud.
void NextColour(int p) {
  int16_t colour = roster.colors[p];
  StepUp(colour, 1, 8, 14, true);
  roster.colors[p] = static_cast<uint8_t>(colour);
  std::string said = "Player " + std::to_string(p);
  said += "'s colour is now ";
  said += ColourName(roster.colors[p]);
  said += '.';
  Narrate(said);
}

// Player p's name as typed up to Enter (empty: no more players); a demo
// fills in the first two.
std::string AskPlayerName(uint8_t row, uint8_t col, int p, std::array<bool, 7>& demoNameUsed) {
  std::string text;
  DrawNamesBox(row, col, p);
  if (settings.demoMode && p < 3) text = PickDemoName(demoNameUsed);
  LastKey = 0;
  // Appended rather than added up from literals: GCC 12 warns falsely
  // (-Wrestrict) about operator+ on a literal and a string at -O3.
  std::string number(1, ' ');
  number.append(FormatNumber(static_cast<int16_t>(p), 1)).append(1, ':');
  WriteAt(row + p, col + 1, MakeAttr(7, 0), number);
  WriteAt(row + p, col + 14, MakeAttr(7, 0), " ");
  AskedQuestion asked(NameQuestion(p, text));
  do {
    EditLine(static_cast<uint8_t>(row + p), static_cast<uint8_t>(col + 4), 10, MakeAttr(DarkColor(p), 15), 'X', true,
             true, text, text, kHelpPlayerNames, NamesBar);
    switch (LastKey) {
      case kEsc: ConfirmExit(); break;
      case kF2: NextColour(p); break;
      case kF3:
        text.clear();
        Narrate("Name cleared.");
        break;
      default: break;
    }
  } while (LastKey != kEnter);
  return text;
}

// Outside a demo, with a seat left, the PC may join as the last player.
void AskAboutThePC(uint8_t row, uint8_t col) {
  if (!settings.demoMode && roster.playerCount < kMaxPlayers) {
    AskYesNo(static_cast<uint8_t>(row + 1), static_cast<uint8_t>(col + 20), "Play against the PC?",
             session.playAgainstPC, session.playAgainstPC);
  } else {
    session.playAgainstPC = false;
  }
  if (session.playAgainstPC) {
    ++roster.playerCount;
    roster.isComputer[roster.playerCount] = true;
    roster.names[roster.playerCount] = "PC";
  }
}

}  // namespace

void EnterPlayerNames(uint8_t row, uint8_t col) {
  StartRoster();
  if (screen.maxPage > 0 && !settings.fastMode) SelectPage(0);
  PushWindow(1, 1, 25, 80);

  std::array<bool, 7> demoNameUsed{};
  int p = roster.currentPlayer;
  while (p <= kMaxPlayers) {
    const std::string text = AskPlayerName(row, col, p, demoNameUsed);
    if (!text.empty()) {
      roster.isComputer[p] = settings.demoMode;
      roster.names[p] = text.substr(0, kNameMax);
      roster.playerCount = static_cast<uint8_t>(p);
      Narrate("Player " + std::to_string(p) + " is " + roster.names[p] + ".");
      ++p;
    } else if (p > 1) {
      break;
    }
  }

  AskAboutThePC(row, col);
  PopWindow();
  ClearBar();
  LastKey = 0;
  roster.currentPlayer = 1;
}

}  // namespace dd
