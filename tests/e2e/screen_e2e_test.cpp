// The game inside GNU screen, on a terminal the test owns: every press of
// Esc opens "Exit Dicedare?" by itself, without waiting for the next key
// (screen with mouse reporting on holds a lone Esc back until one comes).
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "e2e/program_fixture.h"
#include "e2e/pty_program.h"

namespace dd::e2e {
namespace {

using namespace std::chrono_literals;

const std::string kBinary = DICEDARE_BINARY;
constexpr const char* kScreen = "/usr/bin/screen";

int Count(const std::string& text, const std::string& what, size_t from) {
  int n = 0;
  for (size_t at = text.find(what, from); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

class ScreenE2eTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = MakeTempDir("dicedare-screen");
    ASSERT_FALSE(dir_.empty());
    ASSERT_EQ(access(kScreen, X_OK), 0) << "GNU screen is not installed (scripts/setup.sh installs it)";
    session_ = "dicedare-e2e-" + std::to_string(getpid());
  }
  void TearDown() override {
    RunProgram({kScreen, "-S", session_, "-X", "quit"});
    RemoveTree(dir_);
  }

  std::string dir_;
  std::string session_;
};

TEST_F(ScreenE2eTest, EveryEscPressOpensTheExitQuestion) {
  PtyProgram program;
  // Not a tmux inside screen, whatever the test itself runs in.
  ASSERT_TRUE(
      program.Start("/usr/bin/env", {"-u", "TMUX", "-u", "STY", kScreen, "-q", "-S", session_, kBinary, "s"}, dir_));
  ASSERT_TRUE(program.ReadUntil("AnyKey", kLongPatience)) << "the game never showed in screen";
  // Past the presents and title screens to the names, where Esc asks.
  const size_t presents = program.Output().size();
  program.Type(" ");
  const auto start = std::chrono::steady_clock::now();
  while (program.Output().find("AnyKey", presents) == std::string::npos &&
         std::chrono::steady_clock::now() - start < kLongPatience) {
    program.ReadFor(50ms);
  }
  program.Type("z");
  ASSERT_TRUE(program.ReadUntil("Player Names", kLongPatience));
  program.ReadFor(500ms);
  for (int press = 0; press < 11; ++press) {
    SCOPED_TRACE("press " + std::to_string(press + 1));
    const size_t before = program.Output().size();
    program.Type("\x1b");
    const auto start = std::chrono::steady_clock::now();
    while (Count(program.Output(), "Exit Dicedare?", before) == 0 && std::chrono::steady_clock::now() - start < 3s) {
      program.ReadFor(20ms);
    }
    ASSERT_EQ(Count(program.Output(), "Exit Dicedare?", before), 1)
        << "one press, one question; after it came " << ::testing::PrintToString(program.Output().substr(before));
    if (press == 10) break;  // the last one leaves
    program.Type("n");
    program.ReadFor(500ms);
  }
  program.Type("y");
  EXPECT_TRUE(program.WaitExit(10s, true).has_value()) << "screen did not end with the game";
}

}  // namespace
}  // namespace dd::e2e
