#include "ui/help.h"

#include <string>

#include "platform/devices/mouse.h"
#include "platform/screen/screen.h"
#include "ui/attributes.h"
#include "ui/command_bar.h"
#include "ui/keys.h"
#include "ui/windows.h"

namespace dd {

namespace {

constexpr uint8_t kFrameTop = 6;
constexpr uint8_t kFrameLeft = 19;
constexpr uint8_t kFrameHeight = 14;
constexpr uint8_t kFrameWidth = 44;
constexpr size_t kLineMax = 40;

}  // namespace

void ShowHelp(const HelpTopic& topic) {
  // One row and one column more than the frame: the shadow.
  if (!PushWindow(kFrameTop, kFrameLeft, kFrameHeight + 1, kFrameWidth + 1)) {
    LastKey = 0;
    return;
  }
  std::string title = "Help (";
  title.append(topic.title.substr(0, kLineMax));
  title.push_back(')');
  DrawBox(kFrameTop, kFrameLeft, kFrameHeight, kFrameWidth, 5, palette.helpFrameAttr, palette.helpTextAttr,
          palette.shadowAttr, palette.helpTextAttr, title);
  const BarBuilder previousBar = commandBar.currentBar;
  // Every hide below is paired with a show, so the pointer ends as it was.
  const bool pointer = mouse.mousePresent && mouse.pointerWanted;
  if (pointer) HideMouse();
  InstallBar(HelpBar);
  FillArea(kFrameTop + 1, kFrameLeft + 1, kFrameHeight - 2, kFrameWidth - 2, palette.helpTextAttr, ' ');
  for (size_t i = 0; i < topic.lines.size(); ++i) {
    WriteAt(kFrameTop + 2 + static_cast<int>(i), kFrameLeft + 2, palette.helpTextAttr,
            topic.lines[i].substr(0, kLineMax));
  }
  // Not the prompt loop: nothing may answer the help page by itself, not
  // even demo mode.
  do {
    if (pointer) ShowMouse();
    WaitKey(false, KeyList{kEnter, kPgUp, kPgDn});
    if (pointer) HideMouse();
    if (mouse.mousePresent && LeftClick() && MouseInSpot(kFrameTop, kFrameLeft, kFrameHeight, kFrameWidth))
      LastKey = kEnter;
  } while (LastKey != kEnter);
  LastKey = 0;
  // Built anew, so option letters show their state of now.
  InstallBar(previousBar);
  PopWindow();
  if (pointer) ShowMouse();
}

}  // namespace dd
