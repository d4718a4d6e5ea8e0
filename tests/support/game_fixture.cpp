/*
 * Drives the game's own start-up and session code for tests, fills the shared roster, and turns
 * the stop exception and the tone log into plain values a test can compare.
 */
#include "support/game_fixture.h"

#include "game/session.h"

namespace dd::test {

void GameWorldTest::StartPass(std::vector<std::string> args) {
  sys.args = std::move(args);
  InitOnce();
  ParseCommandLine();
  InitPass();
}

void GameWorldTest::SetPlayers(std::initializer_list<PlayerSpec> players) {
  roster.playerCount = 0;
  for (const PlayerSpec& s : players) {
    // Slots count from 1, so the first spec lands in names[1] and slot 0 stays untouched.
    const int p = ++roster.playerCount;
    roster.names[p] = s.name;
    roster.isComputer[p] = s.computer;
  }
  roster.currentPlayer = 1;
  roster.currentRound = 0;
  roster.gameNumber = 1;
}

int GameWorldTest::RunUntilStopped() {
  try {
    RunSession();
  } catch (const ProgramStopped& stop) { return stop.code; }
  return -1;
}

std::vector<uint16_t> GameWorldTest::TonesPlayed() const {
  std::vector<uint16_t> out;
  for (const ToneEvent& t : sys.tones) {
    if (t.hz != 0) out.push_back(t.hz);
  }
  return out;
}

}  // namespace dd::test
