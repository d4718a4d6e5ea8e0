/*
 * Builds a centred information window from the shared texts and keeps it open until Enter or a
 * click in its area. Each line goes through one helper that both writes it and adds it to a spoken
 * text, so screen and narration carry the same words. The window is pushed before drawing and
 * popped at the end, and LastKey is cleared on both ways out.
 */
#include "screens/program_info.h"

#include <string>

#include "platform/devices/mouse.h"
#include "platform/narration.h"
#include "platform/screen/screen.h"
#include "ui/attributes.h"
#include "ui/command_bar.h"
#include "ui/help.h"
#include "ui/state.h"
#include "ui/windows.h"

namespace dd {

namespace {
// What the game is made with, in two parts around the author line.
constexpr std::string_view kToolCredit1 = " in C++20 using";
constexpr std::string_view kToolCredit2 = "ncursesw, SDL2, GoogleTest, tmux.";
}  // namespace

void ShowProgramInfo(void (*dispatchCommandKey)()) {
  const uint8_t frame = MakeAttr(7, 15);
  const uint8_t fill = MakeAttr(7, 0);
  const uint8_t running = MakeAttr(7, 1);
  int products = 0;
  for (int i = 1; i <= 5; ++i) {
    if (!texts.otherProducts[i].empty()) ++products;
  }
  // Thirteen rows hold the fixed text. With products listed, two more rows make room for the gap
  // and the heading: two products give 13 + 2 + 2 = 17.
  int h = 13 + products;
  if (h > 13) h += 2;
  const uint8_t top = CenterRow(static_cast<uint8_t>(h));
  const uint8_t left = CenterCol(44);
  if (!PushWindow(top, left, static_cast<uint8_t>(h + 1), 45)) {
    LastKey = 0;
    return;
  }
  DrawBox(top, left, static_cast<uint8_t>(h), 44, 5, frame, fill, palette.shadowAttr, fill, "Program Info");
  // Said as it is written, a line after the other.
  std::string spoken = "Program Info.";
  auto line = [&](int row, uint8_t attr, std::string_view text) {
    WriteCentered(row, left + 2, left + 41, attr, text);
    spoken.append(" ").append(text);
  };
  line(top + 1, running, texts.title + " " + texts.version + " was written and");
  line(top + 2, running, "designed by " + texts.author + std::string(kToolCredit1));
  line(top + 3, running, kToolCredit2);
  line(top + 5, running, "Questions, comments, complaints,");
  line(top + 6, running, "suggestions and donations are all");
  line(top + 7, running, "appreciated, and should be addressed to:");
  line(top + 9, fill, texts.author);
  line(top + 10, fill, texts.address1);
  line(top + 11, fill, texts.address2);
  if (h > 13) {
    line(top + 13, running, "Also by the author:");
    for (int i = 1; i <= 5; ++i) {
      if (!texts.otherProducts[i].empty()) line(top + 13 + i, running, texts.otherProducts[i]);
    }
  }
  // Made after the last call of line, because only then does spoken hold the whole window.
  const AskedQuestion asked(spoken + " Enter to go on.");
  // The caller's handler runs before the test, so it sees each key first. Of the keys, only Enter
  // closes the window.
  do {
    GetCommandKey(kHelpProgramInfo, DoneBar, false, KeyList{kEsc, kF1});
    dispatchCommandKey();
    if (LeftClick() && MouseInSpot(top, left, 17, 44)) LastKey = kEnter;
  } while (LastKey != kEnter);
  PopWindow();
  LastKey = 0;
}

}  // namespace dd
