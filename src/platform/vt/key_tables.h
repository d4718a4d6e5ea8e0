// The keys a terminal can send, as the PC's scan codes: the tables the key
// decoder reads sequences with, and KeyBytes reads back. Pure data.
#pragma once

#include <array>
#include <cstdint>

namespace dd {

// PC scan codes of the keys a terminal can report.
constexpr uint8_t kScanUp = 72, kScanDown = 80, kScanLeft = 75, kScanRight = 77;
constexpr uint8_t kScanHome = 71, kScanEnd = 79, kScanPgUp = 73, kScanPgDn = 81;
constexpr uint8_t kScanIns = 82, kScanDel = 83, kScanBackTab = 15;
constexpr uint8_t kScanF1 = 59, kScanF2 = 60, kScanF3 = 61, kScanF4 = 62, kScanF5 = 63;
constexpr uint8_t kScanF6 = 64, kScanF7 = 65, kScanF8 = 66, kScanF9 = 67, kScanF10 = 68;
constexpr uint8_t kScanF11 = 133, kScanF12 = 134;

// The keys with a scan code of their own when Ctrl is held.
struct CtrlPair {
  uint8_t plain;
  uint8_t ctrl;
};
// clang-format off
constexpr std::array<CtrlPair, 6> kCtrlKeys = {{
    {kScanLeft, 115},
    {kScanRight, 116},
    {kScanHome, 119},
    {kScanEnd, 117},
    {kScanPgUp, 132},
    {kScanPgDn, 118},
}};
// clang-format on

// Alt + letter, A..Z, in the PC keyboard's row order.
constexpr std::array<uint8_t, 26> kAltLetter = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                                                49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};

// Alt + digit, 0..9: the top row runs from Alt-1 to Alt-0.
constexpr std::array<uint8_t, 10> kAltDigit = {129, 120, 121, 122, 123, 124, 125, 126, 127, 128};

// Application keypad keys (ESC O x) as the characters they stand for.
struct KeypadKey {
  char final;
  uint8_t byte;
};
// clang-format off
constexpr std::array<KeypadKey, 18> kKeypad = {{
    {'M', 13},  {'j', '*'}, {'k', '+'}, {'l', ','}, {'m', '-'}, {'n', '.'}, {'o', '/'}, {'X', '='}, {'p', '0'},
    {'q', '1'}, {'r', '2'}, {'s', '3'}, {'t', '4'}, {'u', '5'}, {'v', '6'}, {'w', '7'}, {'x', '8'}, {'y', '9'},
}};
// clang-format on

// The keys named by the final byte of CSI or SS3 sequences (xterm, VT).
struct LetterKey {
  char final;
  uint8_t scan;
};
// clang-format off
constexpr std::array<LetterKey, 11> kLetterKeys = {{
    {'A', kScanUp},   {'B', kScanDown}, {'C', kScanRight}, {'D', kScanLeft}, {'H', kScanHome}, {'F', kScanEnd},
    {'P', kScanF1},   {'Q', kScanF2},   {'R', kScanF3},    {'S', kScanF4},   {'Z', kScanBackTab},
}};

// The keys named by the number of a "CSI n ~" sequence (VT, xterm, rxvt),
// by that number; 0 for none.
constexpr std::array<uint8_t, 25> kNumberKeys = {
    0,       kScanHome, kScanIns, kScanDel, kScanEnd, kScanPgUp, kScanPgDn, kScanHome, kScanEnd, 0,
    0,       kScanF1,   kScanF2,  kScanF3,  kScanF4,  kScanF5,   0,         kScanF6,   kScanF7,  kScanF8,
    kScanF9, kScanF10,  0,        kScanF11, kScanF12,
};
// clang-format on

constexpr uint8_t WithCtrl(uint8_t scan) {
  for (const CtrlPair& p : kCtrlKeys) {
    if (p.plain == scan) return p.ctrl;
  }
  return scan;
}

// rxvt's arrows with a final of a..d: Shift + arrow after CSI, which here is
// the arrow, and Ctrl + arrow after SS3.
constexpr std::array<uint8_t, 4> kRxvtShiftArrows = {kScanUp, kScanDown, kScanRight, kScanLeft};
constexpr std::array<uint8_t, 4> kRxvtCtrlArrows = {kScanUp, kScanDown, WithCtrl(kScanRight), WithCtrl(kScanLeft)};

constexpr uint8_t ScanForLetter(char final) {
  for (const LetterKey& k : kLetterKeys) {
    if (k.final == final) return k.scan;
  }
  return 0;
}

constexpr uint8_t ScanForNumber(int n) {
  return n >= 0 && n < static_cast<int>(kNumberKeys.size()) ? kNumberKeys[n] : 0;
}

}  // namespace dd
