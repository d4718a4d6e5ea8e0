// The ssh door's host key: made once, kept, and never taken from a file that
// is not the server's own.
#include "server/ssh_host_key.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>

#include "e2e/tmux_driver.h"

namespace dd::server {
namespace {

struct KeyFree {
  void operator()(ssh_key key) const { ssh_key_free(key); }
};
using Key = std::unique_ptr<std::remove_pointer_t<ssh_key>, KeyFree>;

std::string Fingerprint(ssh_key key) {
  unsigned char* hash = nullptr;
  size_t length = 0;
  if (ssh_get_publickey_hash(key, SSH_PUBLICKEY_HASH_SHA256, &hash, &length) != SSH_OK) return "";
  std::string text(reinterpret_cast<char*>(hash), length);
  ssh_clean_pubkey_hash(&hash);
  return text;
}

class HostKeyTest : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = e2e::MakeTempDir("hostkey"); }
  void TearDown() override { e2e::RemoveTree(dir_); }
  std::string KeyPath() const { return dir_ + "/" + kHostKeyName; }
  Key Load(std::string& why) const { return Key(LoadOrMakeHostKey(dir_, why)); }
  std::string dir_;
};

TEST_F(HostKeyTest, MadeOnceReadableByItsOwnerOnlyAndKeptAfterwards) {
  std::string why;
  Key first = Load(why);
  ASSERT_TRUE(first) << why;
  EXPECT_EQ(ssh_key_type(first.get()), SSH_KEYTYPE_ED25519);
  struct stat st {};
  ASSERT_EQ(stat(KeyPath().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  const std::string stored = e2e::ReadText(KeyPath());
  Key second = Load(why);
  ASSERT_TRUE(second) << why;
  EXPECT_EQ(Fingerprint(first.get()), Fingerprint(second.get()));
  EXPECT_EQ(e2e::ReadText(KeyPath()), stored) << "a key that is there is never written again";
  // Nothing else is left in the folder: no temporary of ours.
  EXPECT_EQ(e2e::RunProgram({"ls", "-A", dir_}).out, std::string(kHostKeyName) + "\n");
}

TEST_F(HostKeyTest, RefusesAKeyThatIsNotItsOwnAndLeavesItAlone) {
  std::string why;
  ASSERT_TRUE(Load(why)) << why;
  const std::string good = e2e::ReadText(KeyPath());
  struct Case {
    const char* name;
    std::function<void()> spoil;
    const char* reason;
  };
  const Case cases[] = {
      {"readable by others", [&] { chmod(KeyPath().c_str(), 0644); }, "may be read by others"},
      {"not a key", [&] { std::ofstream(KeyPath()) << "hello\n"; }, "not a private key"},
      {"a symbolic link",
       [&] {
         unlink(KeyPath().c_str());
         ASSERT_EQ(symlink("/etc/hostname", KeyPath().c_str()), 0);
       },
       "symbolic link"},
      {"a folder",
       [&] {
         unlink(KeyPath().c_str());
         mkdir(KeyPath().c_str(), 0700);
       },
       "not a regular file"},
      {"another user's", [&] { ASSERT_EQ(chown(KeyPath().c_str(), 65534, 65534), 0); }, "belongs to another user"},
  };
  for (const Case& c : cases) {
    e2e::RemoveTree(KeyPath());
    { std::ofstream(KeyPath()) << good; }
    chmod(KeyPath().c_str(), 0600);
    c.spoil();
    struct stat before {};
    lstat(KeyPath().c_str(), &before);
    std::string text = e2e::ReadText(KeyPath());
    EXPECT_FALSE(Load(why)) << c.name;
    EXPECT_NE(why.find(c.reason), std::string::npos) << c.name << ": " << why;
    EXPECT_NE(why.find(KeyPath()), std::string::npos) << c.name << ": the message names the file";
    struct stat after {};
    lstat(KeyPath().c_str(), &after);
    EXPECT_EQ(after.st_ino, before.st_ino) << c.name << ": never replaced";
    EXPECT_EQ(e2e::ReadText(KeyPath()), text) << c.name;
  }
}

TEST_F(HostKeyTest, RefusesAKeyOfAnotherKind) {
  ssh_key rsa = nullptr;
  ASSERT_EQ(ssh_pki_generate(SSH_KEYTYPE_ECDSA_P256, 256, &rsa), SSH_OK);
  Key held(rsa);
  ASSERT_EQ(ssh_pki_export_privkey_file(rsa, nullptr, nullptr, nullptr, KeyPath().c_str()), SSH_OK);
  chmod(KeyPath().c_str(), 0600);
  std::string why;
  EXPECT_FALSE(Load(why));
  EXPECT_NE(why.find("not an ed25519 private key"), std::string::npos) << why;
}

}  // namespace
}  // namespace dd::server
