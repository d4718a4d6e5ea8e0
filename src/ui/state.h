// src/ui, above the platform: shared state, attributes, windows and boxes, the command bar and
// prompt loop, help, the Yes/No question, the line editor and the dice faces.

// What every layer of the game shares: the option flags, the players and
// their scores, the held texts and the rows of the session's windows. The
// session (game/) fills them in; drawing and records only read them.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "ui/keys.h"

namespace dd {

constexpr int kMaxPlayers = 7;
constexpr int kRounds = 5;
constexpr size_t kNameMax = 10;

struct Settings {
  bool soundOn = true;
  bool fastMode = false;
  bool demoMode = false;
  bool pipsOnDice = true;
  bool roundPrompt = true;
  bool nextPlayerPrompt = true;
  bool monochrome = false;
  bool mouseOff = false;
  bool useTopTenFile = true;
};

// Players are numbered 1..7; index 0 of every per-player array is unused.
struct Roster {
  uint8_t playerCount = 0;
  std::array<std::string, kMaxPlayers + 1> names{};
  std::array<uint8_t, kMaxPlayers + 1> colors{};
  std::array<bool, kMaxPlayers + 1> isComputer{};
  std::array<std::array<int16_t, kRounds + 1>, kMaxPlayers + 1> roundScores{};
  std::array<int16_t, kMaxPlayers + 1> totals{};
  uint8_t currentPlayer = 1;
  uint8_t currentRound = 0;
  int16_t gameNumber = 0;
  std::array<std::string, 7> demoNames{};  // 1..6
};

// Texts shown on the title, status, information and farewell screens.
struct HeldTexts {
  std::string title;
  std::string version;
  std::string notice;
  std::string scoreFileStem;
  std::string author;
  std::string address1;
  std::string address2;
  std::array<std::string, 6> otherProducts{};  // 1..5
};

struct SessionValues {
  bool boardDrawn = false;
  bool playAgain = false;
  bool samePlayers = false;
  bool playAgainstPC = true;
  // Demo mode played a turn of the game on the table, or was on as it
  // began: its entries are never stored.
  bool demoGame = false;
  uint8_t savedShiftState = 0;
  // The computer plays this turn of a person (the platform said so as the
  // turn began): for the turn, that player counts as a computer player.
  bool computerPlaysPerson = false;
  KeyList navigationKeys;
  // Fixed rows of the option questions and windows, set every attract pass.
  uint8_t exitQuestionRow = 5;
  uint8_t optionQuestionRow = 5;
  uint8_t roundOptionRow = 10;
  uint8_t nextPlayerOptionRow = 5;
  uint8_t statsRow = 5;
  uint8_t nextPlayerPromptRow = 1;
  uint8_t roundPromptRow = 11;
};

extern Settings settings;
extern Roster roster;
extern HeldTexts texts;
extern SessionValues session;

// The player's dark colour: the background of that player's windows.
inline uint8_t DarkColor(int player) { return static_cast<uint8_t>(roster.colors[player] - 8); }

// The best total of the game, never less than 1: a total of 0 never leads.
int16_t LeaderScore();

}  // namespace dd
