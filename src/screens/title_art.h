// The block-letter art and fixed lines of the presents and title screens.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace dd {

namespace art {

// Sketches are drawn with '#' for a full block, '^' for an upper half block,
// ',' for a lower half block and ' ' for a blank; Glyphs() turns them into
// code page 437 characters at compile time.
constexpr uint8_t GlyphOf(char sketch) {
  switch (sketch) {
    case '#': return 219;
    case '^': return 223;
    case ',': return 220;
    default: return ' ';
  }
}

constexpr bool SketchFits(std::string_view row, size_t width) {
  if (row.size() != width) return false;
  for (char c : row) {
    if (c != '#' && c != '^' && c != ',' && c != ' ') return false;
  }
  return true;
}

template <size_t Rows, size_t Cols>
constexpr std::array<std::array<uint8_t, Cols>, Rows> Glyphs(const std::array<std::string_view, Rows>& sketch) {
  std::array<std::array<uint8_t, Cols>, Rows> out{};
  for (size_t r = 0; r < Rows; ++r) {
    for (size_t c = 0; c < Cols && c < sketch[r].size(); ++c) out[r][c] = GlyphOf(sketch[r][c]);
  }
  return out;
}

template <size_t Rows>
constexpr bool AllFit(const std::array<std::string_view, Rows>& sketch, size_t width) {
  for (const auto& row : sketch) {
    if (!SketchFits(row, width)) return false;
  }
  return true;
}

// COMMUNITY: the project is made by its contributors.
// clang-format off
constexpr std::array<std::string_view, 4> kPresentsSketch = {
    //       C      O      M       M       U       N       I      T       Y
    ",#^^^^^ ,^^, #,   ,# #,   ,# #     # #,    # ^##^ ^^^#^^^ #     #",
    "#       #  # # ^,^ # # ^,^ # #     # # ^,  #  ##     #     ^, ,^ ",
    "#       #  # #     # #     # #     # #   ^,#  ##     #       #   ",
    "^#,,,,, ^,,^ #     # #     # ^,,,,,^ #     # ,##,    #       #   ",
};
// clang-format on

// DICEDARE read down the three columns: D I C | E D | A R E.
// clang-format off
constexpr std::array<std::string_view, 17> kTitleSketch = {
    "####,  ###### ,####,",  //
    "#   ^, #      #    #",  //
    "#    # #      ######",  //
    "#   ,^ ####   #    #",  //
    "####^  #      #    #",  //
    "       #            ",  //
    "###### #      #####,",  //
    "  ##   ^^^^^^ #    #",  //
    "  ##   ,,,,   #####^",  //
    "  ##   #   ^, #   ^,",  //
    "###### #    # #    #",  //
    "       #    #       ",  //
    ",##### #    # ######",  //
    "#      #    # #     ",  //
    "#      #   ,^ ####  ",  //
    "#      ####^  #     ",  //
    "^#####        ######",  //
};
// clang-format on

static_assert(AllFit(kPresentsSketch, 65), "presents banner rows are 65 cells of block art");
static_assert(AllFit(kTitleSketch, 20), "title banner rows are 20 cells of block art");

}  // namespace art

struct LetterSpan {
  uint8_t firstCol;  // screen column
  uint8_t width;
};

// Where each of the presents banner's nine letters stands on rows 11..14.
constexpr std::array<LetterSpan, 9> LetterSpans = {{
    {8, 7},
    {16, 4},
    {21, 7},
    {29, 7},
    {37, 7},
    {45, 7},
    {53, 4},
    {58, 7},
    {66, 7},
}};

constexpr int kPresentsBannerRow = 11;  // first of four rows
constexpr int kPresentsBannerCol = 8;
constexpr std::array<std::array<uint8_t, 65>, 4> PresentsBanner = art::Glyphs<4, 65>(art::kPresentsSketch);

constexpr int kTitleBannerRow = 3;  // first of seventeen rows
constexpr int kTitleBannerCol = 58;
constexpr std::array<std::array<uint8_t, 20>, 17> TitleBanner = art::Glyphs<17, 20>(art::kTitleSketch);

constexpr std::string_view kMakerSubtitle = "The Dicedare contributors";
constexpr std::string_view kDedication = "For everyone who keeps old games alive on new terminals.";

static_assert(kMakerSubtitle.size() <= 30);
static_assert(kDedication.size() <= 73);

}  // namespace dd
