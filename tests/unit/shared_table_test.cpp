// Saving where the usual way does not work: a file system without hard
// links (vfat, exFAT: a USB stick) and another user's table that this user
// may write but not replace.
#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "platform/terminal/files.h"
#include "support/file_bytes.h"

namespace {

// Set while a test stands for a file system without hard links: link()
// and linkat() fail as vfat's do. Then, when a name is given, another game
// puts its own file there just before the link is refused.
bool noLinks = false;
std::string madeMeanwhile;

void MakeTheOtherGamesFile() {
  if (madeMeanwhile.empty()) return;
  std::ofstream(madeMeanwhile, std::ios::binary) << std::string(240, 'O');
  madeMeanwhile.clear();
}

}  // namespace

// The program's calls of link() and linkat() come here (the test binary's
// own definitions win over the C library's).
extern "C" int link(const char* from, const char* to) {
  if (noLinks) {
    MakeTheOtherGamesFile();
    errno = EPERM;
    return -1;
  }
  return static_cast<int>(syscall(SYS_linkat, AT_FDCWD, from, AT_FDCWD, to, 0));
}

extern "C" int linkat(int fromDir, const char* from, int toDir, const char* to, int flags) {
  if (noLinks) {
    errno = EPERM;
    return -1;
  }
  return static_cast<int>(syscall(SYS_linkat, fromDir, from, toDir, to, flags));
}

namespace dd {
namespace {

using test::Bytes;
using test::Pattern;
std::vector<std::string> NamesIn(const std::string& dir) {
  std::vector<std::string> names;
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) return names;
  while (dirent* e = readdir(d)) {
    const std::string n = e->d_name;
    if (n != "." && n != "..") names.push_back(n);
  }
  closedir(d);
  std::sort(names.begin(), names.end());
  return names;
}

// Each save adds one byte to what the file holds.
bool AddByte(const std::string& path, uint8_t byte, std::string& why) {
  return UpdateWholeFile(
      path, 4096,
      [&](const std::optional<Bytes>& now) {
        Bytes next = now.value_or(Bytes{});
        next.push_back(byte);
        return next;
      },
      why);
}

std::string MakeTempDir(const char* what) {
  std::string templ = ::testing::TempDir() + "dicedare-" + what + "-XXXXXX";
  if (mkdtemp(templ.data()) == nullptr) return std::string();
  return templ;
}

void RemoveTree(const std::string& dir) {
  for (const std::string& name : NamesIn(dir)) unlink((dir + "/" + name).c_str());
  rmdir(dir.c_str());
}

// A real vfat file system in a loop image, where this machine lets a test
// make and mount one; empty (with the reason in skipped) where it does not.
struct VfatMount {
  std::string base, image, dir, skipped;
  VfatMount() {
    if (geteuid() != 0) {
      skipped = "mounting needs the superuser";
      return;
    }
    base = MakeTempDir("vfat");
    image = base + ".img";
    const std::string make = "truncate -s 4M '" + image + "' && mkfs.vfat '" + image + "' >/dev/null 2>&1";
    const std::string mount = "mount -o loop '" + image + "' '" + base + "' >/dev/null 2>&1";
    if (std::system(make.c_str()) != 0) {
      skipped = "mkfs.vfat is missing";
    } else if (std::system(mount.c_str()) != 0) {
      skipped = "this kernel or container does not mount vfat";
    } else {
      dir = base;
    }
  }
  ~VfatMount() {
    if (!dir.empty()) {
      RemoveTree(dir);
      umount(dir.c_str());
    }
    if (!image.empty()) unlink(image.c_str());
    if (!base.empty()) rmdir(base.c_str());
  }
};

// The first save makes the file and later ones replace it, on a real vfat
// file system and where link() fails as it does there; a file another game
// made a moment before the first save is merged with, never written over;
// nothing is left beside the table.
TEST(NoHardLinksTest, FirstAndLaterSavesWorkAndNothingIsLeftBehind) {
  VfatMount vfat;
  if (!vfat.skipped.empty()) std::printf("vfat: %s; the shim stands in for it\n", vfat.skipped.c_str());
  struct Case {
    const char* label;
    bool real;           // on the vfat mount (else the shim on this file system)
    bool fileBefore;     // the table is there before the first save
    bool madeMeanwhile;  // another game makes it just before the first save's link
  };
  const Case cases[] = {
      {"vfat, no file", true, false, false},        {"vfat, file", true, true, false},
      {"shim, no file", false, false, false},       {"shim, file", false, true, false},
      {"shim, made meanwhile", false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    if (c.real && vfat.dir.empty()) continue;
    const std::string dir = c.real ? vfat.dir : MakeTempDir("nolinks");
    ASSERT_FALSE(dir.empty());
    const std::string path = dir + "/DCDARE.SCR";
    if (c.fileBefore) test::WriteBytes(path, Bytes{'F'});
    noLinks = !c.real;
    if (c.madeMeanwhile) madeMeanwhile = path;
    std::string why;
    const bool first = AddByte(path, 'a', why);
    const bool second = first && AddByte(path, 'b', why);
    noLinks = false;
    madeMeanwhile.clear();
    EXPECT_TRUE(first && second) << why;
    Bytes expected = c.fileBefore ? Bytes{'F'} : c.madeMeanwhile ? Bytes(240, 'O') : Bytes{};
    expected.push_back('a');
    expected.push_back('b');
    EXPECT_EQ(test::ReadBytes(path), expected);
    EXPECT_EQ(NamesIn(dir), std::vector<std::string>{"DCDARE.SCR"});
    if (c.real) {
      unlink(path.c_str());
    } else {
      RemoveTree(dir);
    }
  }
}

// ---------------------------------------------------------------- another user's table

constexpr uid_t kNobody = 65534;

// Runs body as nobody in a child; its exit code.
template <typename Body>
int AsNobody(Body body) {
  const pid_t child = fork();
  if (child == 0) {
    if (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(90);
    _exit(body());
  }
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

struct FolderCase {
  const char* label;
  mode_t folder;
};
constexpr FolderCase kFolders[] = {{"sticky 1777 folder", 01777}, {"0777 folder", 0777}};

// Root's table, mode 0666, read and written by nobody: saved, and its owner,
// group and mode stay as they were, whether or not the folder would let
// nobody replace it.
TEST(SharedTableTest, AnotherUsersWritableTableIsSavedAndKeepsItsOwner) {
  if (geteuid() != 0) GTEST_SKIP() << "needs two user ids: run as root";
  for (const FolderCase& f : kFolders) {
    SCOPED_TRACE(f.label);
    const std::string dir = MakeTempDir("shared");
    ASSERT_EQ(chmod(dir.c_str(), f.folder), 0);
    const std::string path = dir + "/DCDARE.SCR";
    test::WriteBytes(path, Pattern(300, 1));  // longer than the table: the rest goes
    ASSERT_EQ(chown(path.c_str(), 0, 4), 0);
    ASSERT_EQ(chmod(path.c_str(), 0666), 0);
    struct stat before {};
    ASSERT_EQ(stat(path.c_str(), &before), 0);
    std::string why;
    EXPECT_EQ(AsNobody([&] { return ReplaceWholeFile(path, Pattern(240, 9), why) ? 0 : 1; }), 0);
    EXPECT_EQ(test::ReadBytes(path), Pattern(240, 9));
    struct stat after {};
    ASSERT_EQ(stat(path.c_str(), &after), 0);
    EXPECT_EQ(after.st_uid, 0u);
    EXPECT_EQ(after.st_gid, 4u);
    EXPECT_EQ(after.st_mode & 07777, 0666u);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(NamesIn(dir), std::vector<std::string>{"DCDARE.SCR"});
    RemoveTree(dir);
  }
}

// Killed at any moment of such a save, the table is one whole table or the
// other: never a mixture, never short, and it keeps its owner and mode.
TEST(SharedTableTest, AKillDuringAnInPlaceSaveNeverDamagesTheTable) {
  if (geteuid() != 0) GTEST_SKIP() << "needs two user ids: run as root";
  constexpr int kKillsPerFolder = 100;
  std::mt19937 gen(33);
  int kills = 0, damaged = 0, moved = 0;
  for (const FolderCase& f : kFolders) {
    SCOPED_TRACE(f.label);
    const std::string dir = MakeTempDir("killed");
    ASSERT_EQ(chmod(dir.c_str(), f.folder), 0);
    const std::string path = dir + "/DCDARE.SCR";
    test::WriteBytes(path, Pattern(240, 0));
    ASSERT_EQ(chmod(path.c_str(), 0666), 0);
    uint8_t last = 0;
    for (int k = 0; k < kKillsPerFolder; ++k) {
      const pid_t child = fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        if (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(90);
        // Each save writes the next whole table over the one it finds.
        for (;;) {
          std::string why;
          UpdateWholeFile(
              path, 240, [](const std::optional<Bytes>& now) { return Pattern(240, now ? (*now)[0] + 1 : 0); }, why);
        }
      }
      usleep(std::uniform_int_distribution<useconds_t>(200, 20000)(gen));
      kill(child, SIGKILL);
      int status = 0;
      waitpid(child, &status, 0);
      ++kills;
      const Bytes now = test::ReadBytes(path);
      const bool whole = now.size() == 240 && now == Pattern(240, now[0]);
      struct stat st {};
      const bool kept = stat(path.c_str(), &st) == 0 && st.st_uid == 0 && (st.st_mode & 07777) == 0666;
      if (!whole || !kept) ++damaged;
      if (!now.empty() && now[0] != last) ++moved;
      if (!now.empty()) last = now[0];
    }
    EXPECT_EQ(NamesIn(dir), std::vector<std::string>{"DCDARE.SCR"});
    RemoveTree(dir);
  }
  std::printf("in-place saves of another user's table: %d kills, %d damaged tables, %d kills after saves\n", kills,
              damaged, moved);
  EXPECT_EQ(damaged, 0);
  EXPECT_GT(moved, kills / 2) << "the saves hardly ran before the kills";
}

}  // namespace
}  // namespace dd
