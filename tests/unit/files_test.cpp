#include "platform/terminal/files.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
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

TEST_F(FilesTest, FailedRenameRemovesTheTemporary) {
  // A directory in the file's place: everything works up to the rename.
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

}  // namespace
}  // namespace dd
