// The parameters of the SGR sequences in a terminal's byte stream, for
// tests that check which attributes and colours a stream asks for.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

namespace dd::test {

// Every parameter of every SGR sequence (ESC [ ... m) in bytes, in order.
inline std::vector<int> SgrParameters(const std::string& bytes) {
  std::vector<int> params;
  for (size_t i = bytes.find("\x1b["); i != std::string::npos; i = bytes.find("\x1b[", i + 1)) {
    size_t end = i + 2;
    while (end < bytes.size() && ((bytes[end] >= '0' && bytes[end] <= '9') || bytes[end] == ';')) ++end;
    if (end >= bytes.size() || bytes[end] != 'm') continue;
    const std::string body = bytes.substr(i + 2, end - i - 2);
    size_t at = 0;
    do {
      const size_t semi = std::min(body.find(';', at), body.size());
      params.push_back(semi == at ? 0 : std::stoi(body.substr(at, semi - at)));
      at = semi + 1;
    } while (at <= body.size());
  }
  return params;
}

}  // namespace dd::test
