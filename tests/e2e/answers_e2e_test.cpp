// The real binary on a terminal the test owns, which answers the game's
// questions after its frames (its device attributes), cut in two and with
// keys glued to them, or never answers at all. Either way the keys, and only the keys, reach
// the prompts, and the game plays on.
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>

#include "e2e/program_fixture.h"
#include "e2e/pty_program.h"

namespace dd::e2e {
namespace {

const std::string kBinary = DICEDARE_BINARY;

// Reads until text arrives after the first `from` bytes of the output.
bool ReadUntilAfter(PtyProgram& program, const std::string& text, size_t from) {
  const auto deadline = std::chrono::steady_clock::now() + kLongPatience;
  while (program.Output().find(text, from) == std::string::npos) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    program.ReadFor(std::chrono::milliseconds(50));
  }
  return true;
}

// The title screen's bar, once the presents screen (which ends at
// `presentsEnd` in the output) has gone.
bool ReadUntilTitle(PtyProgram& program, size_t presentsEnd) { return ReadUntilAfter(program, "AnyKey", presentsEnd); }

class AnswersE2eTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = MakeTempDir("dicedare-answers");
    ASSERT_FALSE(dir_.empty());
  }
  void TearDown() override { RemoveTree(dir_); }

  // From the title screen on: a key ends it, Esc asks to leave, Y leaves.
  // glued: the key goes with the next answer, in the same write.
  static void LeaveFromTheTitle(PtyProgram& program, bool glued) {
    const size_t before = program.Output().size();
    if (glued) {
      program.TypeWithNextAnswer("z");
    } else {
      program.Type("z");
    }
    ASSERT_TRUE(program.ReadUntil("Player Names", kLongPatience)) << "the key did not end the title screen";
    EXPECT_EQ(program.Output().find("Player Names"), program.Output().find("Player Names", before));
    program.Type("\x1b");
    ASSERT_TRUE(program.ReadUntil("Exit Dicedare?", kLongPatience));
    program.Type("y");
    const std::optional<int> status = program.WaitExit(kLongPatience, true);
    ASSERT_TRUE(status.has_value());
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << "wait status " << *status;
  }

  std::string dir_;
};

TEST_F(AnswersE2eTest, AnswersCutInTwoAndKeysGluedToThemAreNeverTakenForKeys) {
  PtyProgram program;
  ASSERT_TRUE(program.Start(kBinary, {"s"}, dir_));
  program.AnswerQuestions();
  // The presents slide asks after its frames; an answer taken for keys
  // (Esc, or the F3 it looks like) would end the screen or leave.
  ASSERT_TRUE(program.ReadUntil("AnyKey", kLongPatience));
  EXPECT_GT(program.QuestionsSeen(), 1) << "answered, the game asks after every frame it sends";
  program.ReadFor(std::chrono::milliseconds(500));
  EXPECT_EQ(program.Output().find("Exit Dicedare?"), std::string::npos);
  const size_t before = program.Output().size();
  program.Type(" ");
  ASSERT_TRUE(ReadUntilTitle(program, before)) << "the title screen never came";
  const int asked = program.QuestionsSeen();
  program.ReadFor(std::chrono::milliseconds(500));
  EXPECT_GT(program.QuestionsSeen(), asked) << "the title's animation asks too";
  EXPECT_EQ(program.Output().find("Player Names", before), std::string::npos) << "an answer ended the title";
  ASSERT_NO_FATAL_FAILURE(LeaveFromTheTitle(program, true));
}

TEST_F(AnswersE2eTest, ATerminalThatNeverAnswersIsAskedOnlyNowAndThenAndPlaysOn) {
  PtyProgram program;
  const auto start = std::chrono::steady_clock::now();
  // One question at a time, each given five seconds.
  const auto mostQuestions = [&start] {
    return 1 + static_cast<int>((std::chrono::steady_clock::now() - start) / std::chrono::seconds(5));
  };
  ASSERT_TRUE(program.Start(kBinary, {"s"}, dir_));
  ASSERT_TRUE(program.ReadUntil("AnyKey", kLongPatience));
  const size_t presentsEnd = program.Output().size();
  program.Type(" ");
  ASSERT_TRUE(ReadUntilTitle(program, presentsEnd)) << "the title screen never came";
  // The title's animation goes on while the question stays unanswered;
  // still the only one, and the picture keeps coming.
  const size_t before = program.Output().size();
  program.ReadFor(std::chrono::milliseconds(1000));
  EXPECT_GT(program.Output().size(), before + 1000) << "frames stopped for want of an answer";
  EXPECT_GE(program.QuestionsSeen(), 1);
  EXPECT_LE(program.QuestionsSeen(), mostQuestions());
  // No answer to the start's question about widths: the glyphs are taken
  // as narrow, and the picture keeps its half blocks.
  const size_t probe = program.Output().find("\x1b[6n");
  ASSERT_NE(probe, std::string::npos);
  EXPECT_NE(program.Output().find("\u2580", probe), std::string::npos);
  ASSERT_NO_FATAL_FAILURE(LeaveFromTheTitle(program, false));
  EXPECT_LE(program.QuestionsSeen(), mostQuestions());
}

// ---- The start's question about ambiguous widths.

struct WidthCase {
  const char* name;
  int column;  // where the cursor stands after the probe's glyph
  int lateMs;  // how long after the question the answer comes
  bool wide;   // the picture comes in ASCII
};

void PrintTo(const WidthCase& c, std::ostream* os) { *os << c.name; }

class AmbiguousWidthE2eTest : public AnswersE2eTest, public ::testing::WithParamInterface<WidthCase> {};

// A terminal that draws the probe's half block two cells wide gets a
// picture of ASCII only, which no terminal draws wide: every frame stays
// joined. One that draws it narrow keeps the finer glyphs.
TEST_P(AmbiguousWidthE2eTest, ThePictureFitsTheTerminalsWidths) {
  const WidthCase& c = GetParam();
  PtyProgram program;
  ASSERT_TRUE(program.Start(kBinary, {"s"}, dir_));
  program.AnswerQuestionsWithCursorAt(c.column, c.lateMs);
  ASSERT_TRUE(program.ReadUntil("AnyKey", kLongPatience));
  // Late or not, the answer is no key: the presents screen, which any key
  // ends, stays (an answer has the form of a modified F3).
  const size_t shown = program.Output().size();
  program.ReadFor(std::chrono::milliseconds(600));
  ASSERT_EQ(program.Output().find("AnyKey", shown), std::string::npos) << "the answer ended the presents screen";
  const std::string out = program.Output();
  const size_t probe = out.find("\x1b[6n");
  ASSERT_NE(probe, std::string::npos) << "the start asks where the cursor went";
  ASSERT_GE(probe, 3u);
  EXPECT_EQ(out.substr(probe - 3, 3), "\u2580") << "right after the glyph it asks about";
  const std::string picture = out.substr(probe);
  const bool beyondAscii =
      std::any_of(picture.begin(), picture.end(), [](char b) { return static_cast<unsigned char>(b) >= 0x80; });
  if (c.wide) {
    EXPECT_FALSE(beyondAscii) << "a byte beyond ASCII in a terminal that draws such glyphs wide";
  } else {
    EXPECT_NE(picture.find("\u2580"), std::string::npos) << "half blocks in a narrow terminal";
  }
  const size_t presentsEnd = program.Output().size();
  program.Type(" ");
  ASSERT_TRUE(ReadUntilTitle(program, presentsEnd)) << "the title screen never came";
  ASSERT_NO_FATAL_FAILURE(LeaveFromTheTitle(program, false));
}

INSTANTIATE_TEST_SUITE_P(Terminals, AmbiguousWidthE2eTest,
                         ::testing::Values(WidthCase{"narrow", 2, 0, false}, WidthCase{"wide", 3, 0, true},
                                           // After the start stopped waiting: taken as narrow.
                                           WidthCase{"wide_but_late", 3, 100, false},
                                           WidthCase{"wide_but_very_late", 3, 300, false}),
                         [](const ::testing::TestParamInfo<WidthCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace dd::e2e
