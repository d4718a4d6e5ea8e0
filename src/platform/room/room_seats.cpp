/*
 * Decides who holds each player's seat and whose keys count, working only on the RoomSeats passed
 * in. Claims, hand-overs and returns change a seat's token and computer flag, and the queries read
 * them to tell who may press and what a page is shown. An empty token marks a free seat, so a
 * lookup by token must first rule the empty one out. A token can outlast its screen's connection,
 * which is why several decisions also ask the here callback.
 */
#include "platform/room/room_seats.h"

#include <algorithm>

#include "platform/room/room_wire.h"
#include "platform/screen/cp437.h"

namespace dd {

namespace {

Seat* Find(RoomSeats& seats, std::string_view name) {
  const auto it = std::find_if(seats.seats.begin(), seats.seats.end(), [&](const Seat& s) { return s.name == name; });
  return it == seats.seats.end() ? nullptr : &*it;
}

}  // namespace

// Builds the new list beside the old one, because Find still points into the old seats while they
// are copied. A name that is gone loses its token and flag; onTurn is left as it was.
void SetPlayers(RoomSeats& seats, const std::vector<std::string>& players) {
  std::vector<Seat> now;
  for (const std::string& name : players) {
    const Seat* old = Find(seats, name);
    now.push_back(old != nullptr ? *old : Seat{name, {}, false});
  }
  seats.seats = std::move(now);
}

bool ClaimSeat(RoomSeats& seats, std::string_view name, std::string_view token, bool byHost, const TokenHere& here,
               std::string& why) {
  Seat* seat = Find(seats, name);
  if (seat == nullptr) {
    why = "no player of that name";
    return false;
  }
  if (seat->token == token) {
    seat->computer = false;
    return true;
  }
  if (!seat->token.empty()) {
    // An absent holder still blocks other guests but not the host: here is then false, and the
    // host frees the seat.
    if (!byHost || here(seat->token)) {
      why = "that seat is taken";
      return false;
    }
    seat->token.clear();  // back to the host
    seat->computer = false;
    return true;
  }
  if (byHost && seat->computer) {
    seat->computer = false;
    return true;
  }
  if (byHost) {
    why = "the host plays every free seat already";
    return false;
  }
  // Gives up the token's earlier seat first, so that SeatOf finds the new one.
  for (Seat& s : seats.seats) {
    if (s.token == token) s.token.clear();
  }
  seat->token = std::string(token);
  seat->computer = false;
  return true;
}

bool GiveSeatToComputer(RoomSeats& seats, std::string_view name, bool byHost, const TokenHere& here, std::string& why) {
  Seat* seat = Find(seats, name);
  if (seat == nullptr) {
    why = "no player of that name";
  } else if (!byHost) {
    why = "only the host gives a seat to the computer";
  } else if (!seat->token.empty() && here(seat->token)) {
    why = "that seat is played from its screen";
  } else {
    // An absent holder's token stays on the seat, so ReturnSeat can find it and end the computer's
    // play.
    seat->computer = true;
    return true;
  }
  return false;
}

void ReturnSeat(RoomSeats& seats, std::string_view token) {
  // Every free seat has an empty token, so without this an empty one would take them all back from
  // the computer.
  if (token.empty()) return;
  for (Seat& s : seats.seats) {
    if (s.token == token) s.computer = false;
  }
}

bool PlayedByComputer(const RoomSeats& seats, std::string_view name) {
  const auto it = std::find_if(seats.seats.begin(), seats.seats.end(), [&](const Seat& s) { return s.name == name; });
  return it != seats.seats.end() && it->computer;
}

const Seat* SeatOf(const RoomSeats& seats, std::string_view token) {
  if (token.empty()) return nullptr;
  for (const Seat& s : seats.seats) {
    if (s.token == token) return &s;
  }
  return nullptr;
}

bool MayPress(const RoomSeats& seats, std::string_view token, bool isHost, const TokenHere& here) {
  if (seats.onTurn.empty()) return isHost;
  const auto it =
      std::find_if(seats.seats.begin(), seats.seats.end(), [&](const Seat& s) { return s.name == seats.onTurn; });
  // A seat that is unknown, free or without its screen falls to the host; otherwise even the host
  // is refused unless it holds the seat's token.
  if (it == seats.seats.end() || it->token.empty() || !here(it->token)) return isHost;
  return !token.empty() && it->token == token;
}

std::string SeatsJson(const RoomSeats& seats, std::string_view token, bool isHost, const TokenHere& here) {
  // Names are code page 437 and JSON needs UTF-8, so each byte is converted before quoting.
  const auto utf8 = [](std::string_view cp437) {
    std::string out;
    for (const char c : cp437) out += Cp437Utf8(static_cast<uint8_t>(c));
    return JsonString(out);
  };
  const Seat* mine = SeatOf(seats, token);
  std::string json = "{\"t\":\"seats\",\"players\":[";
  for (const Seat& s : seats.seats) {
    if (&s != &seats.seats.front()) json += ',';
    json += "{\"name\":";
    json += utf8(s.name);
    json += ",\"taken\":";
    json += s.token.empty() ? "false" : "true";
    json += ",\"here\":";
    json += !s.token.empty() && here(s.token) ? "true" : "false";
    json += ",\"pc\":";
    json += s.computer ? "true" : "false";
    json += '}';
  }
  json += "],\"turn\":";
  json += utf8(seats.onTurn);
  json += ",\"mine\":";
  json += utf8(mine != nullptr ? mine->name : std::string());
  json += ",\"host\":";
  json += isHost ? "true" : "false";
  json += '}';
  return json;
}

}  // namespace dd
