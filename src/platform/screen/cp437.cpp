#include "platform/screen/cp437.h"

#include <array>
#include <string_view>

namespace dd {

namespace {

// clang-format off
constexpr std::array<char32_t, 32> kLow = {
    U' ',     U'\u263A', U'\u263B', U'\u2665', U'\u2666', U'\u2663', U'\u2660', U'\u2022',
    U'\u25D8', U'\u25CB', U'\u25D9', U'\u2642', U'\u2640', U'\u266A', U'\u266B', U'\u263C',
    U'\u25BA', U'\u25C4', U'\u2195', U'\u203C', U'\u00B6', U'\u00A7', U'\u25AC', U'\u21A8',
    U'\u2191', U'\u2193', U'\u2192', U'\u2190', U'\u221F', U'\u2194', U'\u25B2', U'\u25BC'};

constexpr std::array<char32_t, 128> kHigh = {
    U'\u00C7', U'\u00FC', U'\u00E9', U'\u00E2', U'\u00E4', U'\u00E0', U'\u00E5', U'\u00E7',
    U'\u00EA', U'\u00EB', U'\u00E8', U'\u00EF', U'\u00EE', U'\u00EC', U'\u00C4', U'\u00C5',
    U'\u00C9', U'\u00E6', U'\u00C6', U'\u00F4', U'\u00F6', U'\u00F2', U'\u00FB', U'\u00F9',
    U'\u00FF', U'\u00D6', U'\u00DC', U'\u00A2', U'\u00A3', U'\u00A5', U'\u20A7', U'\u0192',
    U'\u00E1', U'\u00ED', U'\u00F3', U'\u00FA', U'\u00F1', U'\u00D1', U'\u00AA', U'\u00BA',
    U'\u00BF', U'\u2310', U'\u00AC', U'\u00BD', U'\u00BC', U'\u00A1', U'\u00AB', U'\u00BB',
    U'\u2591', U'\u2592', U'\u2593', U'\u2502', U'\u2524', U'\u2561', U'\u2562', U'\u2556',
    U'\u2555', U'\u2563', U'\u2551', U'\u2557', U'\u255D', U'\u255C', U'\u255B', U'\u2510',
    U'\u2514', U'\u2534', U'\u252C', U'\u251C', U'\u2500', U'\u253C', U'\u255E', U'\u255F',
    U'\u255A', U'\u2554', U'\u2569', U'\u2566', U'\u2560', U'\u2550', U'\u256C', U'\u2567',
    U'\u2568', U'\u2564', U'\u2565', U'\u2559', U'\u2558', U'\u2552', U'\u2553', U'\u256B',
    U'\u256A', U'\u2518', U'\u250C', U'\u2588', U'\u2584', U'\u258C', U'\u2590', U'\u2580',
    U'\u03B1', U'\u00DF', U'\u0393', U'\u03C0', U'\u03A3', U'\u03C3', U'\u00B5', U'\u03C4',
    U'\u03A6', U'\u0398', U'\u03A9', U'\u03B4', U'\u221E', U'\u03C6', U'\u03B5', U'\u2229',
    U'\u2261', U'\u00B1', U'\u2265', U'\u2264', U'\u2320', U'\u2321', U'\u00F7', U'\u2248',
    U'\u00B0', U'\u2219', U'\u00B7', U'\u221A', U'\u207F', U'\u00B2', U'\u25A0', U' '};

// clang-format on
constexpr char32_t Lookup(uint8_t byte) {
  if (byte < 32) return kLow[byte];
  if (byte == 127) return U'\u2302';
  if (byte < 128) return static_cast<char32_t>(byte);
  return kHigh[byte - 128];
}

// length says how many of the four bytes are used; the rest stay zero.
struct Utf8Table {
  std::array<std::array<char, 4>, 256> bytes{};
  std::array<uint8_t, 256> length{};
};
// clang-format on

constexpr Utf8Table BuildUtf8() {
  Utf8Table t{};
  for (int i = 0; i < 256; ++i) {
    const char32_t c = Lookup(static_cast<uint8_t>(i));
    auto& out = t.bytes[i];
    if (c < 0x80) {
      out[0] = static_cast<char>(c);
      t.length[i] = 1;
    } else if (c < 0x800) {
      out[0] = static_cast<char>(0xC0 | (c >> 6));
      out[1] = static_cast<char>(0x80 | (c & 0x3F));
      t.length[i] = 2;
    } else {
      out[0] = static_cast<char>(0xE0 | (c >> 12));
      out[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out[2] = static_cast<char>(0x80 | (c & 0x3F));
      t.length[i] = 3;
    }
  }
  return t;
}

constexpr Utf8Table kUtf8 = BuildUtf8();

}  // namespace

char32_t Cp437ToUnicode(uint8_t byte) { return Lookup(byte); }

std::string_view Cp437Utf8(uint8_t byte) { return std::string_view(kUtf8.bytes[byte].data(), kUtf8.length[byte]); }

// The blanks are kept out of the search, so a space gives 32, never 0 or 255. U+2302 is found at
// 127, while a control code such as U+000A matches no glyph and gives -1.
int UnicodeToCp437(char32_t c) {
  if (c >= 32 && c < 127) return static_cast<int>(c);
  if (c == U'\u00A0') return 255;
  for (int i = 1; i < 256; ++i) {
    if (i == 32 || i == 255) continue;
    if (Lookup(static_cast<uint8_t>(i)) == c) return i;
  }
  return -1;
}

}  // namespace dd

namespace dd {

namespace {

// One character per byte, 16 to a line.
constexpr std::string_view kAscii =
    " oo*+++**o*mf***"   // 0x00: smileys, suits, bullets, notes, sun
    "><|!PS_|^v><L-^v"   // 0x10: pointers, arrows
    " !\"#$%&'()*+,-./"  // 0x20
    "0123456789:;<=>?"   // 0x30
    "@ABCDEFGHIJKLMNO"   // 0x40
    "PQRSTUVWXYZ[\\]^_"  // 0x50
    "`abcdefghijklmno"   // 0x60
    "pqrstuvwxyz{|}~^"   // 0x70: 0x7F is a house
    "CueaaaaceeeiiiAA"   // 0x80: accented letters keep their base letter
    "EaAooouuyOUcLYPf"   // 0x90
    "aiounNao?--%%!<>"   // 0xA0
    ".:#|++++++|+++++"   // 0xB0: shades and box drawing
    "++++-++++++++=++"   // 0xC0
    "+++++++++++#_[]\""  // 0xD0: blocks and half blocks
    "aBGnEsutOOOd8oen"   // 0xE0: Greek letters and the like
    "=+><()/~o..vn2# ";  // 0xF0

static_assert(kAscii.size() == 256);

// The VT100 line-drawing character that draws each group of glyphs; 0 ends
// a group short of four. Double lines become single ones. Blocks get none:
// the set's solid block and scan lines are empty boxes in many fonts.
struct LineGlyph {
  char drawn;
  std::array<uint8_t, 4> bytes;
};
// clang-format off
constexpr std::array<LineGlyph, 24> kLineGlyphs = {{
    {'`', {4}},                   // diamond
    {'+', {16, 26}},              // right-pointing
    {',', {17, 27}},              // left-pointing
    {'-', {24, 30}},              // up
    {'.', {25, 31}},              // down
    {'}', {156}},                 // pound sign
    {'a', {176, 177, 178}},       // shades
    {'x', {179, 186}},            // vertical
    {'q', {196, 205}},            // horizontal
    {'u', {180, 181, 182, 185}},
    {'t', {195, 198, 199, 204}},
    {'v', {193, 202, 207, 208}},
    {'w', {194, 203, 209, 210}},
    {'n', {197, 206, 215, 216}},
    {'k', {191, 183, 184, 187}},
    {'m', {192, 200, 211, 212}},
    {'j', {217, 188, 189, 190}},
    {'l', {218, 201, 213, 214}},
    {'{', {227}},                 // pi
    {'g', {241}},                 // plus/minus
    {'z', {242}},                 // greater or equal
    {'y', {243}},                 // less or equal
    {'f', {248}},                 // degree
    {'~', {249, 250, 254}},       // bullets, small square
}};
// clang-format on

constexpr std::array<char, 256> BuildLineDrawing() {
  std::array<char, 256> out{};
  for (const LineGlyph& g : kLineGlyphs) {
    for (const uint8_t byte : g.bytes) {
      if (byte != 0) out[byte] = g.drawn;
    }
  }
  return out;
}

constexpr std::array<char, 256> kLineDrawing = BuildLineDrawing();

}  // namespace

char Cp437Ascii(uint8_t byte) { return kAscii[byte]; }

char Cp437LineDrawing(uint8_t byte) { return kLineDrawing[byte]; }

}  // namespace dd
