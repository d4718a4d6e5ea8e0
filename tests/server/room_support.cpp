/*
 * Opens or joins rooms for the tests and finds the server's child processes through /proc.
 */
#include "server/room_support.h"

#include <algorithm>
#include <fstream>
#include <sstream>

namespace dd::test {

const std::vector<std::pair<std::string, std::string>>& MinimalPage() {
  static const std::vector<std::pair<std::string, std::string>> page = {
      {"index.html", "<!DOCTYPE html><html><head><title>Dicedare</title></head><body></body></html>"}};
  return page;
}

// ok is set only once a welcome has been read, so a refused connection or a missing welcome
// returns with ok false and the strings empty.
Welcome Enter(WsClient& client, int port, const std::string& target, const std::string& token, int cols, int rows) {
  Welcome w;
  if (!client.Connect(port, target)) return w;
  client.Hello(token, cols, rows);
  const auto text = client.WaitText("welcome");
  if (!text) return w;
  w.room = JsonField(*text, "room");
  w.link = JsonField(*text, "link");
  w.token = JsonField(*text, "token");
  w.host = JsonField(*text, "host") == "true";
  w.ok = true;
  return w;
}

std::vector<pid_t> RoomProcesses(pid_t server) {
  // Lists the direct children of the server's main thread; if the process is gone, the result is
  // empty.
  std::ifstream in("/proc/" + std::to_string(server) + "/task/" + std::to_string(server) + "/children");
  std::vector<pid_t> pids;
  pid_t pid = 0;
  while (in >> pid) pids.push_back(pid);
  std::sort(pids.begin(), pids.end());
  return pids;
}

}  // namespace dd::test
