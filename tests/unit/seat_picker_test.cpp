// The seats as a terminal's picker shows and changes them, and the seats a
// host gives to the computer until their screens come back.
#include "platform/room/seat_picker.h"

#include <gtest/gtest.h>

#include <set>

namespace dd {
namespace {

std::string RowText(const std::array<uint8_t, kPageBytes>& page, int row) {
  std::string text;
  for (int c = 0; c < kScreenCols; ++c)
    text += static_cast<char>(page[static_cast<size_t>((row - 1) * kScreenCols + c) * 2]);
  return text;
}

std::string PageText(const std::array<uint8_t, kPageBytes>& page) {
  std::string text;
  for (int r = 1; r <= kScreenRows; ++r) text += RowText(page, r) + "\n";
  return text;
}

TEST(RoomSeats, TheHostGivesOnlySeatsNobodyPlaysHereToTheComputerUntilTheirScreenIsBack) {
  RoomSeats seats;
  SetPlayers(seats, {"Ann", "Bob", "Cy"});
  std::set<std::string> here = {"host", "ann", "bob"};
  const TokenHere present = [&](std::string_view t) { return here.count(std::string(t)) != 0; };
  std::string why;
  ASSERT_TRUE(ClaimSeat(seats, "Ann", "ann", false, present, why));
  ASSERT_TRUE(ClaimSeat(seats, "Bob", "bob", false, present, why));
  struct Case {
    const char* name;
    bool byHost;
    bool given;
    const char* why;
  };
  for (const Case& c : {Case{"Ann", true, false, "that seat is played from its screen"},
                        Case{"Ann", false, false, "only the host gives a seat to the computer"},
                        Case{"Zed", true, false, "no player of that name"}, Case{"Cy", true, true, ""}}) {
    why.clear();
    EXPECT_EQ(GiveSeatToComputer(seats, c.name, c.byHost, present, why), c.given) << c.name;
    EXPECT_EQ(why, c.why) << c.name;
  }
  // Bob's screen goes; the host hands his seat to the computer, which plays
  // it, while his token still holds it against anyone else.
  here.erase("bob");
  ASSERT_TRUE(GiveSeatToComputer(seats, "Bob", true, present, why));
  EXPECT_TRUE(PlayedByComputer(seats, "Bob"));
  EXPECT_FALSE(PlayedByComputer(seats, "Ann"));
  EXPECT_FALSE(ClaimSeat(seats, "Bob", "eve", false, present, why));
  // A new game of the same names keeps it so.
  SetPlayers(seats, {"Ann", "Bob", "Cy"});
  EXPECT_TRUE(PlayedByComputer(seats, "Bob"));
  // Back with his token, Bob plays his own seat again.
  ReturnSeat(seats, "bob");
  EXPECT_FALSE(PlayedByComputer(seats, "Bob"));
  ASSERT_NE(SeatOf(seats, "bob"), nullptr);
  // The host takes back a seat it gave the computer: the host plays it.
  ASSERT_TRUE(PlayedByComputer(seats, "Cy"));
  EXPECT_TRUE(ClaimSeat(seats, "Cy", "host", true, present, why));
  EXPECT_FALSE(PlayedByComputer(seats, "Cy"));
  // And a free seat the computer plays is anyone's to take.
  ASSERT_TRUE(GiveSeatToComputer(seats, "Cy", true, present, why));
  here.insert("eve");
  EXPECT_TRUE(ClaimSeat(seats, "Cy", "eve", false, present, why));
  EXPECT_FALSE(PlayedByComputer(seats, "Cy"));
}

TEST(SeatPicker, EachScreenSeesItsOwnSeatAndWhatTheOthersAre) {
  RoomSeats seats;
  SetPlayers(seats, {"Ann", "Bob", "Cy", "Dee"});
  const std::set<std::string> here = {"ann", "bob"};
  const TokenHere present = [&](std::string_view t) { return here.count(std::string(t)) != 0; };
  std::string why;
  ASSERT_TRUE(ClaimSeat(seats, "Ann", "ann", false, present, why));
  ASSERT_TRUE(ClaimSeat(seats, "Bob", "bob", false, present, why));
  ASSERT_TRUE(ClaimSeat(
      seats, "Cy", "cy", false, [](std::string_view) { return true; }, why));
  ASSERT_TRUE(GiveSeatToComputer(seats, "Dee", true, present, why));
  const auto states = [&](std::string_view token) {
    std::vector<SeatState> out;
    for (const PickerRow& r : PickerRows(seats, token, present)) out.push_back(r.state);
    return out;
  };
  using S = SeatState;
  EXPECT_EQ(states("ann"), (std::vector<S>{S::Yours, S::Taken, S::Lost, S::Computer}));
  EXPECT_EQ(states(""), (std::vector<S>{S::Taken, S::Taken, S::Lost, S::Computer}));
}

TEST(SeatPicker, ArrowsAndDigitsChooseEnterTakesAndOnlyTheHostGivesToThePc) {
  const std::vector<PickerRow> rows = {{"Ann", SeatState::Free}, {"Bob", SeatState::Lost}, {"Cy", SeatState::Free}};
  SeatPicker picker;
  TogglePicker(picker);
  ASSERT_TRUE(picker.open);
  constexpr uint8_t kUp = 128 + 72, kDown = 128 + 80;
  struct Case {
    uint8_t key;
    bool host;
    int choice;
    PickerAction action;
    const char* name;
  };
  for (const Case& c : {Case{kUp, false, 2, PickerAction::None, ""},  // wraps to the last
                        Case{kDown, false, 0, PickerAction::None, ""}, Case{'2', false, 1, PickerAction::None, ""},
                        Case{'9', false, 1, PickerAction::None, ""},  // beyond the seats: nothing
                        Case{13, false, 1, PickerAction::Take, "Bob"}, Case{'p', false, 1, PickerAction::None, ""},
                        Case{'P', true, 1, PickerAction::ToComputer, "Bob"}, Case{'3', true, 2, PickerAction::None, ""},
                        Case{13, true, 2, PickerAction::Take, "Cy"}}) {
    const PickerStep step = PickerKey(picker, rows, c.host, c.key);
    EXPECT_EQ(picker.choice, c.choice) << int(c.key);
    EXPECT_EQ(step.action, c.action) << int(c.key);
    EXPECT_EQ(step.name, c.name) << int(c.key);
    EXPECT_TRUE(picker.open);
  }
  // Esc closes it, and so does its own key; either opens nothing else.
  for (const uint8_t close : {uint8_t{27}, kPickerKey, kPickerAltKey}) {
    picker.open = true;
    picker.note = "that seat is taken";
    const PickerStep step = PickerKey(picker, rows, false, close);
    EXPECT_FALSE(picker.open);
    EXPECT_TRUE(step.redraw);
    EXPECT_EQ(step.action, PickerAction::None);
    EXPECT_TRUE(picker.note.empty());
  }
  // With no seats yet, Enter asks for none.
  SeatPicker empty;
  TogglePicker(empty);
  EXPECT_EQ(PickerKey(empty, {}, true, 13).action, PickerAction::None);
  EXPECT_EQ(PickerKey(empty, {}, true, kDown).action, PickerAction::None);
}

TEST(SeatPicker, IsAFramedWindowOverThePictureWithTheSeatsAndTheTokenToComeBackWith) {
  std::array<uint8_t, kPageBytes> page{};
  for (size_t i = 0; i < page.size(); i += 2) {
    page[i] = '.';
    page[i + 1] = 0x17;
  }
  const std::array<uint8_t, kPageBytes> before = page;
  SeatPicker picker;
  DrawSeatPicker(page, picker, {}, false, "tok");
  EXPECT_EQ(page, before) << "a closed picker drew";
  TogglePicker(picker);
  picker.choice = 1;
  const std::vector<PickerRow> rows = {{"Ann", SeatState::Taken}, {"Bob\x01", SeatState::Yours}};
  DrawSeatPicker(page, picker, rows, false, "abc-123\x1b[2J");
  const std::string text = PageText(page);
  EXPECT_NE(text.find("\xC9"), std::string::npos) << text;  // the frame's corner
  EXPECT_NE(text.find(" Seats "), std::string::npos) << text;
  EXPECT_NE(text.find("1   Ann          taken"), std::string::npos) << text;
  EXPECT_NE(text.find("2   Bob\x01         yours"), std::string::npos) << text;
  EXPECT_NE(text.find("take this seat"), std::string::npos) << text;
  // The token as a command line takes it, without the bytes a code never has.
  EXPECT_NE(text.find("-o SetEnv=DICEDARE_TOKEN=abc-1232J "), std::string::npos) << text;
  EXPECT_EQ(text.find('\x1b'), std::string::npos);
  // The chosen row stands out; the picture outside the window and its shadow is untouched.
  int frameTop = 0;
  for (int r = 1; r <= kScreenRows && frameTop == 0; ++r) {
    if (RowText(page, r).find('\xC9') != std::string::npos) frameTop = r;
  }
  ASSERT_GT(frameTop, 0);
  const auto attr = [&](int row, int col) {
    return page[static_cast<size_t>((row - 1) * kScreenCols + col - 1) * 2 + 1];
  };
  EXPECT_NE(attr(frameTop + 3, 20), attr(frameTop + 2, 20));
  EXPECT_EQ(RowText(page, 1), std::string(kScreenCols, '.'));
  EXPECT_EQ(RowText(page, kScreenRows), std::string(kScreenCols, '.'));
  EXPECT_EQ(attr(1, 1), 0x17);
  EXPECT_EQ(attr(frameTop + 1, 1), 0x17);
  // The host's keys, and its own token line; a screen without a seat has none.
  std::array<uint8_t, kPageBytes> host = before;
  DrawSeatPicker(host, picker, rows, true, "hosttoken");
  EXPECT_NE(PageText(host).find("P the PC plays it"), std::string::npos);
  EXPECT_NE(PageText(host).find("come back as the host"), std::string::npos);
  std::array<uint8_t, kPageBytes> watcher = before;
  DrawSeatPicker(watcher, picker, {{"Ann", SeatState::Taken}}, false, "watchtoken");
  EXPECT_EQ(PageText(watcher).find("DICEDARE_TOKEN"), std::string::npos);
  // Seven seats and every line under them still fit the screen.
  std::vector<PickerRow> seven(7, PickerRow{"Longername", SeatState::Free});
  picker.note = "that seat is taken";
  std::array<uint8_t, kPageBytes> full = before;
  DrawSeatPicker(full, picker, seven, true, "hosttoken");
  EXPECT_NE(PageText(full).find("that seat is taken"), std::string::npos);
  EXPECT_NE(PageText(full).find("DICEDARE_TOKEN=hosttoken"), std::string::npos);
  EXPECT_NE(PageText(full).find("\xC8"), std::string::npos);  // the bottom corner
}

}  // namespace
}  // namespace dd
