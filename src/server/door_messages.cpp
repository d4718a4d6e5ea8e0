/*
 * Writes a door's hello and resize frames by hand as JSON, and reads the server's frames with
 * Boost's reader. Strings from the terminal pass through JsonString, while the numbers go in as
 * they are.
 */
#include "server/door_messages.h"

#include <boost/property_tree/json_parser.hpp>
#include <boost/property_tree/ptree.hpp>
#include <sstream>

#include "platform/room/room_wire.h"

namespace dd::server {

std::string HelloMessage(const ViewerTerminal& terminal) {
  std::string out = "{\"t\":\"hello\",\"term\":" + JsonString(terminal.term);
  out += ",\"cols\":" + std::to_string(terminal.cols) + ",\"rows\":" + std::to_string(terminal.rows);
  out += ",\"colorterm\":" + JsonString(terminal.colorterm) + ",\"lang\":" + JsonString(terminal.lang);
  if (!terminal.token.empty()) out += ",\"token\":" + JsonString(terminal.token);
  return out + "}";
}

std::string ResizeMessage(int cols, int rows) {
  return "{\"t\":\"resize\",\"cols\":" + std::to_string(cols) + ",\"rows\":" + std::to_string(rows) + "}";
}

bool ReadServerNote(std::string_view text, ServerNote& note) {
  namespace pt = boost::property_tree;
  // Cleared first, so a reused note keeps nothing from an earlier frame, even when reading fails.
  note = ServerNote{};
  pt::ptree tree;
  try {
    std::istringstream in{std::string(text)};
    pt::read_json(in, tree);
  } catch (const pt::ptree_error&) { return false; }
  // An object's members have names; an array's do not.
  if (tree.empty() || tree.front().first.empty()) return false;
  auto kind = tree.get_optional<std::string>("t");
  // A "t" with children is an object or an array, not a string.
  if (!kind || !tree.get_child("t").empty()) return false;
  if (*kind == "welcome") {
    note.kind = ServerNote::Kind::Welcome;
    note.room = tree.get<std::string>("room", "");
    note.link = tree.get<std::string>("link", "");
    note.token = tree.get<std::string>("token", "");
    // The reader keeps a bare JSON true as the text "true", so the comparison is with a string.
    note.host = tree.get<std::string>("host", "") == "true";
  } else if (*kind == "bye") {
    note.kind = ServerNote::Kind::Bye;
    note.message = tree.get<std::string>("message", "");
  }
  // An unknown kind still succeeds, with note.kind left at Other.
  return true;
}

}  // namespace dd::server
