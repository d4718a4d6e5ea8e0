// The game in a web page: the same session as on a terminal, on the web
// platform. When the game ends, its stack is dropped and the page shows the
// farewell with a way to play again.
#include "game/session.h"
#include "platform/platform.h"
#include "platform/safe_text.h"
#include "platform/web/web_platform.h"

int main() {
  dd::SetOutputIsUtf8(true);  // xterm.js reads UTF-8
  static dd::WebPlatform platform;
  dd::SetPlatform(&platform);
  dd::RunSession();
}
