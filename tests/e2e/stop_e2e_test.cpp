// Ctrl-Z on a terminal the test owns, with the game a job of a stand-in
// shell, at the moments that once froze it or fooled its pacing: during an
// animation, with keys queued, just after an answer and just before one.
// After fg the picture comes again within a second and keys are acted on.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "e2e/program_fixture.h"
#include "e2e/pty_program.h"

namespace dd::e2e {
namespace {

using namespace std::chrono_literals;

const std::string kBinary = DICEDARE_BINARY;
constexpr char kCtrlZ[] = "\x1a";

enum class When { DuringAnimation, WithInputQueued, RightAfterAnswer, RightBeforeAnswer };

struct StopCase {
  const char* name;
  When when;
};

class StopE2eTest : public ::testing::TestWithParam<StopCase> {
 protected:
  void SetUp() override {
    dir_ = MakeTempDir("dicedare-stop");
    ASSERT_FALSE(dir_.empty());
  }
  void TearDown() override { RemoveTree(dir_); }

  bool WaitStopped(PtyProgram& program) {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!program.JobStopped()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      program.ReadFor(10ms);
    }
    return true;
  }

  std::string dir_;
};

TEST_P(StopE2eTest, AfterFgThePictureComesWithinASecondAndKeysAct) {
  const StopCase& c = GetParam();
  PtyProgram program;
  program.UnderJobControl();
  ASSERT_TRUE(program.Start(kBinary, {"s"}, dir_));
  program.AnswerQuestions();
  ASSERT_TRUE(program.ReadUntil("AnyKey", kLongPatience));
  size_t before = program.Output().size();
  program.Type(" ");
  // The title screen, whose animation goes on until a key.
  ASSERT_TRUE(program.ReadUntil("AnyKey", kLongPatience));
  while (program.Output().find("AnyKey", before) == std::string::npos) program.ReadFor(50ms);
  program.ReadFor(300ms);

  switch (c.when) {
    case When::DuringAnimation: program.Type(kCtrlZ); break;
    case When::WithInputQueued: program.Type(std::string("qq") + kCtrlZ); break;
    case When::RightAfterAnswer: program.TypeWithNextAnswer(kCtrlZ); break;
    case When::RightBeforeAnswer: program.TypeBeforeNextAnswer(kCtrlZ); break;
  }
  ASSERT_TRUE(WaitStopped(program)) << "Ctrl-Z did not stop the game";
  program.ReadFor(300ms);
  EXPECT_FALSE(program.AnswerPending()) << "the keys went with an answer";

  before = program.Output().size();
  const auto fg = std::chrono::steady_clock::now();
  program.Fg();
  // The whole picture again: the title's own bar among it.
  while (program.Output().find("AnyKey", before) == std::string::npos && std::chrono::steady_clock::now() - fg < 5s) {
    program.ReadFor(10ms);
  }
  const auto drawn = std::chrono::steady_clock::now() - fg;
  EXPECT_LT(drawn, 1s) << "the picture came " << std::chrono::duration_cast<std::chrono::milliseconds>(drawn).count()
                       << " ms after fg";
  // And the game goes on: a key ends the title screen.
  program.ReadFor(200ms);
  before = program.Output().size();
  program.Type(" ");
  EXPECT_TRUE(program.ReadUntil("Player Names", 5s)) << "the key was not acted on";
  EXPECT_EQ(program.Output().find("Exit Dicedare?"), std::string::npos) << "an answer was taken for Esc";
}

INSTANTIATE_TEST_SUITE_P(Moments, StopE2eTest,
                         ::testing::Values(StopCase{"during_animation", When::DuringAnimation},
                                           StopCase{"with_input_queued", When::WithInputQueued},
                                           StopCase{"right_after_answer", When::RightAfterAnswer},
                                           StopCase{"right_before_answer", When::RightBeforeAnswer}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace dd::e2e
