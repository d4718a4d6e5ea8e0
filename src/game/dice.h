// The dice's sound; their faces and drawing are in ui/dice_faces.h.
#pragma once

#include "ui/dice_faces.h"

namespace dd {

void DiceClick();

}  // namespace dd
