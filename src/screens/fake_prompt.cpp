/*
 * Covers the whole screen with a pushed window and answers each typed line with the same error
 * until the exit word comes. Console, border, window and cursor are then put back in that order.
 */
#include "screens/fake_prompt.h"

#include <string>

#include "platform/narration.h"
#include "platform/platform.h"
#include "platform/screen/screen.h"
#include "ui/attributes.h"
#include "ui/keys.h"
#include "ui/windows.h"

namespace dd {

void ShowFakePrompt() {
  if (!PushWindow(1, 1, 25, 80)) {
    LastKey = 0;
    return;
  }
  SetBorderColor(0);
  Platform& sys = CurrentPlatform();
  sys.ConsoleBegin();
  sys.ConsoleSetColours(7, 0);
  sys.ConsoleClear();
  SetCursorShape(screen.startCursor);
  const std::string directory = GetCurrentDir();
  sys.ConsoleGotoXY(1, 1);
  std::string line;
  // The reply is written before the line is tested, so JX gets it too; mixed case such as Jx does
  // not end the loop.
  do {
    sys.ConsoleWrite(directory + ">");
    Narrate(directory + ">");
    line = sys.ConsoleReadLine(80);
    sys.ConsoleWrite("Bad command or file name");
    Narrate("Bad command or file name");
    sys.ConsoleWriteLn();
    sys.ConsoleWriteLn();
  } while (line != "JX" && line != "jx");
  sys.ConsoleEnd();
  SetBorderColor(palette.tableColor);
  PopWindow();
  SetCursorShape(HiddenCursor);
  LastKey = 0;
}

}  // namespace dd
