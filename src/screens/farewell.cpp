#include "screens/farewell.h"

#include "platform/narration.h"
#include "platform/platform.h"
#include "platform/screen/screen.h"
#include "records/top_ten.h"
#include "screens/title.h"
#include "ui/attributes.h"
#include "ui/state.h"

namespace dd {

namespace {

// Our own lines about who made the game; contact details live in the README.
constexpr std::string_view kMakerLine1 = "Dicedare is written by a small team of developers as free software,";
constexpr std::string_view kMakerLine2 = "released under the MIT License - for anyone to play, study and share.";
constexpr std::string_view kInvitation = "Questions, bug reports and ideas are welcome: see README.md";
constexpr std::string_view kWhere = "in the Dicedare sources, for how to reach us.";

// Every way out saves what the Top Ten still owes its file (entries are
// saved as they are made; this is what a failed save left), and gives back
// the cursor and the keyboard state the program found.
[[noreturn]] void LeaveProgram(int code) {
  SaveTopTenAtExit();
  SetCursorShape(screen.startCursor);
  SetCursorVisible(true);
  WriteShiftState(session.savedShiftState);
  StopProgram(code);
}

}  // namespace

void Farewell() {
  SetBorderColor(0);
  const uint8_t plain = palette.plainAttr;
  FillArea(1, 1, 25, 80, plain, ' ');
  RestoreArea(1, 6, 7, 69, logoSnapshot);
  std::string spoken;
  auto line = [&](int row, std::string_view text) {
    WriteCentered(row, 1, 80, plain, text);
    spoken.append(text).append(" ");
  };
  line(9, "Thanks you for playing " + texts.title + "!");
  line(11, kMakerLine1);
  line(12, kMakerLine2);
  line(14, kInvitation);
  line(15, kWhere);
  line(17, "The author welcomes any comments, questions , or complaints:");
  line(18, texts.author + " / " + texts.address1 + " / " + texts.address2);
  line(20, "(Donations ($5 sugg) appreciated, but by no means required)");
  line(22, "Please share a copy of this game with friends!");
  Narrate(spoken);
  // The shell prompt comes back on row 24, below the farewell.
  CurrentPlatform().KeepScreenAtExit(23);
  LeaveProgram(0);
}

void StopOnSignal(int signal) { LeaveProgram(128 + signal); }

}  // namespace dd
