#include "game/session.h"

namespace dd {

Settings settings;
Roster roster;
HeldTexts texts;
SessionValues session;

}  // namespace dd
