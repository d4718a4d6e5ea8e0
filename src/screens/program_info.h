// The program information window (I key).
#pragma once

namespace dd {

void ShowProgramInfo();

}  // namespace dd
