// Key codes: a character as itself, an extended key as 128 + scan code.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <initializer_list>
#include <string_view>

namespace dd {

using KeyCode = uint8_t;

constexpr KeyCode kNoKey = 0;
constexpr KeyCode kBackspace = 8;
constexpr KeyCode kEnter = 13;
constexpr KeyCode kEsc = 27;
constexpr KeyCode kAltC = 174;
constexpr KeyCode kF1 = 187;
constexpr KeyCode kF2 = 188;
constexpr KeyCode kF3 = 189;
constexpr KeyCode kHome = 199;
constexpr KeyCode kUp = 200;
constexpr KeyCode kPgUp = 201;
constexpr KeyCode kLeft = 203;
constexpr KeyCode kRight = 205;
constexpr KeyCode kEnd = 207;
constexpr KeyCode kDown = 208;
constexpr KeyCode kPgDn = 209;
constexpr KeyCode kIns = 210;
constexpr KeyCode kDel = 211;
constexpr KeyCode kCtrlLeft = 243;
constexpr KeyCode kCtrlRight = 244;

// The keys a prompt acts on, at most 80. Only an empty list changes how a
// wait behaves (it looks once instead of waiting).
struct KeyList {
  static constexpr size_t kMax = 80;
  uint8_t length = 0;
  std::array<KeyCode, kMax> codes{};

  constexpr KeyList() = default;
  constexpr KeyList(std::initializer_list<KeyCode> keys) {
    for (KeyCode k : keys) Add(k);
  }
  constexpr void Add(KeyCode k) {
    if (length < kMax) codes[length++] = k;
  }
  constexpr bool empty() const { return length == 0; }
  constexpr bool Contains(KeyCode k) const {
    return std::find(codes.begin(), codes.begin() + length, k) != codes.begin() + length;
  }
};

// The key (or clicked legend) that ended the last wait; 0 once consumed.
extern KeyCode LastKey;

}  // namespace dd
