// The real binary on a terminal the test owns, which answers the game's
// questions after its frames (its device attributes), cut in two and with
// keys glued to them, or never answers at all. Either way the keys, and only the keys, reach
// the prompts, and the game plays on.
#include <sys/wait.h>

#include <gtest/gtest.h>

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
bool ReadUntilTitle(PtyProgram& program, size_t presentsEnd) {
  return ReadUntilAfter(program, "AnyKey", presentsEnd);
}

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
  ASSERT_NO_FATAL_FAILURE(LeaveFromTheTitle(program, false));
  EXPECT_LE(program.QuestionsSeen(), mostQuestions());
}

}  // namespace
}  // namespace dd::e2e
