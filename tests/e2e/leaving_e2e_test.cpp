// Leaving never hangs: the real binary on a terminal the test owns, which
// stops reading before a SIGTERM, and with a sound server that accepts the
// connection and never answers.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "e2e/program_fixture.h"
#include "e2e/pty_program.h"
#include "e2e/silent_sound_server.h"

namespace dd::e2e {
namespace {

using Clock = std::chrono::steady_clock;

const std::string kBinary = DICEDARE_BINARY;

class LeavingE2eTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = MakeTempDir("dicedare-leaving");
    ASSERT_FALSE(dir_.empty());
  }
  void TearDown() override { RemoveTree(dir_); }

  // SIGTERM, then the program has ended by 128 + SIGTERM within limit, with
  // the terminal's modes as it found them.
  void ExpectEndsAfterSigterm(PtyProgram& program, std::chrono::milliseconds limit, bool reading) {
    const Clock::time_point sent = Clock::now();
    program.Signal(SIGTERM);
    const std::optional<int> status = program.WaitExit(limit, reading);
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - sent).count();
    ASSERT_TRUE(status.has_value()) << "still running " << limit.count() << " ms after SIGTERM";
    RecordProperty("exit_ms", std::to_string(ms));
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 128 + SIGTERM) << "wait status " << *status;
    EXPECT_TRUE(SameModes(program.ModesNow(), program.ModesFound())) << "the terminal's modes were not given back";
  }

  std::string dir_;
};

// The terminal stops reading at the title screen; the program keeps
// drawing until the terminal is full and its picture waits. A SIGTERM then
// ends it all the same, and once the terminal reads again the last thing
// it finds is the way back: the normal screen and the cursor.
TEST_F(LeavingE2eTest, AStalledTerminalThenSigterm) {
  PtyProgram program;
  ASSERT_TRUE(program.Start(kBinary, {"s"}, dir_));
  ASSERT_TRUE(program.ReadUntil("AnyKey", kLongPatience)) << program.Output().substr(0, 200);
  ASSERT_TRUE(program.StallOutput(kLongPatience)) << "the terminal never filled up";
  const size_t before = program.Output().size();
  ASSERT_NO_FATAL_FAILURE(ExpectEndsAfterSigterm(program, 2s, false));
  ASSERT_TRUE(program.ReadUntil("\x1b[?25h", kPatience)) << "nothing gives the cursor back";
  const std::string after = program.Output().substr(before);
  const size_t screen = after.rfind("\x1b[?1049l");
  ASSERT_NE(screen, std::string::npos) << "the normal screen was not asked for";
  const size_t clear = after.rfind("\x1b[2J");
  EXPECT_TRUE(clear == std::string::npos || clear < screen) << "a picture came after the way back";
}

// A sound server that takes the connection and never says a word: the
// audio library would wait half a minute to give up. The program does not
// wait for it.
TEST_F(LeavingE2eTest, ASoundServerThatNeverAnswers) {
  const std::string socketPath = dir_ + "/pulse-native";
  SilentSoundServer server(socketPath);
  ASSERT_TRUE(server.listening());
  PtyProgram program;
  ASSERT_TRUE(
      program.Start(kBinary, {}, dir_, {{"SDL_AUDIODRIVER", "pulseaudio"}, {"PULSE_SERVER", "unix:" + socketPath}}));
  ASSERT_TRUE(program.ReadUntil("AnyKey", kLongPatience)) << program.Output().substr(0, 200);
  // The device is being opened in the background: the library has called.
  const Clock::time_point deadline = Clock::now() + kLongPatience;
  while (server.connections() == 0 && Clock::now() < deadline) program.ReadFor(20ms);
  ASSERT_GT(server.connections(), 0) << "the audio library never called the sound server";
  ExpectEndsAfterSigterm(program, 500ms, true);
}

}  // namespace
}  // namespace dd::e2e
