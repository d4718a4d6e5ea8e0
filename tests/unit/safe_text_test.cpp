#include "platform/safe_text.h"

#include <gtest/gtest.h>

#include <string>

namespace dd {
namespace {

struct HostileCase {
  const char* name;
  std::string in;
  std::string out;         // for a reader of UTF-8
  std::string ascii = {};  // for a reader of bytes; empty: the same as out
};

// GoogleTest finds this by argument-dependent lookup, so a failing case is reported by its name
// instead of a dump of the struct.
void PrintTo(const HostileCase& c, std::ostream* os) { *os << c.name; }

class SafeTextTest : public ::testing::TestWithParam<HostileCase> {};

TEST_P(SafeTextTest, ReplacesEveryControlAndEveryByteOutsideUtf8) {
  const HostileCase& c = GetParam();
  EXPECT_EQ(SafeText(c.in, true), c.out);
  // What comes out is safe to filter again: nothing changes.
  EXPECT_EQ(SafeText(c.out, true), c.out);
}

// Outside a UTF-8 locale every character beyond ASCII is one stand-in too,
// and every byte that belongs to none is one.
TEST_P(SafeTextTest, LeavesOnlyAsciiForAReaderOfBytes) {
  const HostileCase& c = GetParam();
  const std::string ascii = c.ascii.empty() ? c.out : c.ascii;
  EXPECT_EQ(SafeText(c.in, false), ascii);
  EXPECT_EQ(SafeText(ascii, false), ascii);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    HostileInputs, SafeTextTest,
    ::testing::Values(
        HostileCase{"plain", "DCDARE.SCR", "DCDARE.SCR"},
        HostileCase{"empty", "", ""},
        HostileCase{"utf8_letters_pass", "/home/j\xc3\xbcrgen/\xe2\x98\xba/\xf0\x9f\x8e\xb2",
                    "/home/j\xc3\xbcrgen/\xe2\x98\xba/\xf0\x9f\x8e\xb2", "/home/j?rgen/?/?"},
        // \u00db in UTF-8 is c3 9b; read as bytes, 0x9B is CSI.
        HostileCase{"utf8_hiding_a_raw_csi", "--\xc3\x9b" "2J", "--\xc3\x9b" "2J", "--?2J"},
        HostileCase{"c0_controls", std::string("a\x01\x07\x08\tb\n\r\x1b[2Jc", 13), "a????b???[2Jc"},
        HostileCase{"nul_inside", std::string("a\0b", 3), "a?b"},
        HostileCase{"del", "a\x7f" "b", "a?b"},
        HostileCase{"raw_c1_csi", "R\x9b" "2J\x9b" "31mX", "R?2J?31mX"},
        HostileCase{"every_raw_c1", "\x80\x85\x8d\x90\x9b\x9c\x9d\x9f", "????????"},
        HostileCase{"utf8_c1", "a\xc2\x80" "b\xc2\x9b" "31m\xc2\x9f", "a?b?31m?"},
        HostileCase{"first_char_after_c1_passes", "\xc2\xa0\xc2\xa9", "\xc2\xa0\xc2\xa9", "??"},
        HostileCase{"stray_continuation", "a\xbf" "b", "a?b"},
        HostileCase{"overlong_escape", "\xc0\x9b\xe0\x80\x9b", "?????"},
        HostileCase{"overlong_slash", "\xc1\xaf", "??"},
        HostileCase{"surrogate", "\xed\xa0\x80", "???"},
        HostileCase{"beyond_unicode", "\xf4\x90\x80\x80\xf5\x80", "??????"},
        HostileCase{"cut_short_at_end", "ok\xe2\x98", "ok??"},
        HostileCase{"cut_short_by_control", "\xe2\x1b[m", "??[m"},
        HostileCase{"lead_then_ascii", "\xc3" "A", "?A"},
        HostileCase{"osc_title", "\x1b]0;owned\x07", "?]0;owned?"},
        HostileCase{"bytes_fe_ff", "\xfe\xff", "??"}),
    [](const ::testing::TestParamInfo<HostileCase>& info) { return std::string(info.param.name); });

// Whatever bytes come in, none that a terminal acts on comes out.
TEST(SafeTextTest, NoByteStringYieldsAControl) {
  std::string all;
  for (int b = 0; b < 256; ++b) {
    all += static_cast<char>(b);
    all += "\xc2";
    all += static_cast<char>(b);
  }
  const std::string safe = SafeText(all, true);
  for (size_t i = 0; i < safe.size(); ++i) {
    const auto b = static_cast<unsigned char>(safe[i]);
    EXPECT_FALSE(b < 0x20 || b == 0x7F) << "at " << i;
    if (b == 0xC2 && i + 1 < safe.size()) {
      EXPECT_GE(static_cast<unsigned char>(safe[i + 1]), 0xA0) << "at " << i;
    }
  }
  // Filtering again changes nothing: all that is left is whole characters.
  EXPECT_EQ(SafeText(safe, true), safe);
  const std::string ascii = SafeText(all, false);
  for (size_t i = 0; i < ascii.size(); ++i) {
    const auto b = static_cast<unsigned char>(ascii[i]);
    EXPECT_TRUE(b >= 0x20 && b < 0x7F) << "at " << i;
  }
}

// The program's own output is ASCII until the locale says UTF-8.
TEST(SafeTextTest, OutputFollowsWhatTheLocaleSaid) {
  const std::string name = "j\xc3\xbcrgen\xc3\x9b";
  SetOutputIsUtf8(true);
  EXPECT_EQ(SafeText(name), name);
  SetOutputIsUtf8(false);
  EXPECT_EQ(SafeText(name), "j?rgen?");
}

// A long path keeps its start and the file's name, never cut inside a
// character; a short one stays whole.
TEST(ShortPathTest, KeepsBothEndsAndWholeCharacters) {
  const std::string accents = std::string("/home/") + std::string(60, 'a') + "\xc3\xa9\xc3\xa9\xc3\xa9" +
                              std::string(60, 'b') + "/\xc3\xa9t\xc3\xa9.SCR";
  struct Case {
    std::string in;
    size_t max;
  };
  for (const Case& c : {Case{"DCDARE.SCR", 80}, Case{std::string(80, 'x'), 80}, Case{std::string(5300, 'd') + "/T.SCR", 80},
                        Case{accents, 40}, Case{accents, 41}, Case{accents, 42}}) {
    SCOPED_TRACE(c.in.size());
    // clang-format on
    const std::string out = ShortPath(c.in, c.max);
    if (c.in.size() <= c.max) {
      EXPECT_EQ(out, c.in);
      continue;
    }
    EXPECT_LE(out.size(), c.max);
    EXPECT_GE(out.size(), c.max - 3);
    EXPECT_NE(out.find("..."), std::string::npos);
    EXPECT_EQ(out.substr(0, 1), c.in.substr(0, 1));
    const std::string name = c.in.substr(c.in.rfind('/'));
    EXPECT_EQ(out.substr(out.size() - name.size()), name);
    EXPECT_EQ(SafeText(out, true), out) << "a character was cut";
  }
}

}  // namespace
}  // namespace dd
