/*
 * Turns one JSON text frame into a ClientMessage, or into nothing. The "t" member picks the kind,
 * and each branch fills just the fields of that kind, leaving the others at their defaults.
 * Missing strings become empty, but a bad size rejects the whole message.
 */
#include "server/client_message.h"

#include <boost/property_tree/json_parser.hpp>
#include <boost/property_tree/ptree.hpp>
#include <sstream>

namespace dd::server {

namespace pt = boost::property_tree;

namespace {

constexpr int kLargestSide = 1000;

std::optional<int> Side(const pt::ptree& tree, const char* key) {
  // Empty when the key is missing or its value is no integer. The tree keeps values as text, so 80
  // and "80" read alike.
  const auto value = tree.get_optional<int>(key);
  if (!value || *value < 1 || *value > kLargestSide) return std::nullopt;
  return *value;
}

// cols and rows, both within bounds.
bool ReadSize(const pt::ptree& tree, ClientMessage& m) {
  const auto cols = Side(tree, "cols");
  const auto rows = Side(tree, "rows");
  if (!cols || !rows) return false;
  m.cols = *cols;
  m.rows = *rows;
  return true;
}

}  // namespace

std::optional<ClientMessage> ReadClientMessage(std::string_view text) {
  pt::ptree tree;
  try {
    std::istringstream in{std::string(text)};
    pt::read_json(in, tree);
  } catch (const pt::ptree_error&) { return std::nullopt; }
  ClientMessage m;
  // A missing "t" reads as empty, matches no branch and ends in nullopt.
  const std::string t = tree.get<std::string>("t", "");
  if (t == "hello") {
    m.kind = ClientMessage::Kind::Hello;
    m.term = tree.get<std::string>("term", "");
    m.colorTerm = tree.get<std::string>("colorterm", "");
    m.lang = tree.get<std::string>("lang", "");
    m.token = tree.get<std::string>("token", "");
    if (!ReadSize(tree, m)) return std::nullopt;
    return m;
  }
  if (t == "resize") {
    m.kind = ClientMessage::Kind::Resize;
    if (!ReadSize(tree, m)) return std::nullopt;
    return m;
  }
  if (t == "seat") {
    m.kind = ClientMessage::Kind::Seat;
    m.name = tree.get<std::string>("name", "");
    m.toComputer = tree.get<std::string>("to", "") == "pc";
    return m;
  }
  return std::nullopt;
}

}  // namespace dd::server
