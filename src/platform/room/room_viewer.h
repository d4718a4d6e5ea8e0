// One screen of a room: what its terminal is, what it shows (its own
// presenter), what it has typed (its own key decoder) and how far behind it
// is (its own frame acknowledgements), so a slow screen drops only its own
// frames.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/room/seat_picker.h"
#include "platform/vt/frame_acks.h"
#include "platform/vt/key_decoder.h"
#include "platform/vt/presenter.h"

namespace dd {

// The screen's terminal as its door described it.
struct ViewerHello {
  std::string term = "xterm-256color";
  std::string colorTerm;
  std::string lang = "C.UTF-8";
  TermSize size;
};

// From Join's fields; whatever is missing or odd keeps its default, and a
// name holds only letters, digits and . _ + - (it is never looked up as a file).
ViewerHello ReadHello(std::string_view body);
std::string WriteHello(const ViewerHello& hello);

struct RoomViewer {
  uint32_t id = 0;
  std::string token;  // the screen's own, kept across its reconnects
  ViewerHello hello;
  bool utf8 = true;
  Presenter presenter;
  GlyphSet glyphs;  // for a terminal that is not UTF-8
  KeyDecoder decoder;
  FrameAcks acks;
  bool owed = false;  // a frame was held back; the newest goes when it may
  SeatPicker picker;  // drawn over this screen's picture only
  std::array<uint8_t, kPageBytes> overlay{};
};

// Sets the viewer's presenter up for its terminal; the picture is drawn
// whole next time.
void SetUpViewer(RoomViewer& viewer, const ViewerHello& hello);

// What the viewer's terminal is sent first, and last (its normal screen,
// pen, cursor and mouse as they were).
std::string ViewerEnterBytes();
std::string ViewerLeaveBytes();

// Console text (code page 437) as this viewer's terminal shows it.
std::string ViewerText(const RoomViewer& viewer, std::string_view cp437);
// Console bytes (UTF-8 and controls) fit for the viewer: a terminal that is
// not UTF-8 gets '?' for each character beyond ASCII.
std::string ViewerBytes(const RoomViewer& viewer, std::string_view utf8);

// A mouse report in the viewer's cells as a report on the 80x25 picture;
// false when it falls outside it.
bool OnPicture(const RoomViewer& viewer, TermMouseEvent& event);

}  // namespace dd
