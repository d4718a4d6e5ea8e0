// The game under a locale that is not UTF-8, as a fresh system or a server
// runs it: the texts in ASCII stand-ins, nothing an eight-bit terminal acts
// on in the output, and the terminal given back as it was found.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/program_fixture.h"

namespace dd::e2e {
namespace {

struct LocaleCase {
  const char* name;
  std::string locale;   // LANG, or empty for none at all
  std::string prefix;   // words before the program, to set more variables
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
  EXPECT_TRUE(HighBytes(output).empty()) << "bytes of 0x80 and above at offsets " << ::testing::PrintToString(HighBytes(output));
}

INSTANTIATE_TEST_SUITE_P(
    Locales, LegacyLocaleTest,
    ::testing::Values(LocaleCase{"no_locale_at_all", "", ""}, LocaleCase{"lang_c", "C", ""},
                      LocaleCase{"lang_posix", "POSIX", ""},
                      LocaleCase{"lc_all_c_over_utf8", "C.UTF-8", "env LC_ALL=C"},
                      LocaleCase{"lc_ctype_c_over_utf8", "C.UTF-8", "env LC_CTYPE=C"}),
    [](const ::testing::TestParamInfo<LocaleCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace dd::e2e
