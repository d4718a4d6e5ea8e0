#include "platform/terminal/file_watch.h"

#include <poll.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "support/file_bytes.h"

namespace dd {
namespace {

bool Readable(int fd) {
  pollfd p{fd, POLLIN, 0};
  return poll(&p, 1, 50) == 1;
}

// What another program does to the table is news; what this program did
// itself, and what happens to the player's other files beside it, is not,
// and does not even wake the watcher.
TEST(FileWatchTest, OnlyAnotherProgramsChangeOfTheFileIsNews) {
  std::string dir = ::testing::TempDir() + "dicedare-watch-XXXXXX";
  ASSERT_NE(mkdtemp(dir.data()), nullptr);
  const std::string path = dir + "/DCDARE.SCR";
  test::WriteBytes(path, test::Pattern(240, 1));
  test::WriteBytes(dir + "/notes.txt", test::Pattern(10, 0));  // the player's, beside it
  FileWatch watch;
  watch.NoteOwn(path);
  ASSERT_GE(watch.Fd(), 0) << "inotify is there on Linux";

  struct Step {
    const char* label;
    void (*act)(const std::string& dir, const std::string& path);
    bool ours;  // this program did it, and says so
    bool news;
  };
  const Step steps[] = {
      {"the player's file beside it is written",
       [](const std::string& d, const std::string&) { test::WriteBytes(d + "/notes.txt", test::Pattern(20, 5)); },
       false, false},
      {"another game renames its save over it",
       [](const std::string& d, const std::string& p) {
         test::WriteBytes(d + "/.other", test::Pattern(240, 2));
         std::rename((d + "/.other").c_str(), p.c_str());
       },
       false, true},
      {"another user writes it in place",
       [](const std::string&, const std::string& p) { test::WriteBytes(p, test::Pattern(240, 3)); }, false, true},
      {"this program saves it",
       [](const std::string& d, const std::string& p) {
         test::WriteBytes(d + "/.mine", test::Pattern(240, 4));
         std::rename((d + "/.mine").c_str(), p.c_str());
       },
       true, false},
      {"it is removed", [](const std::string&, const std::string& p) { unlink(p.c_str()); }, false, true},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.label);
    s.act(dir, path);
    if (s.ours) watch.NoteOwn(path);
    const bool woke = Readable(watch.Fd());
    if (!s.news && !s.ours) { EXPECT_FALSE(woke); }
    if (s.news) { EXPECT_TRUE(woke); }
    EXPECT_EQ(watch.TakeNews(FileWatch::Clock::now()), s.news);
    EXPECT_FALSE(Readable(watch.Fd())) << "all taken";
  }
  unlink((dir + "/notes.txt").c_str());
  rmdir(dir.c_str());
}

// Without inotify the file is looked at once a second, and only then: a
// change is news at the next look, not before, and nothing wakes for it.
TEST(FileWatchTest, WithoutInotifyAChangeIsSeenAtTheNextLook) {
  std::string dir = ::testing::TempDir() + "dicedare-looks-XXXXXX";
  ASSERT_NE(mkdtemp(dir.data()), nullptr);
  const std::string path = dir + "/DCDARE.SCR";
  test::WriteBytes(path, test::Pattern(240, 1));
  FileWatch watch(false);
  const auto start = FileWatch::Clock::now();
  watch.NoteOwn(path);
  EXPECT_EQ(watch.Fd(), -1);
  const auto look = watch.NextLook();
  EXPECT_GT(look, start);
  EXPECT_LE(look, FileWatch::Clock::now() + std::chrono::seconds(1));
  test::WriteBytes(dir + "/.other", test::Pattern(240, 2));
  std::rename((dir + "/.other").c_str(), path.c_str());
  EXPECT_FALSE(watch.TakeNews(look - std::chrono::milliseconds(1))) << "not looked at before its time";
  EXPECT_TRUE(watch.TakeNews(look));
  EXPECT_GT(watch.NextLook(), look);
  EXPECT_FALSE(watch.TakeNews(watch.NextLook())) << "the same file again is no news";
  unlink(path.c_str());
  rmdir(dir.c_str());
}

}  // namespace
}  // namespace dd
