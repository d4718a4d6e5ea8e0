// The rules of a round and a turn, and their animation.
#pragma once

#include <array>
#include <cstdint>

namespace dd {

struct TurnState {
  std::array<uint8_t, 3> blockers{};  // 1..2
  std::array<uint8_t, 6> dice{};      // slots 1..5, 0 before the first roll
  uint8_t diceLeft = 5;
  bool pushAnswer = false;
  uint8_t dieFaceColor = 0;
  uint8_t diePipColor = 0;
  uint8_t lostFaceColor = 0;
  uint8_t lostPipColor = 0;
};

extern TurnState turn;

void PlayRound(uint8_t row, uint8_t col);
void DrawBlockersWindow(uint8_t row, uint8_t col);
void RollBlockers(uint8_t row, uint8_t col);
void HumanTurn(uint8_t row, uint8_t col);
// shownOnly: a demo turn's window, whose answer the computer ignores; it
// closes after one wait even when demo mode is switched off meanwhile.
void AskPushStop(uint8_t row, uint8_t col, bool shownOnly = false);
void RollDice(uint8_t row, uint8_t col, uint8_t n);
void ScoreRoll(uint8_t row, uint8_t col, uint8_t n);
void PipTick();
// Says that the player on turn keeps the round score.
void NarrateStop();

}  // namespace dd
