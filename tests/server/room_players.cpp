/*
 * Plays a room's game from the screen's side. Listen turns incoming messages into Screen state,
 * and Answer picks the keys for the prompt last said. Answer relies on said, typing and moves as
 * Listen left them, so Listen has to run first.
 */
#include "server/room_players.h"

namespace dd::test {

bool Mine(const Screen& s) {
  if (!s.turn.empty() && s.mine == s.turn) return true;
  // With nobody on turn, or a turn whose seat has no screen, the prompt falls to the host.
  return s.host && (s.turn.empty() || !s.turnHeld);
}

void Listen(Screen& s) {
  // Twenty messages at most, so a busy room cannot hold the caller here.
  for (int i = 0; i < 20; ++i) {
    const auto m = s.ws.Next(2ms);
    if (!m) return;
    if (!m->text) continue;
    const std::string t = JsonField(m->data, "t");
    if (t == "say") {
      s.said = JsonField(m->data, "text");
      s.sayings.push_back(s.said);
      s.pending = Mine(s);
      s.news = true;
      s.heard = Clock::now();
    } else if (t == "keys") {
      s.typing = JsonField(m->data, "typing") == "true";
      s.pending = Mine(s);
      s.news = true;
      s.heard = Clock::now();
    } else if (t == "seats") {
      // Taken before the fields change, to notice a prompt that passes to this screen.
      const bool was = Mine(s);
      if (JsonField(m->data, "turn") != s.turn) s.moves = 0;
      s.turn = JsonField(m->data, "turn");
      s.seats = m->data;
      s.mine = JsonField(m->data, "mine");
      s.host = JsonField(m->data, "host") == "true";
      // Matches raw text, so it depends on name, taken and here standing in this order.
      s.turnHeld = m->data.find("\"name\":\"" + s.turn + "\",\"taken\":true,\"here\":true") != std::string::npos;
      // A seat taken while its prompt is on view: the prompt is this screen's now.
      if (!was && Mine(s) && !s.said.empty()) {
        s.pending = true;
        s.heard = Clock::now();
      }
      const bool offered = m->data.find("\"name\":\"" + s.seat + "\",\"taken\":false") != std::string::npos;
      if (!s.seat.empty() && s.mine != s.seat && offered) s.ws.SendText("{\"t\":\"seat\",\"name\":\"" + s.seat + "\"}");
    }
  }
}

std::string Answer(Screen& s, std::vector<std::string>& namesLeft) {
  // With moves at 0 and "round score 0" said, Up is sent; the next such prompt in that turn gets
  // Down.
  if (s.said.find("Push or stop?") != std::string::npos) {
    // The first roll of a turn is pushed, then the player stops.
    return s.moves++ == 0 && s.said.find("round score 0") != std::string::npos ? "\x1b[A" : "\x1b[B";
  }
  for (const char* no : {"Play against the PC?", "Play again?", "Same players?", "Exit Dicedare?"}) {
    if (s.said.find(no) != std::string::npos) return "N";
  }
  if (s.typing) {
    if (namesLeft.empty()) return "\r";
    const std::string name = namesLeft.front();
    namesLeft.erase(namesLeft.begin());
    return name + "\r";
  }
  return "\r";
}

}  // namespace dd::test
