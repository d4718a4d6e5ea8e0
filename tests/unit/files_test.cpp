#include "platform/terminal/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <algorithm>
#include <ctime>
#include <fstream>
#include <string>
#include <vector>

namespace dd {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes Pattern(size_t n, uint8_t seed) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(seed + i * 7);
  return b;
}

class FilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string templ = ::testing::TempDir() + "dicedare-files-XXXXXX";
    ASSERT_NE(mkdtemp(templ.data()), nullptr);
    dir_ = templ;
  }

  void TearDown() override {
    chmod(dir_.c_str(), 0755);
    for (const std::string& name : Names()) {
      const std::string path = dir_ + "/" + name;
      chmod(path.c_str(), 0644);
      if (unlink(path.c_str()) != 0) rmdir(path.c_str());
    }
    rmdir(dir_.c_str());
  }

  std::string Path(const std::string& name) const { return dir_ + "/" + name; }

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

  void WriteRaw(const std::string& name, const Bytes& bytes) const {
    std::ofstream out(Path(name), std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }

  Bytes ReadRaw(const std::string& name) const {
    std::ifstream in(Path(name), std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  std::string dir_;
};

TEST_F(FilesTest, RoundTripReplacesTheWholeFileAndLeavesNoTemporary) {
  const Bytes first = Pattern(240, 1);
  std::string why;
  ASSERT_TRUE(ReplaceWholeFile(Path("DCDARE.SCR"), first, why)) << why;
  EXPECT_EQ(ReadWholeFile(Path("DCDARE.SCR"), 1000), first);

  const Bytes second = Pattern(100, 9);
  ASSERT_TRUE(ReplaceWholeFile(Path("DCDARE.SCR"), second, why)) << why;
  EXPECT_EQ(ReadWholeFile(Path("DCDARE.SCR"), 1000), second);
  EXPECT_EQ(Names(), std::vector<std::string>{"DCDARE.SCR"});
}

TEST_F(FilesTest, ReplaceKeepsTheFilesPermissions) {
  WriteRaw("DCDARE.SCR", Pattern(10, 0));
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
  umask(old);
  ASSERT_TRUE(ok) << why;
  struct stat st {};
  ASSERT_EQ(stat(Path("NEW.SCR").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0644u);
}

TEST_F(FilesTest, MissingFileReadsAsNothing) { EXPECT_FALSE(ReadWholeFile(Path("DCDARE.SCR"), 240).has_value()); }

TEST_F(FilesTest, ReadStopsAtMaxBytes) {
  const Bytes all = Pattern(300, 5);
  WriteRaw("DCDARE.SCR", all);
  EXPECT_EQ(ReadWholeFile(Path("DCDARE.SCR"), 240), Bytes(all.begin(), all.begin() + 240));
  EXPECT_EQ(ReadWholeFile(Path("DCDARE.SCR"), 0), Bytes{});

  WriteRaw("SHORT.SCR", Pattern(100, 5));
  EXPECT_EQ(ReadWholeFile(Path("SHORT.SCR"), 240), Pattern(100, 5));
}

TEST_F(FilesTest, ReadOnlyFileCountsAsUnopenableAndIsNotReplaced) {
  const Bytes old = Pattern(240, 2);
  WriteRaw("DCDARE.SCR", old);
  ASSERT_EQ(chmod(Path("DCDARE.SCR").c_str(), 0444), 0);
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
  ASSERT_EQ(symlink("secret", Path("DCDARE.SCR").c_str()), 0);
  ASSERT_EQ(mkfifo(Path("FIFO.SCR").c_str(), 0644), 0);
  ASSERT_EQ(symlink("nowhere", Path("DANGLING.SCR").c_str()), 0);

  struct Case {
    const char* name;
    const char* kind;
  };
  for (const Case c : {Case{"DCDARE.SCR", "symbolic link"}, Case{"FIFO.SCR", "other kind"},
                       Case{"DANGLING.SCR", "symbolic link"}}) {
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
// ours once they are clearly stale, and nothing else.
TEST_F(FilesTest, SavingRemovesStaleTemporariesOfTheSameFileOnly) {
  const time_t now = time(nullptr);
  struct Case {
    const char* name;
    time_t age;
    bool removed;
  };
  const Case cases[] = {
      {"DCDARE.SCR.a1B2c3", 120, true},   // ours, stale
      {"DCDARE.SCR.Zz9Yy8", 5, false},    // ours, a save may be writing it
      {"DCDARE.SCR.bak", 120, false},     // not a temporary name
      {"DCDARE.SCR.a1B2c3d", 120, false},  // one letter too many
      {"DCDARE.SCR.a1-2c3", 120, false},  // not mkstemp's letters
      {"OTHER.SCR.a1B2c3", 120, false},   // another file's
  };
  for (const Case& c : cases) {
    WriteRaw(c.name, Pattern(3, 0));
    const timespec times[2] = {{now - c.age, 0}, {now - c.age, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, Path(c.name).c_str(), times, 0), 0);
  }
  ASSERT_EQ(mkdir(Path("DCDARE.SCR.qwerty").c_str(), 0755), 0);  // named like ours, but a directory
  const timespec old[2] = {{now - 120, 0}, {now - 120, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, Path("DCDARE.SCR.qwerty").c_str(), old, 0), 0);

  std::string why;
  ASSERT_TRUE(ReplaceWholeFile(Path("DCDARE.SCR"), Pattern(240, 2), why)) << why;
  for (const Case& c : cases) {
    struct stat st {};
    EXPECT_EQ(lstat(Path(c.name).c_str(), &st) != 0, c.removed) << c.name;
  }
  struct stat st {};
  EXPECT_EQ(lstat(Path("DCDARE.SCR.qwerty").c_str(), &st), 0);
  EXPECT_EQ(ReadRaw("DCDARE.SCR"), Pattern(240, 2));
}

}  // namespace
}  // namespace dd
