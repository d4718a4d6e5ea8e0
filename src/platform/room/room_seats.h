// Who may press keys in a room: the host (the first screen) answers the
// session's own questions; each other screen may take one player's seat,
// held by a token only that screen knows, and during that player's turn
// only the seat's screen plays it, or the host while the seat is free or
// its screen has gone. Pure: tokens in, decisions out.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace dd {

struct Seat {
  std::string name;
  std::string token;  // empty: nobody has taken it
  // The host gave the seat to the computer while nobody played it from a
  // screen: the game plays its turns as it plays the PC's, until the seat's
  // own screen comes back (or the host takes it back).
  bool computer = false;
};

struct RoomSeats {
  std::vector<Seat> seats;  // the game's people, in order
  std::string onTurn;       // empty: the session's own questions, or the computer
};

// Whether a screen holding this token is in the room now.
using TokenHere = std::function<bool(std::string_view token)>;

// The game's people now: seats of names still playing keep their holders.
void SetPlayers(RoomSeats& seats, const std::vector<std::string>& players);
// A screen asks for a player's seat. A free seat is taken (a token holds
// one seat at most); the host may take back a seat whose screen has gone,
// which frees it for the host to play. False, with the reason, otherwise.
bool ClaimSeat(RoomSeats& seats, std::string_view name, std::string_view token, bool byHost, const TokenHere& here,
               std::string& why);
// The host gives a seat that no screen here plays (free, or its screen has
// gone) to the computer. False, with the reason, otherwise.
bool GiveSeatToComputer(RoomSeats& seats, std::string_view name, bool byHost, const TokenHere& here, std::string& why);
// A screen came back with this token: its seat is played from it again.
void ReturnSeat(RoomSeats& seats, std::string_view token);
// Whether the computer plays this player's turns now.
bool PlayedByComputer(const RoomSeats& seats, std::string_view name);
// The seat this token holds; nullptr when none.
const Seat* SeatOf(const RoomSeats& seats, std::string_view token);
// Whether a screen with this token (and host or not) presses keys now.
bool MayPress(const RoomSeats& seats, std::string_view token, bool isHost, const TokenHere& here);
// {"t":"seats",...} for one screen: the seats, whose turn, which is its own.
std::string SeatsJson(const RoomSeats& seats, std::string_view token, bool isHost, const TokenHere& here);

}  // namespace dd
