#include "platform/terminal/held_stderr.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

namespace dd {
namespace {

// Points stderr at a file of the test's own for the length of a test, so
// what reaches "the terminal" can be read back.
class HeldStderrTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char path[] = "/tmp/dicedare-stderr-test-XXXXXX";
    sink_ = mkstemp(path);
    ASSERT_GE(sink_, 0);
    unlink(path);
    std::fflush(stderr);
    original_ = dup(STDERR_FILENO);
    ASSERT_GE(original_, 0);
    ASSERT_GE(dup2(sink_, STDERR_FILENO), 0);
  }

  void TearDown() override {
    ReleaseHeldStderr();
    std::fflush(stderr);
    dup2(original_, STDERR_FILENO);
    close(original_);
    close(sink_);
  }

  // What has reached the sink so far.
  std::string Shown() const {
    std::string text;
    char buffer[4096];
    off_t at = 0;
    for (ssize_t n; (n = pread(sink_, buffer, sizeof buffer, at)) > 0; at += n)
      text.append(buffer, static_cast<size_t>(n));
    return text;
  }

  static void Say(const std::string& text) {
    ASSERT_EQ(write(STDERR_FILENO, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  }

  int sink_ = -1;
  int original_ = -1;
};

TEST_F(HeldStderrTest, MessagesWaitUntilReleasedThenAppearInOrder) {
  Say("before\n");
  ASSERT_TRUE(HoldStderr());
  Say("one\n");
  std::fprintf(stderr, "two %d\n", 2);
  EXPECT_EQ(Shown(), "before\n");
  ReleaseHeldStderr();
  EXPECT_EQ(Shown(), "before\none\ntwo 2\n");
  Say("after\n");
  EXPECT_EQ(Shown(), "before\none\ntwo 2\nafter\n");
}

TEST_F(HeldStderrTest, ReleasingTwiceOrWithoutHoldingChangesNothing) {
  ReleaseHeldStderr();
  ASSERT_TRUE(HoldStderr());
  ASSERT_TRUE(HoldStderr());  // already holding: the same file goes on
  Say("once\n");
  ReleaseHeldStderr();
  ReleaseHeldStderr();
  Say("direct\n");
  EXPECT_EQ(Shown(), "once\ndirect\n");
}

TEST_F(HeldStderrTest, AFloodIsCutAtTheLimitWithANote) {
  ASSERT_TRUE(HoldStderr());
  const std::string line(99, 'x');
  size_t written = 0;
  while (written <= kHeldStderrLimit) {
    Say(line + "\n");
    written += line.size() + 1;
  }
  ReleaseHeldStderr();
  const std::string shown = Shown();
  const std::string note = "dicedare: further messages were left out\n";
  ASSERT_EQ(shown.size(), kHeldStderrLimit + note.size());
  EXPECT_EQ(shown.substr(kHeldStderrLimit), note);
  EXPECT_EQ(shown.substr(0, 100), line + "\n");
}

TEST_F(HeldStderrTest, ExactlyTheLimitNeedsNoNote) {
  ASSERT_TRUE(HoldStderr());
  Say(std::string(kHeldStderrLimit, 'y'));
  ReleaseHeldStderr();
  EXPECT_EQ(Shown(), std::string(kHeldStderrLimit, 'y'));
}

TEST_F(HeldStderrTest, WithoutDescriptorsLeftStderrStaysAsItWas) {
  // Every descriptor below a low limit in use: nothing can be set up.
  rlimit old{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &old), 0);
  rlimit low = old;
  low.rlim_cur = 64;
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
  std::vector<int> fillers;
  for (int fd; (fd = open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) fillers.push_back(fd);
  const bool held = HoldStderr();
  for (int fd : fillers) close(fd);
  setrlimit(RLIMIT_NOFILE, &old);
  EXPECT_FALSE(held);
  Say("straight through\n");
  EXPECT_EQ(Shown(), "straight through\n");
}

// While the game runs, what is held never grows past what will be written
// out: a flood many times the limit goes through without blocking the
// writer, and no file the process holds grows with it.
std::set<int> OpenDescriptors() {
  std::set<int> fds;
  DIR* dir = opendir("/proc/self/fd");
  if (dir == nullptr) return fds;
  while (const dirent* e = readdir(dir)) {
    if (e->d_name[0] != '.') fds.insert(std::atoi(e->d_name));
  }
  closedir(dir);
  return fds;
}

TEST_F(HeldStderrTest, AFloodWhileHeldKeepsNoMoreThanTheLimit) {
  // Descriptors the test runner passed down (its own log files) are not ours.
  const std::set<int> before = OpenDescriptors();
  ASSERT_TRUE(HoldStderr());
  const std::string block(64 * 1024, 'z');
  for (int i = 0; i < 256; ++i) Say(block);  // 16 MiB
  off_t largest = 0;
  for (const int fd : OpenDescriptors()) {
    struct stat st {};
    if (before.count(fd) != 0 || fd == sink_ || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) continue;
    largest = std::max(largest, st.st_size);
  }
  EXPECT_LE(largest, static_cast<off_t>(kHeldStderrLimit));
  ReleaseHeldStderr();
  const std::string note = "dicedare: further messages were left out\n";
  EXPECT_EQ(Shown(), std::string(kHeldStderrLimit, 'z') + note);
}

}  // namespace
}  // namespace dd
