#include "ui/help.h"

#include <string>

#include "platform/devices/mouse.h"
#include "platform/narration.h"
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

// The page's lines as running text: a word broken with a hyphen at a line's
// end is joined again.
std::string HelpInWords(const HelpTopic& topic) {
  std::string text = "Help, " + std::string(topic.title) + ":";
  bool joinNext = false;
  for (std::string_view line : topic.lines) {
    line = line.substr(0, kLineMax);
    while (!line.empty() && line.back() == ' ') line.remove_suffix(1);
    while (!line.empty() && line.front() == ' ') line.remove_prefix(1);
    if (line.empty()) continue;
    if (!joinNext) text.push_back(' ');
    joinNext = line.size() >= 2 && line.back() == '-' && line[line.size() - 2] != ' ';
    text.append(joinNext ? line.substr(0, line.size() - 1) : line);
  }
  return text + " Enter closes the help.";
}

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
  const AskedQuestion asked(HelpInWords(topic));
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
