/*
 * Runs the seat list drawn over one screen: PickerRows turns the seats into rows as one token sees
 * them, PickerKey moves the choice or returns a step, and DrawSeatPicker paints the box into a
 * page of character and attribute bytes. PickerKey changes the picker but no seat; a Take or
 * ToComputer step only names the player for the caller to act on. Keys and drawing number the rows
 * alike, so both need the same list in the same order.
 */
#include "platform/room/seat_picker.h"

#include <algorithm>
#include <cctype>

namespace dd {

namespace {

// The look of the game's own questions: yellow frame and black text on
// grey, the chosen row white on black, a dark shadow.
constexpr uint8_t kFrameAttr = 0x7E;
constexpr uint8_t kTextAttr = 0x70;
constexpr uint8_t kChosenAttr = 0x0F;
constexpr uint8_t kNoteAttr = 0x74;
constexpr uint8_t kShadowAttr = 0x08;
constexpr int kWidth = 60;
// Centres the box: (80 - 60) / 2 + 1 = 11, so it covers columns 11 to 70.
constexpr int kLeft = (kScreenCols - kWidth) / 2 + 1;
constexpr int kNameCol = 7;
constexpr int kStateCol = 20;

// The arrows are 128 plus their PC scan code, 200 and 208, clear of typed ASCII.
constexpr uint8_t kEnter = 13, kEsc = 27, kUp = 128 + 72, kDown = 128 + 80;

// Code page 437 draws these bytes as the up and down arrows and the Enter sign. The line takes 54
// of the 56 characters Write leaves it in the footer, so the host's "Esc close" needs a line of
// its own.
constexpr std::string_view kHostKeys = "\x18\x19 1-7 choose  \x11\xd9 the host plays it  P the PC plays it";
constexpr std::string_view kSeatKeys = "\x18\x19 1-7 choose  \x11\xd9 take this seat  Esc close";

void Put(std::array<uint8_t, kPageBytes>& page, int row, int col, uint8_t ch, uint8_t attr) {
  if (row < 1 || row > kScreenRows || col < 1 || col > kScreenCols) return;
  // Rows and columns count from 1, with two bytes a cell: row 2, column 3 is at (80 + 2) * 2 =
  // 164.
  const size_t at = (static_cast<size_t>(row - 1) * kScreenCols + static_cast<size_t>(col - 1)) * 2;
  page[at] = ch;
  page[at + 1] = attr;
}

// Changes the attribute byte only, so the text under the shadow stays.
void Shade(std::array<uint8_t, kPageBytes>& page, int row, int col) {
  if (row < 1 || row > kScreenRows || col < 1 || col > kScreenCols) return;
  page[(static_cast<size_t>(row - 1) * kScreenCols + static_cast<size_t>(col - 1)) * 2 + 1] = kShadowAttr;
}

// Stops short of the right frame column, so a long note cannot overwrite it.
void Write(std::array<uint8_t, kPageBytes>& page, int row, int col, std::string_view text, uint8_t attr) {
  for (size_t i = 0; i < text.size() && col + static_cast<int>(i) < kLeft + kWidth - 1; ++i) {
    Put(page, row, col + static_cast<int>(i), static_cast<uint8_t>(text[i]), attr);
  }
}

std::string_view StateText(SeatState state) {
  switch (state) {
    case SeatState::Free: return "free";
    case SeatState::Taken: return "taken";
    case SeatState::Lost: return "lost";
    case SeatState::Yours: return "yours";
    case SeatState::Computer: return "PC";
  }
  return "";
}

// A token as it may be typed on a command line: the characters codes are made of.
std::string Typable(std::string_view token) {
  std::string out;
  for (const char c : token.substr(0, 40)) {
    if (std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '-') out += c;
  }
  return out;
}

// The lines under the seats: what keys do, why the last choice failed, and
// the token to come back with.
std::vector<std::pair<std::string, uint8_t>> FooterLines(const SeatPicker& picker, const std::vector<PickerRow>& rows,
                                                         bool isHost, std::string_view token) {
  std::vector<std::pair<std::string, uint8_t>> lines;
  if (!picker.note.empty()) lines.emplace_back(picker.note, kNoteAttr);
  lines.emplace_back(std::string(isHost ? kHostKeys : kSeatKeys), kTextAttr);
  if (isHost) lines.emplace_back("Esc close", kTextAttr);
  const bool seated =
      std::any_of(rows.begin(), rows.end(), [](const PickerRow& r) { return r.state == SeatState::Yours; });
  const std::string typable = Typable(token);
  // A guest without a seat has nothing to come back to, and a token with no typable character
  // cannot be shown as a command.
  if ((seated || isHost) && !typable.empty()) {
    lines.emplace_back(isHost ? "To come back as the host, add to ssh:" : "To come back to this seat, add to ssh:",
                       kTextAttr);
    lines.emplace_back("-o SetEnv=DICEDARE_TOKEN=" + typable, kTextAttr);
  }
  return lines;
}

void DrawFrame(std::array<uint8_t, kPageBytes>& page, int top, int height) {
  const int bottom = top + height - 1, right = kLeft + kWidth - 1;
  for (int r = top; r <= bottom; ++r) {
    for (int c = kLeft; c <= right; ++c) {
      const bool edgeRow = r == top || r == bottom, edgeCol = c == kLeft || c == right;
      uint8_t ch = ' ';
      if (edgeRow && edgeCol) {
        ch = r == top ? (c == kLeft ? 201 : 187) : (c == kLeft ? 200 : 188);
      } else if (edgeRow) {
        ch = 205;
      } else if (edgeCol) {
        ch = 186;
      }
      Put(page, r, c, ch, kFrameAttr);
    }
    // The shadow lies one row down and two columns right of the box; what falls past the page is
    // dropped by Shade.
    Shade(page, r + 1, right + 1);
    Shade(page, r + 1, right + 2);
  }
  for (int c = kLeft + 2; c <= right + 2; ++c) Shade(page, bottom + 1, c);
  constexpr std::string_view kTitle = " Seats ";
  // Comes after the loop, since the title replaces part of the top edge.
  Write(page, top, kLeft + (kWidth - static_cast<int>(kTitle.size())) / 2, kTitle, kFrameAttr);
}

}  // namespace

std::vector<PickerRow> PickerRows(const RoomSeats& seats, std::string_view token, const TokenHere& here) {
  std::vector<PickerRow> rows;
  for (const Seat& s : seats.seats) {
    SeatState state = SeatState::Free;
    // The order decides: a screen's own seat is Yours even while the computer plays it, and
    // Computer hides whether another holder is here. The empty check keeps free seats from
    // matching a screen without a token.
    if (!token.empty() && s.token == token) {
      state = SeatState::Yours;
    } else if (s.computer) {
      state = SeatState::Computer;
    } else if (!s.token.empty()) {
      state = here(s.token) ? SeatState::Taken : SeatState::Lost;
    }
    rows.push_back(PickerRow{s.name, state});
  }
  return rows;
}

// The choice is kept while the picker is closed; only the note goes.
void TogglePicker(SeatPicker& picker) {
  picker.open = !picker.open;
  picker.note.clear();
}

PickerStep PickerKey(SeatPicker& picker, const std::vector<PickerRow>& rows, bool isHost, uint8_t key) {
  PickerStep step;
  const int count = static_cast<int>(rows.size());
  // The list may have shrunk since the last key; an empty one gives 0.
  picker.choice = std::clamp(picker.choice, 0, std::max(count - 1, 0));
  if (key == kEsc || key == kPickerKey || key == kPickerAltKey) {
    TogglePicker(picker);
    step.redraw = true;
  } else if (key == kUp || key == kDown) {
    // Up adds count - 1 instead of taking 1 away, so the sum never goes negative: with three
    // seats, choice 0 goes to (0 + 2) % 3 = 2.
    if (count > 0) picker.choice = (picker.choice + (key == kUp ? count - 1 : 1)) % count;
    step.redraw = true;
  } else if (key >= '1' && key <= '9' && key - '1' < count) {
    // A digit past the last row does not get here, and asks for no redraw.
    picker.choice = key - '1';
    step.redraw = true;
  } else if (count > 0 && (key == kEnter || (isHost && (key == 'p' || key == 'P')))) {
    step.action = key == kEnter ? PickerAction::Take : PickerAction::ToComputer;
    step.name = rows[static_cast<size_t>(picker.choice)].name;
    step.redraw = true;
  }
  // A Take or ToComputer step keeps the old note, as its outcome is not known here; any other
  // redraw drops it.
  if (step.redraw && step.action == PickerAction::None) picker.note.clear();
  return step;
}

void DrawSeatPicker(std::array<uint8_t, kPageBytes>& page, const SeatPicker& picker, const std::vector<PickerRow>& rows,
                    bool isHost, std::string_view token) {
  if (!picker.open) return;
  const auto footer = FooterLines(picker, rows, isHost, token);
  // An empty list still needs one line, for its message.
  const int listed = std::max(static_cast<int>(rows.size()), 1);
  // Counts two frame rows, a blank, the seats, a blank, the footer and a blank. Three seats and
  // four footer lines give 12, so top is (25 - 12) / 2 + 1 = 7, the seats start at row 9 and the
  // footer at row 13.
  const int height = 2 + 1 + listed + 1 + static_cast<int>(footer.size()) + 1;
  const int top = std::max((kScreenRows - height) / 2 + 1, 1);
  DrawFrame(page, top, height);
  int row = top + 2;
  if (rows.empty()) Write(page, row, kLeft + kNameCol - 4, "Nobody has a seat yet: the names come first.", kTextAttr);
  for (size_t i = 0; i < rows.size(); ++i, ++row) {
    const bool chosen = static_cast<int>(i) == picker.choice;
    const uint8_t attr = chosen ? kChosenAttr : kTextAttr;
    // The bar is laid first in the row's colours; number, name and state are then written over it.
    for (int c = kLeft + 2; c <= kLeft + kStateCol + 8; ++c) Put(page, row, c, ' ', attr);
    Put(page, row, kLeft + 3, static_cast<uint8_t>('1' + i), attr);
    // Ten characters from column 18 end at column 27, short of the state at column 31.
    Write(page, row, kLeft + kNameCol, rows[i].name.substr(0, 10), attr);
    Write(page, row, kLeft + kStateCol, StateText(rows[i].state), attr);
  }
  row = top + 2 + listed + 1;
  for (const auto& [text, attr] : footer) Write(page, row++, kLeft + 3, text, attr);
}

}  // namespace dd
