// The game under a locale that is not UTF-8, as a fresh system or a server
// runs it: the texts in ASCII stand-ins, nothing an eight-bit terminal acts
// on in the output, and the terminal given back as it was found.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "e2e/program_fixture.h"

namespace dd::e2e {
namespace {

struct LocaleCase {
  const char* name;
  std::string locale;  // LANG, or empty for none at all
  std::string prefix;  // words before the program, to set more variables
};

void PrintTo(const LocaleCase& c, std::ostream* os) { *os << c.name; }

class LegacyLocaleTest : public ProgramTest, public ::testing::WithParamInterface<LocaleCase> {};

// The offsets of bytes 0x80 and above in bytes, at most a few.
std::vector<size_t> HighBytes(const std::string& bytes) {
  std::vector<size_t> at;
  for (size_t i = 0; i < bytes.size() && at.size() < 5; ++i) {
    if (static_cast<unsigned char>(bytes[i]) >= 0x80) at.push_back(i);
  }
  return at;
}

TEST_P(LegacyLocaleTest, ShowsTheAsciiPictureAndWritesNoEightBitByte) {
  const LocaleCase& c = GetParam();
  SetCommandPrefix(c.prefix);
  TmuxOptions options;
  options.locale = c.locale;
  const std::string record = NoteFile("output");
  ASSERT_NO_FATAL_FAILURE(Start({"F"}, "Presents", options));
  Tty().RecordOutputTo(record);
  ASSERT_NO_FATAL_FAILURE(PassTitleScreens());
  ASSERT_NO_FATAL_FAILURE(EnterPlayers({"Ann"}, true));
  // The Enter key's symbol as its stand-in, in the prompt and on the bar.
  ASSERT_TRUE(Tty().WaitForText("Press ,j for Ann's turn.", kLongPatience)) << Pane();
  EXPECT_FALSE(Has(Tty().Capture(), "\u25C4")) << Pane();
  Tty().SendKeys({"Escape"});
  ASSERT_TRUE(Tty().WaitForText("Exit Dicedare?")) << Pane();
  Tty().SendText("y");
  ASSERT_NO_FATAL_FAILURE(ExpectBackAtTheShell(0));
  const std::string output = ReadText(record);
  EXPECT_GT(output.size(), 1000u);
  EXPECT_TRUE(HighBytes(output).empty()) << "bytes of 0x80 and above at offsets "
                                         << ::testing::PrintToString(HighBytes(output));
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Locales, LegacyLocaleTest,
    ::testing::Values(LocaleCase{"no_locale_at_all", "", ""}, LocaleCase{"lang_c", "C", ""},
                      LocaleCase{"lang_posix", "POSIX", ""},
                      LocaleCase{"lc_all_c_over_utf8", "C.UTF-8", "env LC_ALL=C"},
                      LocaleCase{"lc_ctype_c_over_utf8", "C.UTF-8", "env LC_CTYPE=C"}),
    [](const ::testing::TestParamInfo<LocaleCase>& info) { return std::string(info.param.name); });

// ---- Frames under LANG=C, over the terminal types: every cell that the
// UTF-8 picture draws as a frame or a shade comes from the terminal's
// line-drawing set, as tmux's own screen holds it, never as the letter that
// selects it ("lqqqk", "x", "aaaa").

// A frame or shade character: U+2500..U+257F, U+2591..U+2593.
bool FrameGlyph(const std::string& text) {
  if (text.size() != 3 || static_cast<unsigned char>(text[0]) != 0xE2) return false;
  const auto b1 = static_cast<unsigned char>(text[1]);
  const auto b2 = static_cast<unsigned char>(text[2]);
  return b1 == 0x94 || b1 == 0x95 || (b1 == 0x96 && b2 >= 0x91 && b2 <= 0x93);
}

using Cell = std::pair<int, int>;  // row, column, from 1
using Screens = std::map<std::string, std::vector<Cell>>;

class FramesTest : public ProgramTest {
 protected:
  // The pane with escape codes once it has stopped changing, or after a
  // second of a screen that never does (the title's dice roll on).
  std::vector<std::vector<CellStyle>> SettledCells() {
    std::string last = StyledCapture();
    for (int i = 0; i < 10; ++i) {
      std::this_thread::sleep_for(100ms);
      const std::string now = StyledCapture();
      if (now == last) break;
      last = now;
    }
    return ParseStyledCapture(last);
  }

  // Fast mode from the title screen to Ann's first turn, each screen's
  // cells handed to look(name, cells); then Esc and Yes.
  void Visit(const TmuxOptions& options,
             const std::function<void(const std::string&, const std::vector<std::vector<CellStyle>>&)>& look) {
    ASSERT_NO_FATAL_FAILURE(Start({"F"}, "Presents", options));
    // clang-format on
    ASSERT_TRUE(Tty().WaitFor(
        [](const std::string& s) { return Has(s, "Presents Presents") && Has(s, "AnyKey-Continue"); }, kLongPatience))
        << Pane();
    Tty().SendKeys({"Enter"});
    ASSERT_TRUE(Tty().WaitFor(
        [](const std::string& s) { return !Has(s, "Presents Presents") && Has(s, "AnyKey-Continue"); }, kLongPatience))
        << Pane();
    look("title", SettledCells());
    Tty().SendKeys({"Enter"});
    ASSERT_TRUE(Tty().WaitForText("Player Names", kLongPatience)) << Pane();
    look("names", SettledCells());
    ASSERT_NO_FATAL_FAILURE(EnterPlayers({"Ann"}, true));
    // EnterPlayers answered the question; the Yes/No box is seen at leaving.
    ASSERT_TRUE(Tty().WaitForText("for Ann's turn.", kLongPatience)) << Pane();
    look("board", SettledCells());
    Tty().SendKeys({"Escape"});
    ASSERT_TRUE(Tty().WaitForText("Exit Dicedare?")) << Pane();
    look("yes_no", SettledCells());
    Tty().SendText("y");
    ASSERT_NO_FATAL_FAILURE(ExpectBackAtTheShell(0));
  }
};

struct TermCase {
  const char* term;
  bool colours = true;  // false: the game starts in monochrome, and its picture differs
};

void PrintTo(const TermCase& c, std::ostream* os) { *os << c.term; }

class LineDrawingTest : public FramesTest, public ::testing::WithParamInterface<TermCase> {
 protected:
  // Where the UTF-8 picture has frames and shades, taken once for all in
  // colour and once in monochrome.
  const Screens& Reference(bool colours) {
    static std::map<bool, Screens> taken;
    Screens& screens = taken[colours];
    if (!screens.empty()) return screens;
    TmuxOptions options;
    options.terminal = colours ? "tmux-256color" : "vt100";
    Visit(options, [&](const std::string& name, const std::vector<std::vector<CellStyle>>& rows) {
      for (size_t r = 0; r < rows.size(); ++r) {
        for (size_t c = 0; c < rows[r].size(); ++c) {
          if (FrameGlyph(rows[r][c].text)) screens[name].emplace_back(r + 1, c + 1);
        }
      }
    });
    return screens;
  }
};

TEST_P(LineDrawingTest, EveryFrameCellIsALineUnderLangC) {
  const Screens& reference = Reference(GetParam().colours);
  ASSERT_EQ(reference.size(), 4u) << "screens with frames in the UTF-8 picture";
  TmuxOptions options;
  options.terminal = GetParam().term;
  options.locale = "C";
  int letters = 0, checked = 0;
  std::string examples;
  ASSERT_NO_FATAL_FAILURE(Visit(options, [&](const std::string& name, const std::vector<std::vector<CellStyle>>& rows) {
    for (const auto& [row, col] : reference.at(name)) {
      ++checked;
      const bool inside = row <= static_cast<int>(rows.size()) && col <= static_cast<int>(rows[row - 1].size());
      const CellStyle cell = inside ? rows[row - 1][col - 1] : CellStyle{};
      if (cell.lineDrawing && cell.text.size() == 1 &&
          std::string("jklmnqtuvwxa").find(cell.text) != std::string::npos) {
        continue;
      }
      if (++letters <= 8)
        examples += " " + name + "@" + std::to_string(row) + "," + std::to_string(col) + "='" + cell.text + "'";
    }
  }));
  EXPECT_GT(checked, 200);
  EXPECT_EQ(letters, 0) << "cells drawn as letters instead of lines:" << examples << "\n" << Pane();
  // Back at the shell both sets are ASCII again, as the terminal started:
  // letters shifted into the second set (SO) stay letters.
  Tty().SendText("clear; printf 'G0 lqk \\016G1 lqk\\017 end\\n'");
  Tty().SendKeys({"Enter"});
  ASSERT_TRUE(Tty().WaitForText("G1 lqk end")) << Pane();
  for (const std::vector<CellStyle>& row : ParseStyledCapture(StyledCapture())) {
    for (const CellStyle& cell : row) EXPECT_FALSE(cell.lineDrawing) << "'" << cell.text << "' drawn as a line";
  }
}

INSTANTIATE_TEST_SUITE_P(Terminals, LineDrawingTest,
                         ::testing::Values(TermCase{"xterm"}, TermCase{"xterm-256color"}, TermCase{"tmux-256color"},
                                           TermCase{"screen"}, TermCase{"screen-256color"}, TermCase{"linux"},
                                           TermCase{"vt100", false}),
                         [](const ::testing::TestParamInfo<TermCase>& info) {
                           std::string name = info.param.term;
                           for (char& ch : name) ch = ch == '-' ? '_' : ch;
                           return name;
                         });

}  // namespace
}  // namespace dd::e2e
