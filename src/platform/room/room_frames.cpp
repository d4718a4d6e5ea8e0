// Which bytes bring a screen of the room to the picture. Screens alike that
// show the same are sent the same: the picture is presented once for each
// such group, not once for every screen, so a room's last screen has a key's
// picture about as soon as its first.
#include <string>
#include <string_view>

#include "platform/room/room_platform.h"
#include "platform/room/seat_picker.h"
#include "platform/screen/screen.h"

namespace dd {

std::string RoomPlatform::FrameBytes(RoomViewer& viewer, FrameShare* share) {
  Frame frame = PictureFrame(border_, viewer.hello.size);
  if (viewer.picker.open) {
    // A picture of its own: the seat picker over the room's.
    viewer.overlay = video.pages[0];
    const TokenHere here = [this](std::string_view t) { return ScreenWith(t); };
    DrawSeatPicker(viewer.overlay, viewer.picker, PickerRows(seats_, viewer.token, here), viewer.id == host_,
                   viewer.token);
    frame.page = viewer.overlay;
    frame.cursorShape = HiddenCursor;
    return PresentFrame(viewer.presenter, frame);
  }
  if (share == nullptr) return PresentFrame(viewer.presenter, frame);
  for (const SharedFrame& shared : *share) {
    if (shared.size == viewer.hello.size && shared.before == viewer.presenter) {
      viewer.presenter = shared.after;
      return shared.bytes;
    }
  }
  SharedFrame shared{viewer.presenter, viewer.hello.size, {}, {}};
  shared.bytes = PresentFrame(viewer.presenter, frame);
  shared.after = viewer.presenter;
  share->push_back(std::move(shared));
  return share->back().bytes;
}

}  // namespace dd
