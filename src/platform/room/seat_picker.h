// A room's seats as a terminal shows them: a small window that one screen
// opens over its own picture (F9, or Alt-S where F9 is the terminal's own),
// lists the players with what each seat is to that screen, and takes a
// seat for it; the host also hands a seat nobody plays here to itself or to
// the computer. Pure: seats and keys in, a page and a choice out.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/room/room_seats.h"
#include "platform/screen/screen.h"

namespace dd {

// The keys that open and close the picker: F9 and Alt-S, as the game's
// keys are written (128 + scan code). The game itself answers to neither.
constexpr uint8_t kPickerKey = 128 + 67;
constexpr uint8_t kPickerAltKey = 128 + 31;

enum class SeatState : uint8_t { Free, Taken, Lost, Yours, Computer };

struct PickerRow {
  std::string name;  // code page 437, as the game holds it
  SeatState state = SeatState::Free;
};

struct SeatPicker {
  bool open = false;
  int choice = 0;    // the row chosen, from 0
  std::string note;  // why the last choice was refused; empty when none
};

// What the screen holding token asks the room to do.
enum class PickerAction : uint8_t { None, Take, ToComputer };

struct PickerStep {
  PickerAction action = PickerAction::None;
  std::string name;
  bool redraw = false;  // the picker looks different now
};

// The seats as this screen sees them.
std::vector<PickerRow> PickerRows(const RoomSeats& seats, std::string_view token, const TokenHere& here);

// Opens the picker, or closes it when it is open.
void TogglePicker(SeatPicker& picker);
// One key while the picker is open: Up, Down and the digits choose a row,
// Enter takes the seat chosen (the host: takes it back), P gives it to the
// computer (the host only), Esc and the picker's own keys close it.
PickerStep PickerKey(SeatPicker& picker, const std::vector<PickerRow>& rows, bool isHost, uint8_t key);

// Draws the open picker over page (the screen's copy of the picture),
// clipped to the page. token: shown so that an ssh client can come back to
// its seat with it.
void DrawSeatPicker(std::array<uint8_t, kPageBytes>& page, const SeatPicker& picker, const std::vector<PickerRow>& rows,
                    bool isHost, std::string_view token);

}  // namespace dd
