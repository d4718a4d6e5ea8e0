// A temporary screen that puts the screen layer through its paces on the
// real terminal: frame styles, shadows, every attribute, every glyph, blink,
// and an echo of keys and mouse clicks. The game loop replaces it.
#pragma once

namespace dd {

// Draws the showcase and echoes input until Esc, which ends the program.
[[noreturn]] void RunShowcase();

}  // namespace dd
