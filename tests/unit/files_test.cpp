/*
 * Exercises the whole-file read, replace and update functions against real files, in a temporary
 * directory that each test gets fresh and that is emptied afterwards. Tests set the scene with raw
 * writes and system calls, call the function under test, then check the bytes, the permissions and
 * the exact list of names in the directory, so that a leftover temporary file fails a test too.
 * Refusals are checked twice: the reason text must say what was wrong, and whatever stood at the
 * path must still be there. Two tests fork, to play several programs saving at once and a second
 * user.
 */
#include "platform/terminal/files.h"
#include "support/file_bytes.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <string>
#include <vector>

namespace dd {
namespace {

using test::Bytes;
using test::Pattern;

class FilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string templ = ::testing::TempDir() + "dicedare-files-XXXXXX";
    // mkdtemp writes the chosen name over the six X's in place, so dir_ can be set only
    // afterwards. If it fails, the test body is skipped but TearDown still runs, with dir_ empty
    // and Names() listing nothing.
    ASSERT_NE(mkdtemp(templ.data()), nullptr);
    dir_ = templ;
  }

  void TearDown() override {
    // A test may have left the directory at 0555, where no entry can be removed until write
    // permission is back.
    chmod(dir_.c_str(), 0755);
    for (const std::string& name : Names()) {
      const std::string path = dir_ + "/" + name;
      chmod(path.c_str(), 0644);
      // unlink fails on a directory, so rmdir gets its turn. This goes one level deep: a directory
      // a test makes here must be empty by the end.
      if (unlink(path.c_str()) != 0) rmdir(path.c_str());
    }
    rmdir(dir_.c_str());
  }

  std::string Path(const std::string& name) const { return dir_ + "/" + name; }

  // Names come in readdir's order, which is unspecified; a test that expects more than one must
  // sort them first.
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    DIR* d = opendir(dir_.c_str());
    if (d == nullptr) return names;
    while (dirent* e = readdir(d)) {
      const std::string n = e->d_name;
      if (n != "." && n != "..") names.push_back(n);
    }
    closedir(d);
    return names;
  }

  // Raw access goes around the functions under test, so a mistake in them cannot hide itself by
  // being used for both the setup and the check.
  void WriteRaw(const std::string& name, const Bytes& bytes) const { test::WriteBytes(Path(name), bytes); }
  Bytes ReadRaw(const std::string& name) const { return test::ReadBytes(Path(name)); }

  std::string dir_;
};

TEST_F(FilesTest, RoundTripReplacesTheWholeFileAndLeavesNoTemporary) {
  const Bytes first = Pattern(240, 1);
  std::string why;
  ASSERT_TRUE(ReplaceWholeFile(Path("DCDARE.SCR"), first, why)) << why;
  EXPECT_EQ(ReadWholeFile(Path("DCDARE.SCR"), 1000), first);

  // Shorter than the first on purpose: writing over the old file without truncating it would leave
  // 140 old bytes at the end and fail the comparison.
  const Bytes second = Pattern(100, 9);
  ASSERT_TRUE(ReplaceWholeFile(Path("DCDARE.SCR"), second, why)) << why;
  EXPECT_EQ(ReadWholeFile(Path("DCDARE.SCR"), 1000), second);
  EXPECT_EQ(Names(), std::vector<std::string>{"DCDARE.SCR"});
}

TEST_F(FilesTest, ReplaceKeepsTheFilesPermissions) {
  WriteRaw("DCDARE.SCR", Pattern(10, 0));
  // 0640 is neither the 0600 that mkstemp gives a file nor the 0644 a new one gets under umask
  // 022, so finding it afterwards means it was carried over.
  ASSERT_EQ(chmod(Path("DCDARE.SCR").c_str(), 0640), 0);
  std::string why;
  ASSERT_TRUE(ReplaceWholeFile(Path("DCDARE.SCR"), Pattern(20, 3), why)) << why;
  struct stat st {};
  ASSERT_EQ(stat(Path("DCDARE.SCR").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST_F(FilesTest, NewFileFollowsTheUmask) {
  const mode_t old = umask(022);
  std::string why;
  const bool ok = ReplaceWholeFile(Path("NEW.SCR"), Pattern(5, 0), why);
  // The umask belongs to the whole process, so it is put back before any ASSERT can return early.
  // With 022 a new file's 0666 becomes 0644.
  umask(old);
  ASSERT_TRUE(ok) << why;
  struct stat st {};
  ASSERT_EQ(stat(Path("NEW.SCR").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0644u);
}

// Nothing means no value at all, which callers can tell from the empty Bytes that an existing file
// gives when zero bytes are asked for.
TEST_F(FilesTest, MissingFileReadsAsNothing) { EXPECT_FALSE(ReadWholeFile(Path("DCDARE.SCR"), 240).has_value()); }

TEST_F(FilesTest, ReadStopsAtMaxBytes) {
  const Bytes all = Pattern(300, 5);
  WriteRaw("DCDARE.SCR", all);
  // A file longer than the limit is not an error: of 300 bytes the first 240 come back.
  EXPECT_EQ(ReadWholeFile(Path("DCDARE.SCR"), 240), Bytes(all.begin(), all.begin() + 240));
  EXPECT_EQ(ReadWholeFile(Path("DCDARE.SCR"), 0), Bytes{});

  WriteRaw("SHORT.SCR", Pattern(100, 5));
  EXPECT_EQ(ReadWholeFile(Path("SHORT.SCR"), 240), Pattern(100, 5));
}

TEST_F(FilesTest, ReadOnlyFileCountsAsUnopenableAndIsNotReplaced) {
  const Bytes old = Pattern(240, 2);
  WriteRaw("DCDARE.SCR", old);
  ASSERT_EQ(chmod(Path("DCDARE.SCR").c_str(), 0444), 0);
  // The mode 0444 still grants reading, yet the read gives nothing: a file that could not be saved
  // again counts as one that cannot be opened.
  EXPECT_FALSE(ReadWholeFile(Path("DCDARE.SCR"), 240).has_value());

  std::string why;
  EXPECT_FALSE(ReplaceWholeFile(Path("DCDARE.SCR"), Pattern(240, 8), why));
  EXPECT_NE(why.find("DCDARE.SCR"), std::string::npos) << why;
  EXPECT_NE(why.find("Permission denied"), std::string::npos) << why;
  EXPECT_EQ(ReadRaw("DCDARE.SCR"), old);
  EXPECT_EQ(Names(), std::vector<std::string>{"DCDARE.SCR"});
}

TEST_F(FilesTest, ReadOnlyDirectoryLeavesTheOldFileIntact) {
  const Bytes old = Pattern(240, 4);
  WriteRaw("DCDARE.SCR", old);
  // The file itself stays writable; only making or renaming entries is barred. A save that fell
  // back to writing in place would succeed here and fail the test.
  ASSERT_EQ(chmod(dir_.c_str(), 0555), 0);
  std::string why;
  EXPECT_FALSE(ReplaceWholeFile(Path("DCDARE.SCR"), Pattern(240, 6), why));
  EXPECT_NE(why.find("DCDARE.SCR"), std::string::npos) << why;
  chmod(dir_.c_str(), 0755);
  EXPECT_EQ(ReadRaw("DCDARE.SCR"), old);
  EXPECT_EQ(Names(), std::vector<std::string>{"DCDARE.SCR"});
}

TEST_F(FilesTest, ADirectoryInTheFilesPlaceIsRefusedAndNothingLeft) {
  ASSERT_EQ(mkdir(Path("DCDARE.SCR").c_str(), 0755), 0);
  std::string why;
  EXPECT_FALSE(ReplaceWholeFile(Path("DCDARE.SCR"), Pattern(240, 1), why));
  EXPECT_NE(why.find("DCDARE.SCR"), std::string::npos) << why;
  EXPECT_EQ(Names(), std::vector<std::string>{"DCDARE.SCR"});
  struct stat st {};
  ASSERT_EQ(stat(Path("DCDARE.SCR").c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_FALSE(ReadWholeFile(Path("DCDARE.SCR"), 240).has_value());
}

TEST_F(FilesTest, MissingDirectoryGivesTheSystemsReason) {
  std::string why;
  EXPECT_FALSE(ReplaceWholeFile(Path("nowhere/DCDARE.SCR"), Pattern(10, 1), why));
  EXPECT_NE(why.find("nowhere/DCDARE.SCR"), std::string::npos) << why;
  EXPECT_NE(why.find("No such file or directory"), std::string::npos) << why;
}

TEST_F(FilesTest, RelativeNamesResolveInTheWorkingDirectory) {
  char old[4096];
  ASSERT_NE(getcwd(old, sizeof old), nullptr);
  ASSERT_EQ(chdir(dir_.c_str()), 0);
  std::string why;
  // Both results are kept until the old working directory is back, because a failing ASSERT
  // returns at once and would leave later tests in the wrong place.
  const bool ok = ReplaceWholeFile("DCDARE.SCR", Pattern(24, 3), why);
  const auto back = ReadWholeFile("DCDARE.SCR", 240);
  ASSERT_EQ(chdir(old), 0);
  ASSERT_TRUE(ok) << why;
  EXPECT_EQ(back, Pattern(24, 3));
  EXPECT_EQ(ReadRaw("DCDARE.SCR"), Pattern(24, 3));
}

// A link to some other file must neither show that file's bytes as the
// table nor be replaced (or have its target replaced) by a save.
TEST_F(FilesTest, NothingButARegularFileIsReadOrReplaced) {
  const Bytes secret = Pattern(240, 77);
  WriteRaw("secret", secret);
  // A relative link target is resolved from the link's own directory, so this one leads to the
  // file just written.
  ASSERT_EQ(symlink("secret", Path("DCDARE.SCR").c_str()), 0);
  ASSERT_EQ(mkfifo(Path("FIFO.SCR").c_str(), 0644), 0);
  // To a call that follows links this name looks like a missing file, and a save could create the
  // target. The list of names at the end shows that no "nowhere" appeared.
  ASSERT_EQ(symlink("nowhere", Path("DANGLING.SCR").c_str()), 0);

  struct Case {
    const char* name;
    const char* kind;
  };
  for (const Case c :
       {Case{"DCDARE.SCR", "symbolic link"}, Case{"FIFO.SCR", "other kind"}, Case{"DANGLING.SCR", "symbolic link"}}) {
    SCOPED_TRACE(c.name);
    // A FIFO must not make the read wait for a writer.
    EXPECT_FALSE(ReadWholeFile(Path(c.name), 240).has_value());
    std::string why;
    EXPECT_FALSE(ReplaceWholeFile(Path(c.name), Pattern(240, 1), why));
    EXPECT_NE(why.find(c.name), std::string::npos) << why;
    EXPECT_NE(why.find("not a regular file"), std::string::npos) << why;
    EXPECT_NE(why.find(c.kind), std::string::npos) << why;
  }
  struct stat st {};
  // lstat looks at the link itself; stat would follow it and report on the target.
  ASSERT_EQ(lstat(Path("DCDARE.SCR").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  ASSERT_EQ(lstat(Path("DANGLING.SCR").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(ReadRaw("secret"), secret);
  std::vector<std::string> names = Names();
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"DANGLING.SCR", "DCDARE.SCR", "FIFO.SCR", "secret"}));
}

// A save that was killed leaves its temporary file; the next save removes
// ours once they are clearly stale, and nothing else: the player's own files
// beside the table (backups above all) look nothing like our mark.
TEST_F(FilesTest, SavingRemovesStaleTemporariesOfTheSameFileOnly) {
  const time_t now = time(nullptr);
  // The age is in seconds before now. The cases put 120 on the stale side and 5 on the fresh side,
  // and leave open where between them the limit lies.
  struct Case {
    const char* name;
    time_t age;
    bool removed;
  };
  const Case cases[] = {
      {".DCDARE.SCR.dicedare-a1B2c3", 120, true},  // ours, stale
      {".DCDARE.SCR.dicedare-Zz9Yy8", 5, false},   // ours, a save may be writing it
      {"DCDARE.SCR.backup", 86400, false},         // the player's, a day old
      {"DCDARE.SCR.2024v1", 86400, false},          {"DCDARE.SCR.bak", 86400, false},
      {"DCDARE.SCR.a1B2c3", 86400, false},           // six letters, but not our mark
      {".DCDARE.SCR.dicedare-a1B2c3d", 120, false},  // one letter too many
      {".DCDARE.SCR.dicedare-a1-2c3", 120, false},   // not mkstemp's letters
      {"DCDARE.SCR.dicedare-a1B2c3", 120, false},    // no leading dot
      {".OTHER.SCR.dicedare-a1B2c3", 120, false},    // another file's
  };
  for (const Case& c : cases) {
    WriteRaw(c.name, Pattern(3, 0));
    // Set after the write, which would otherwise give the file a current time again.
    const timespec times[2] = {{now - c.age, 0}, {now - c.age, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, Path(c.name).c_str(), times, 0), 0);
  }
  // Six letters and 120 seconds old, so both name and age fit; only its being a directory keeps
  // it.
  const std::string ourDir = ".DCDARE.SCR.dicedare-qwerty";  // named like ours, but a directory
  ASSERT_EQ(mkdir(Path(ourDir).c_str(), 0755), 0);
  const timespec old[2] = {{now - 120, 0}, {now - 120, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, Path(ourDir).c_str(), old, 0), 0);

  // The first save makes the file; every later one looks for leftovers.
  for (uint8_t save = 0; save < 3; ++save) {
    std::string why;
    ASSERT_TRUE(ReplaceWholeFile(Path("DCDARE.SCR"), Pattern(240, save), why)) << why;
    EXPECT_EQ(ReadRaw("DCDARE.SCR"), Pattern(240, save));
  }
  for (const Case& c : cases) {
    struct stat st {};
    // lstat fails once the name is gone, so its failure must match the removed flag.
    EXPECT_EQ(lstat(Path(c.name).c_str(), &st) != 0, c.removed) << c.name;
    if (!c.removed) { EXPECT_EQ(ReadRaw(c.name), Pattern(3, 0)) << c.name; }
  }
  struct stat st {};
  EXPECT_EQ(lstat(Path(ourDir).c_str(), &st), 0);
  EXPECT_EQ(TemporaryPrefixOf(Path("DCDARE.SCR")), Path(".DCDARE.SCR.dicedare-"));
  EXPECT_EQ(TemporaryPrefixOf("DCDARE.SCR"), ".DCDARE.SCR.dicedare-");
}

// The kind of what the path names is looked at before anything opens it for
// reading or writing: a FIFO whose reader is waiting never sees a writer
// come and go, and a device is refused by its kind.
TEST_F(FilesTest, AFifoOrADeviceIsNeverOpenedForWriting) {
  ASSERT_EQ(mkfifo(Path("FIFO.SCR").c_str(), 0666), 0);
  // Without O_NONBLOCK this open would wait for a writer. The reader has to be there first, so
  // that a writer's open would succeed and leave its trace.
  const int reader = open(Path("FIFO.SCR").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  for (const std::string& path : {Path("FIFO.SCR"), std::string("/dev/null")}) {
    SCOPED_TRACE(path);
    EXPECT_FALSE(ReadWholeFile(path, 240).has_value());
    std::string why;
    // The refusal must come before the caller is asked for new contents, not merely before they
    // are written.
    bool updateCalled = false;
    EXPECT_FALSE(UpdateWholeFile(
        path, 240,
        [&](const std::optional<Bytes>&) {
          updateCalled = true;
          return Pattern(240, 1);
        },
        why));
    EXPECT_FALSE(updateCalled);
    EXPECT_NE(why.find("not a regular file (some other kind of file)"), std::string::npos) << why;
  }
  // A writer that opened and closed the FIFO would leave a hang-up behind.
  pollfd p{reader, POLLIN, 0};
  // poll reports a hang-up even though only POLLIN was asked for, so zero rules out both data and
  // a departed writer.
  EXPECT_EQ(poll(&p, 1, 0), 0) << "revents " << p.revents;
  close(reader);
  struct stat st {};
  ASSERT_EQ(stat("/dev/null", &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode));
}

// Saves of several programs at once each see the others' work: each adds its
// own bytes to what the file holds, and none is lost.
TEST_F(FilesTest, ConcurrentUpdatesLoseNothing) {
  // All saves together make 3 * 25 * 2 = 150 bytes, well under the 4096 read limit; past that
  // limit each update would see a cut-off file and drop the rest.
  constexpr int kPrograms = 3;
  constexpr int kSaves = 25;
  std::vector<pid_t> children;
  for (int id = 0; id < kPrograms; ++id) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    // The child leaves through _exit on every path: returning would run TearDown and delete the
    // directory under the other programs. Its exit status is how a failed save reaches the parent.
    if (child == 0) {
      for (int i = 0; i < kSaves; ++i) {
        std::string why;
        const bool ok = UpdateWholeFile(
            Path("SHARED.SCR"), 4096,
            [&](const std::optional<Bytes>& now) {
              // The first save of all finds no file and starts from empty. Reading, appending and
              // replacing must act as one step, or two programs could extend the same old contents
              // and one pair would be lost.
              Bytes next = now.value_or(Bytes{});
              next.push_back(static_cast<uint8_t>('A' + id));
              next.push_back(static_cast<uint8_t>(i));
              return next;
            },
            why);
        if (!ok) _exit(1);
      }
      _exit(0);
    }
    children.push_back(child);
  }
  for (const pid_t child : children) {
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  const Bytes all = ReadRaw("SHARED.SCR");
  ASSERT_EQ(all.size(), static_cast<size_t>(kPrograms * kSaves * 2));
  // Each program's saves, in its own order, all there.
  for (int id = 0; id < kPrograms; ++id) {
    int next = 0;
    // The file is a row of pairs, program letter then save number. Programs may interleave, as in
    // A0 B0 A1, but each one's numbers must run 0, 1, 2 and so on; the count after the loop
    // catches missing last ones.
    for (size_t i = 0; i < all.size(); i += 2) {
      if (all[i] == 'A' + id) { EXPECT_EQ(all[i + 1], next++) << "program " << id; }
    }
    EXPECT_EQ(next, kSaves) << "program " << id;
  }
  EXPECT_EQ(Names(), std::vector<std::string>{"SHARED.SCR"});
}

// Another user's table that this user may not read (or not write) is never
// replaced, even in a directory where this user may make files; the reason
// says permission was denied. Run as the superuser, which plays both users.
TEST_F(FilesTest, AnotherUsersFileIsNeverReplaced) {
  if (geteuid() != 0) GTEST_SKIP() << "needs two user ids: run as root";
  // As in a shared temporary directory, anyone may add files, but the sticky bit lets only a
  // file's owner, the directory's owner or root rename over or remove it.
  ASSERT_EQ(chmod(dir_.c_str(), 01777), 0);
  const Bytes theirs = Pattern(240, 42);
  struct Case {
    const char* name;
    mode_t mode;
  };
  for (const Case c : {Case{"PRIVATE.SCR", 0600}, Case{"READONLY.SCR", 0644}}) {
    WriteRaw(c.name, theirs);
    ASSERT_EQ(chmod(Path(c.name).c_str(), c.mode), 0);
  }
  int result[2];
  // Expectations failing in the child would not count in the parent, so the child sends what
  // happened as text and the parent compares it.
  ASSERT_EQ(pipe(result), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  // Groups are dropped first and the user id last, since after setuid the process no longer has
  // the right to change its groups.
  if (child == 0) {
    // nobody: the other player.
    if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0) _exit(2);
    std::string report;
    for (const char* name : {"PRIVATE.SCR", "READONLY.SCR"}) {
      report += ReadWholeFile(Path(name), 240).has_value() ? "read;" : "unread;";
      std::string why;
      report += ReplaceWholeFile(Path(name), Pattern(240, 1), why) ? "replaced;" : why + ";";
    }
    std::string why;
    report += ReplaceWholeFile(Path("MINE.SCR"), Pattern(240, 3), why) ? "made" : why;
    if (write(result[1], report.data(), report.size()) < 0) _exit(3);
    _exit(0);
  }
  // While the parent holds its own copy of the write end, the read loop below would never see end
  // of file.
  close(result[1]);
  std::string report;
  char buf[512];
  for (ssize_t n; (n = read(result[0], buf, sizeof buf)) > 0;) report.append(buf, static_cast<size_t>(n));
  close(result[0]);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  const std::string denied = ": Permission denied (the file is there but cannot be read and written here);";
  EXPECT_EQ(report, "unread;" + Path("PRIVATE.SCR") + denied + "unread;" + Path("READONLY.SCR") + denied + "made");
  for (const Case c : {Case{"PRIVATE.SCR", 0600}, Case{"READONLY.SCR", 0644}}) {
    EXPECT_EQ(ReadRaw(c.name), theirs) << c.name;
    struct stat st {};
    ASSERT_EQ(stat(Path(c.name).c_str(), &st), 0);
    // A replacement made by the child would belong to user 65534, even if its bytes happened to
    // match.
    EXPECT_EQ(st.st_uid, 0u) << c.name;
    EXPECT_EQ(st.st_mode & 07777, c.mode) << c.name;
  }
  // The control: the same user could create a file here, so the two refusals came from the files
  // and not from the directory.
  EXPECT_EQ(ReadRaw("MINE.SCR"), Pattern(240, 3));
}

}  // namespace
}  // namespace dd
