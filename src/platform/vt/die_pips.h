// Where the page shows a die's pip: a half block that stands alone on its
// face, which glyph sets without blocks and eight colours show apart. Pure.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/vt/cell_look.h"

namespace dd {

// The block glyphs of code page 437 the pips are made of.
constexpr uint8_t kFullBlock = 219;
constexpr uint8_t kLowerHalf = 220;
constexpr uint8_t kUpperHalf = 223;

// Where a lone half on a die's face (PipOnFace) is in a cell: its glyph's
// foreground or its background.
enum class PipIn : uint8_t { None, Foreground, Background };

// The colours of a lone half cell on a face, as a die's pip is: the pip's
// colour and that of the face around it.
struct Pip {
  int dot;
  int ground;
  PipIn in;
};

// The pip the cell at idx holds, if it holds one.
std::optional<Pip> PipOnFace(PageView page, int idx, bool blinkVisible);

}  // namespace dd
