/*
 * Plays a round, in which each player takes one turn, and animates the dice. PlayRound puts the
 * player on turn into the roster and passes control to HumanTurn or ComputerTurn. A human turn
 * rolls two blockers, then repeats question, roll and scoring until the player stops or has no
 * dice left. The steps pass their results through the global turn: RollDice fills the dice,
 * ScoreRoll compares them with the blockers and lowers diceLeft, and AskPushStop leaves its answer
 * in pushAnswer. Points go straight into the round score and total, so a bust has to take them out
 * again.
 */
#include "game/turn.h"

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "game/commands.h"
#include "game/computer.h"
#include "game/dice.h"
#include "game/session.h"
#include "game/standings.h"
#include "game/turn_prompts.h"
#include "platform/devices/mouse.h"
#include "platform/narration.h"
#include "platform/platform.h"
#include "platform/screen/screen.h"
#include "records/top_ten.h"
#include "ui/attributes.h"
#include "ui/command_bar.h"
#include "ui/windows.h"

namespace dd {

TurnState turn;

namespace {

// The tray's own buffer for moving its rolls up a lane.
std::array<uint8_t, kPageBytes> trayBuffer;

// For waits that fast mode drops; a direct DelayMs still waits in fast mode.
void Pause(uint16_t ms) {
  if (!settings.fastMode) DelayMs(ms);
}

// The delay runs with sound off too, so the animation keeps the same pace.
void Sound(uint16_t hz, uint16_t ms) {
  if (settings.soundOn) ToneOn(hz);
  DelayMs(ms);
  if (settings.soundOn) ToneOff();
}

void TrayBottomEdge(int row, int col) { FillArea(row + 20, col + 2, 1, 48, MakeAttr(palette.playAreaColor, 15), 220); }

void BlankTrayRow(int row, int col) { FillArea(row, col + 2, 1, 48, MakeAttr(palette.playAreaColor, 15), ' '); }

// Shifts the earlier rolls up five rows to free the bottom lane. Fast mode does it in one copy,
// from row + 6 to row + 1; otherwise five one-row steps show the movement.
void MoveRollsUp(int row, int col) {
  if (settings.fastMode) {
    SaveArea(row + 6, col + 2, 14, 48, trayBuffer);
    RestoreArea(row + 1, col + 2, 14, 48, trayBuffer);
    for (int r = row + 16; r <= row + 19; ++r) BlankTrayRow(r, col);
    return;
  }
  for (int i = 0; i < 5; ++i) {
    SaveArea(row + 2, col + 2, 19, 48, trayBuffer);
    RestoreArea(row + 1, col + 2, 19, 48, trayBuffer);
    TrayBottomEdge(row, col);
    DelayMs(50);
  }
  // Each step above copied the bottom edge upwards as well, so copies of it now stand on row + 15
  // to row + 19. This wipes them from the top down.
  for (int k = 1; k <= 5; ++k) {
    BlankTrayRow(row + 14 + k, col);
    DelayMs(80);
  }
  TrayBottomEdge(row, col);
}

void ChooseDiceColours() {
  const int p = roster.currentPlayer;
  // Outside monochrome, colour 8 has its own set of colours. Other players' lost dice take their
  // dark colour as the face, which is the pip colour of their live dice.
  if (!settings.monochrome && roster.colors[p] == 8) {
    turn.dieFaceColor = 15;
    turn.diePipColor = 0;
    turn.lostFaceColor = 8;
    turn.lostPipColor = 0;
  } else {
    turn.dieFaceColor = roster.colors[p];
    turn.diePipColor = DarkColor(p);
    turn.lostFaceColor = DarkColor(p);
    turn.lostPipColor = 0;
  }
}

// "a 3", "two 5s".
std::string CountedFace(int count, int face) {
  // The count is used as an index, so it must stay within 0 to 5. A roll has at most five dice,
  // and NarrateScoring passes no zero counts.
  static constexpr std::array<std::string_view, 6> kCounts = {"", "a", "two", "three", "four", "five"};
  return std::string(kCounts[static_cast<size_t>(count)]) + " " + std::to_string(face) + (count > 1 ? "s" : "");
}

std::string Points(int n) { return std::to_string(n) + (n == 1 ? " point" : " points"); }

// What the roll just scored: lost[face] dice of each face were lost.
void NarrateScoring(const std::array<int, 7>& lost, int points, int lostScore) {
  const int p = roster.currentPlayer;
  std::vector<std::string> parts;
  for (int face = 1; face <= 6; ++face) {
    if (lost[face] > 0) parts.push_back(CountedFace(lost[face], face));
  }
  std::string text = parts.empty() ? "Nothing lost" : "Lost " + ListInWords(parts);
  // ScoreRoll has already taken the round score back to 0 by now, so the amount lost has to come
  // in as lostScore. It is 0 if the round had no points, and then that sentence is left out.
  if (turn.diceLeft == 0) {
    text += ": no dice left, bust!";
    if (lostScore > 0) text += " The round's " + Points(lostScore) + (lostScore == 1 ? " is" : " are") + " gone.";
  } else {
    text += "; " + Points(points) + ".";
  }
  Narrate(text + " Round score " + std::to_string(roster.roundScores[p][roster.currentRound]) + ", total " +
          std::to_string(roster.totals[p]) + ".");
}

}  // namespace

// Nothing is added to the scores here, since ScoreRoll counted the points as they fell.
void NarrateStop() {
  const int p = roster.currentPlayer;
  Narrate(roster.names[p] + " stops with round score " + std::to_string(roster.roundScores[p][roster.currentRound]) +
          ", total " + std::to_string(roster.totals[p]) + ".");
}

namespace {

// The people at the game, for a platform that gives each one's turn to
// that player's own keys.
std::vector<std::string> PeoplePlaying() {
  std::vector<std::string> people;
  // In demo mode the loop never starts, so the list stays empty.
  for (int p = 1; p <= roster.playerCount && !settings.demoMode; ++p) {
    if (!roster.isComputer[p]) people.push_back(roster.names[p]);
  }
  return people;
}

}  // namespace

void PlayRound(uint8_t row, uint8_t col) {
  // ResetTotals leaves 0, so the first call plays round 1. The caller must stop after round 5, the
  // last one the score tables show.
  ++roster.currentRound;
  const std::vector<std::string> people = PeoplePlaying();
  for (int p = 1; p <= roster.playerCount; ++p) {
    roster.currentPlayer = static_cast<uint8_t>(p);
    // The dice of the previous turn must not linger; 0 means not rolled yet.
    turn.dice.fill(0);
    // True for a person whose turn the platform hands to the computer. It holds for this turn only
    // and is cleared after it.
    session.computerPlaysPerson = !roster.isComputer[p] && CurrentPlatform().PlayedByComputer(roster.names[p]);
    const bool computer = roster.isComputer[p] || session.computerPlaysPerson;
    const bool person = !settings.demoMode && !computer;
    // A turn played by the computer or a demo passes an empty name, so no person is named as being
    // on turn.
    CurrentPlatform().SetTurn(people, person ? roster.names[p] : std::string());
    if (roster.playerCount > 1 && settings.nextPlayerPrompt) ShowNextPlayerPrompt();
    InstallBar(EmptyBar);
    DrawBlockersWindow(row, col);
    // Must come before the scorecard is drawn, which shows this round's score.
    roster.roundScores[p][roster.currentRound] = 0;
    DrawScorecard(true);
    if (settings.roundPrompt && !computer) ShowRoundPrompt();
    InstallBar(EmptyBar);
    if (settings.demoMode) session.demoGame = true;
    // Demo mode is read again here because the prompts above handle command keys, which can switch
    // it.
    if (settings.demoMode || computer) {
      ComputerTurn(row, col);
    } else {
      HumanTurn(row, col);
    }
    session.computerPlaysPerson = false;
    // After five rounds this player's total is final, so it is entered at once, before the players
    // after them finish.
    if (roster.currentRound == 5) EnterTopTen(static_cast<uint8_t>(p));
    CurrentPlatform().SetTurn(people, std::string());
  }
  // Round 5 is left out because PlayGames shows the end-of-game table right after it.
  if (roster.playerCount > 1 && roster.currentRound < 5) {
    ShowAllScores("End Of Round " + FormatNumber(roster.currentRound, 1));
  }
}

void DrawBlockersWindow(uint8_t row, uint8_t col) {
  const uint8_t a = MakeAttr(DarkColor(roster.currentPlayer), 15);
  DrawBox(row, col, 6, 21, 5, a, a, palette.shadowAttr, a, "Blockers");
  DrawSolidShadow(row, col, 6, 21, 0, palette.tableColor);
}

void RollBlockers(uint8_t row, uint8_t col) {
  const int spins = settings.fastMode ? 1 : 15;
  const uint8_t dark = DarkColor(roster.currentPlayer);
  // Each spin draws new values, and the last spin's stay. Both blockers may be equal: with 4 and 4
  // only one face costs dice.
  for (int s = 0; s < spins; ++s) {
    for (int j = 1; j <= 2; ++j) {
      turn.blockers[j] = static_cast<uint8_t>(RandomBelow(6) + 1);
      DrawDie(row + 1, col + 9 * j - 7, turn.blockers[j], 15, 0, 0, dark);
      if (settings.soundOn && !settings.fastMode) DiceClick();
      Pause(40);
    }
  }
  Narrate("Blockers: " + std::to_string(turn.blockers[1]) + " and " + std::to_string(turn.blockers[2]) + ".");
}

// The question comes before the first roll too, so a player may stop at once with a round score of
// 0.
void HumanTurn(uint8_t row, uint8_t col) {
  RollBlockers(row, col);
  turn.diceLeft = 5;
  do {
    if (turn.diceLeft > 0) {
      AskPushStop(8, 2);
      if (turn.pushAnswer) {
        RollDice(2, static_cast<uint8_t>(col + 23), turn.diceLeft);
        ScoreRoll(2, static_cast<uint8_t>(col + 23), turn.diceLeft);
      }
    }
  } while (turn.diceLeft != 0 && turn.pushAnswer);
  // A bust has already been announced by NarrateScoring; only a stop still needs words.
  if (turn.diceLeft != 0) NarrateStop();
}

void AskPushStop(uint8_t row, uint8_t col, bool shownOnly) {
  const uint8_t dark = DarkColor(roster.currentPlayer);
  PushWindow(row, col, 4, 24);
  MessageBox(row, col, dark, "\x18-Push");
  MessageBox(row, static_cast<uint8_t>(col + 13), dark, "\x19-Stop");
  // Shown only, the game answers: nothing is asked.
  std::optional<AskedQuestion> asked;
  // The question is held outside the if, so it lasts until the function returns and covers the
  // whole wait.
  if (!shownOnly && !settings.demoMode) {
    const int p = roster.currentPlayer;
    asked.emplace("Push or stop? " + std::to_string(turn.diceLeft) + (turn.diceLeft == 1 ? " die" : " dice") +
                  " to roll, round score " + std::to_string(roster.roundScores[p][roster.currentRound]) +
                  ". Up pushes, Down stops.");
  }
  bool answeredByDemo = false;
  // A person's window repeats until Up or Down. One that is only shown closes after a single wait
  // when demo mode is off; in demo mode it also closes once the command bar has answered.
  do {
    GetCommandKey(kHelpPushStop, TurnBar, false, KeyList{kEnter, kEsc, kF1}, UnlistedCommandKeys());
    // Before a window the key opens answers its own waits.
    answeredByDemo = commandBar.demoAnswered;
    if (LeftClick()) {
      // Clicks turn into arrow keys before the dispatch, so from there on mouse and keyboard take
      // the same path.
      if (MouseInSpot(row, col, 3, 11)) LastKey = kUp;
      if (MouseInSpot(row, col + 13, 3, 10)) LastKey = kDown;
    }
    DispatchCommandKey();
    DispatchTurnKey();
    // A demo's window takes every key the person typed during the roll, in
    // order, before it answers itself.
  } while (LastKey != kUp && LastKey != kDown &&
           ((!settings.demoMode && !shownOnly) || (settings.demoMode && !answeredByDemo)));
  // Any ending other than Up counts as a stop.
  turn.pushAnswer = LastKey == kUp;
  LastKey = 0;
  PopWindow();
}

// Rolls n dice one after another, each moving left to its place. With col 26 they start at column
// 69; die 1 stops at 28 and die 5 at 68.
void RollDice(uint8_t row, uint8_t col, uint8_t n) {
  InstallBar(EmptyBar);
  MoveRollsUp(row, col);
  ChooseDiceColours();
  const uint8_t area = palette.playAreaColor;
  const uint8_t blank = MakeAttr(area, 15);
  for (int i = 1; i <= n; ++i) {
    const int target = col + 10 * i - 8;
    // Fast mode starts one column to the right of the target, so a single step puts the die in
    // place.
    int x = settings.fastMode ? target + 1 : col + 43;
    int steps = 0;
    for (;;) {
      if (x > target) --x;
      // Every step draws a new value, and the one shown when the die comes to rest is the roll.
      turn.dice[i] = static_cast<uint8_t>(RandomBelow(6) + 1);
      DrawDie(row + 16, x, turn.dice[i], turn.dieFaceColor, turn.diePipColor, 0, area);
      if (settings.monochrome) FillArea(row + 15, x + 7, 5, 1, blank, ' ');
      // Clears the column the die leaves behind as it moves left.
      FillArea(row + 15, x + 8, 5, 1, blank, ' ');
      ++steps;
      if (!settings.fastMode && steps % 2 == 0) {
        if (settings.soundOn) {
          DiceClick();
        } else {
          DelayMs(20);
        }
      }
      Pause(8);
      // Die 5 has only one column to travel, so the minimum of 3 * i steps keeps it tumbling in
      // place for 15 steps.
      if (settings.fastMode || (x == target && steps >= 3 * i)) break;
    }
  }
  std::string rolled = "Rolled";
  for (int i = 1; i <= n; ++i) rolled += (i == 1 ? " " : ", ") + std::to_string(turn.dice[i]);
  Narrate(rolled + ".");
}

// n is a copy of the dice count, which matters because the loop lowers turn.diceLeft while it
// still has to visit all n dice.
void ScoreRoll(uint8_t row, uint8_t col, uint8_t n) {
  const int p = roster.currentPlayer;
  const int r = roster.currentRound;
  const uint8_t area = palette.playAreaColor;
  const uint8_t blank = MakeAttr(area, 15);
  int points = 0;
  std::array<int, 7> lost{};  // dice lost, by face
  for (int i = 1; i <= n; ++i) {
    const int x = col + 10 * i - 8;
    WriteAt(row + 15, x + 2, blank, "\x19\x19\x19");
    const uint8_t face = turn.dice[i];
    if (face == turn.blockers[1] || face == turn.blockers[2]) {
      // Flashes between live and lost colours and ends on the lost ones; fast mode draws only
      // those.
      for (int flash = 0; flash < 5; ++flash) {
        if (!settings.fastMode) {
          DrawDie(row + 16, x, face, turn.dieFaceColor, turn.diePipColor, 0, area);
          Sound(100, 40);
        }
        DrawDie(row + 16, x, face, turn.lostFaceColor, turn.lostPipColor, 0, area);
        Pause(40);
      }
      ++lost[face];
      --turn.diceLeft;
    } else {
      points += face;
      // Counts one point at a time so the card and the tone climb together.
      for (int pip = 0; pip < face; ++pip) {
        ++roster.roundScores[p][r];
        ++roster.totals[p];
        if (!settings.fastMode) PipTick();
      }
      // Evens out the time per die: a 1 takes one 60 ms tick plus 300 ms, a 6 takes six ticks and
      // no pause, 360 ms each.
      Pause(static_cast<uint16_t>((6 - face) * 60));
    }
    FillArea(row + 15, x, 1, 7, blank, ' ');
  }
  // Must be read before the countdown below empties the round score.
  const int lostScore = turn.diceLeft == 0 ? roster.roundScores[p][r] : 0;
  if (turn.diceLeft == 0) {
    // Takes back this round's points only: with 12 in the round and a total of 40, it ends at 0
    // and 28.
    while (roster.roundScores[p][r] > 0) {
      --roster.roundScores[p][r];
      --roster.totals[p];
      if (!settings.fastMode) PipTick();
    }
  }
  // Fast mode skips the ticks, so this is where the card catches up.
  DrawScorecard(false);
  NarrateScoring(lost, points, lostScore);
}

void PipTick() {
  DrawScorecard(false);
  const int p = roster.currentPlayer;
  // The pitch follows the total, 170 Hz at 40 points, so it rises while scoring and falls during a
  // bust.
  Sound(static_cast<uint16_t>(roster.totals[p] * 3 + 50), 60);
}

}  // namespace dd
