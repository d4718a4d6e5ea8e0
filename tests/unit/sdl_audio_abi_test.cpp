// The speaker's own SDL2 declarations against SDL2's headers: a field out of
// place or a wrong constant would hand the library an audio format it misreads.
#include "platform/devices/sdl_audio_abi.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <type_traits>

#include "support/sdl_layout.h"

namespace dd {
namespace {

TEST(SdlAudioAbi, OurDeclarationsMatchSdlsOwnHeaders) {
  const test::SdlLayout ours = DICEDARE_SDL_LAYOUT_IN_SCOPE();
  const test::SdlLayout real = test::RealSdlLayout();
  EXPECT_EQ(ours.specSize, real.specSize);
  EXPECT_EQ(ours.specAlign, real.specAlign);
  EXPECT_EQ(ours.callback, real.callback);
  EXPECT_EQ(ours.userdata, real.userdata);
  EXPECT_EQ(ours.s16sys, real.s16sys);
  EXPECT_EQ(ours.noSignalHandlersHint, real.noSignalHandlersHint);
  EXPECT_TRUE(ours == real) << "a field offset, size or constant differs from SDL's headers";
}

}  // namespace
}  // namespace dd
