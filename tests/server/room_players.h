// Screens of a room played as people play them, for the tests of whole
// games: each listens to what the room says and offers, and answers the
// prompts that are its own once the game has gone quiet.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "server/ws_client.h"

namespace dd::test {

using Clock = std::chrono::steady_clock;

struct Screen {
  WsClient ws;
  std::string seat;  // the player this screen sits as, if any
  std::string said, turn, mine;
  bool host = false;
  bool turnHeld = false;  // the seat of the player on turn has its screen here
  bool typing = false;
  bool pending = false;  // something new was said or offered
  bool news = false;     // the same, whoever's prompt it is
  Clock::time_point heard{};
  std::vector<std::string> sayings;
  std::string seats;  // the last seats message
  int moves = 0;      // push or stop prompts answered in this turn
  int acts = 0;       // keys this screen pressed for the game
};

// Whether the prompt on view is this screen's to answer, as it knows the room.
bool Mine(const Screen& s);
// Reads what came, without waiting long. The room tells a screen whose turn
// it is before it shows that turn's prompt.
void Listen(Screen& s);
// What a player at this prompt presses.
std::string Answer(Screen& s, std::vector<std::string>& namesLeft);

}  // namespace dd::test
