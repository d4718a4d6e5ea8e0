// The audio library on the real binary: loaded (in the background, while the
// presents screen runs) when sound is on and the machine offers audio,
// never when the S option turns sound off. SDL's file-writing driver stands
// in for a sound card.
#include <signal.h>
#include <stdlib.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "e2e/program_fixture.h"

namespace dd::e2e {
namespace {

bool MapsHaveSdl(int pid) {
  std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
  std::string line;
  while (std::getline(maps, line)) {
    if (line.find("libSDL2") != std::string::npos) return true;
  }
  return false;
}

struct SoundCase {
  const char* name;
  std::vector<std::string> args;
  bool loads;
};

void PrintTo(const SoundCase& c, std::ostream* os) { *os << c.name; }

class SoundLibraryTest : public ProgramTest, public ::testing::WithParamInterface<SoundCase> {
 protected:
  void TearDown() override {
    unsetenv("SDL_AUDIODRIVER");
    unsetenv("SDL_DISKAUDIOFILE");
    ProgramTest::TearDown();
  }
};

TEST_P(SoundLibraryTest, IsLoadedOnlyWhenSoundIsWanted) {
  const SoundCase& c = GetParam();
  // The private tmux server, and so the program, inherit these.
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", "/dev/null", 1);
  Start(c.args, "AnyKey-Continue");
  const int pid = ProgramPid();
  ASSERT_GT(pid, 0);
  // Two seconds into the presents screen the background opening is long over.
  EXPECT_EQ(MapsHaveSdl(pid), c.loads);
  ASSERT_EQ(kill(pid, SIGTERM), 0);
  ExpectBackAtTheShell(128 + SIGTERM);
}

INSTANTIATE_TEST_SUITE_P(Sound, SoundLibraryTest,
                         ::testing::Values(SoundCase{"On", {}, true}, SoundCase{"OffWithS", {"s"}, false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace dd::e2e
