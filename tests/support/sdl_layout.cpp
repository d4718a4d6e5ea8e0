/*
 * Expands the layout macro where SDL's own declarations are in scope.
 */
#include "support/sdl_layout.h"

#include <SDL.h>

namespace dd::test {

SdlLayout RealSdlLayout() { return DICEDARE_SDL_LAYOUT_IN_SCOPE(); }

}  // namespace dd::test
