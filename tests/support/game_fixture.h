// A game world set up as an attract pass leaves it, ready for game code.
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

#include "support/fixture.h"

namespace dd::test {

struct PlayerSpec {
  std::string name;
  bool computer = false;
};

class GameWorldTest : public GameTest {
 protected:
  // Start-up and one attract pass' setup with these command-line arguments.
  void StartPass(std::vector<std::string> args = {});
  // A roster as player setup would leave it.
  void SetPlayers(std::initializer_list<PlayerSpec> players);
  // Runs the whole program until it stops; its exit code (-1 if it returned).
  int RunUntilStopped();
  // Total virtual time spent in DelayMs between two points of a test.
  uint64_t Elapsed(uint64_t since) const { return sys.now - since; }
  // Tones started (hz > 0) in the log, in order.
  std::vector<uint16_t> TonesPlayed() const;
};

}  // namespace dd::test
