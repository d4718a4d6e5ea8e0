#include "ui/keys.h"

namespace dd {

KeyCode LastKey = 0;

}  // namespace dd
