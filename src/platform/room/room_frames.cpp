// Which bytes bring a screen of the room to the picture. Screens alike that
// show the same are sent the same: the picture is presented once for each
// such group, not once for every screen, so a room's last screen has a key's
// picture about as soon as its first; and when a frame of an animation may go.
#include <string>
#include <string_view>

#include "platform/room/room_platform.h"
#include "platform/room/seat_picker.h"
#include "platform/screen/screen.h"

namespace dd {

// A screen's first answer is waited for: nothing between the room and a
// far screen holds frames back (the buffers of a network take megabytes),
// so frames sent before it would pile up on a slow link. One that never
// answers is paced as a terminal is once its first question is given up.
bool RoomPlatform::MayGo(RoomViewer& viewer, Clock::time_point now) {
  if (!viewer.acks.MayGo(now)) return false;
  return viewer.acks.Engaged() || viewer.acks.Silent() || viewer.acks.Waiting(now) == 0;
}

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
