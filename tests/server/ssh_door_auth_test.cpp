// Clients that will not take "none" for an answer: libssh's own client
// signs in with keyboard-interactive or any key and is let in, asked no
// question; a password is never taken.
#include <libssh/libssh.h>

#include <gtest/gtest.h>

#include "server/ssh_door_fixture.h"

namespace dd::test {
namespace {

struct SessionFree {
  void operator()(ssh_session session) const {
    ssh_disconnect(session);
    ssh_free(session);
  }
};
using Client = std::unique_ptr<std::remove_pointer_t<ssh_session>, SessionFree>;

// A connected client that trusts whatever key the door shows.
Client Connect(uint16_t port, const char* user) {
  Client client(ssh_new());
  unsigned int p = port;
  long timeout = 10;
  bool noConfig = false;
  ssh_options_set(client.get(), SSH_OPTIONS_HOST, "127.0.0.1");
  ssh_options_set(client.get(), SSH_OPTIONS_PORT, &p);
  ssh_options_set(client.get(), SSH_OPTIONS_USER, user);
  ssh_options_set(client.get(), SSH_OPTIONS_TIMEOUT, &timeout);
  ssh_options_set(client.get(), SSH_OPTIONS_PROCESS_CONFIG, &noConfig);
  if (ssh_connect(client.get()) != SSH_OK) return nullptr;
  return client;
}

TEST_F(SshDoorTest, ClientsThatInsistOnAMethodAreLetInWithoutAQuestion) {
  StartDoor();
  {
    Client client = Connect(port_, "r4242r4242r42");
    ASSERT_TRUE(client);
    EXPECT_EQ(ssh_userauth_password(client.get(), nullptr, "secret"), SSH_AUTH_DENIED);
    ASSERT_EQ(ssh_userauth_kbdint(client.get(), nullptr, nullptr), SSH_AUTH_SUCCESS) << ssh_get_error(client.get());
  }
  {
    Client client = Connect(port_, "r4242r4242r42");
    ASSERT_TRUE(client);
    ssh_key key = nullptr;
    ASSERT_EQ(ssh_pki_generate(SSH_KEYTYPE_ED25519, 0, &key), SSH_OK);
    int rc = ssh_userauth_publickey(client.get(), nullptr, key);
    ssh_key_free(key);
    ASSERT_EQ(rc, SSH_AUTH_SUCCESS) << ssh_get_error(client.get());
    // In, and then only a session channel with a terminal gets anywhere.
    ssh_channel channel = ssh_channel_new(client.get());
    ASSERT_EQ(ssh_channel_open_session(channel), SSH_OK);
    EXPECT_EQ(ssh_channel_request_exec(channel, "id"), SSH_ERROR);
    ssh_channel_free(channel);
  }
  EXPECT_TRUE(web_->Visits().empty());
}

}  // namespace
}  // namespace dd::test

namespace dd::test {
namespace {

// A client that sends no locale: the door asks the terminal where a
// two-byte character left the cursor, and tells the room what it found.
// Keys typed before the answer are the prompt's.
TEST_F(SshDoorTest, ATerminalThatSaysNoLocaleIsAskedItsEncoding) {
  StartDoor();
  struct Case {
    const char* user;
    std::string reply, lang;
  };
  const Case cases[] = {
      {"r4242r4242r42", "\x1b[7;2R", "C.UTF-8"},
      {"r4242r4242r42", "\x1b[7;3R", "C"},
      {"player", "r4242r\x1b[7;3R4242r42\r", "C"},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    Client client = Connect(port_, c.user);
    ASSERT_TRUE(client);
    ASSERT_EQ(ssh_userauth_none(client.get(), nullptr), SSH_AUTH_SUCCESS);
    ssh_channel channel = ssh_channel_new(client.get());
    ASSERT_EQ(ssh_channel_open_session(channel), SSH_OK);
    ASSERT_EQ(ssh_channel_request_pty_size(channel, "xterm", 80, 25), SSH_OK);
    ASSERT_EQ(ssh_channel_request_shell(channel), SSH_OK);
    char probe[64];
    int n = ssh_channel_read_timeout(channel, probe, sizeof probe, 0, 5000);
    ASSERT_GT(n, 0);
    EXPECT_EQ(std::string(probe, static_cast<size_t>(n)), "\r\xc3\xa2\x1b[6n") << c.reply;
    ASSERT_EQ(ssh_channel_write(channel, c.reply.data(), static_cast<uint32_t>(c.reply.size())),
              static_cast<int>(c.reply.size()));
    ASSERT_TRUE(web_->WaitFor([i](const auto& v) { return v.size() > i && !v[i].texts.empty(); })) << c.reply;
    EXPECT_NE(web_->Visits()[i].texts[0].find("\"lang\":\"" + c.lang + "\""), std::string::npos)
        << c.reply << ": " << web_->Visits()[i].texts[0];
    EXPECT_EQ(web_->Visits()[i].target, "/ws/r4242r4242r42");
    ssh_channel_free(channel);
  }
}

// 10,000 keys as fast as a client can send them: they reach the room in
// frames the room takes (at most 4 KiB, keys sent while a frame is on its
// way joined in the next), none lost while the room keeps up, and the
// session stays.
TEST_F(SshDoorTest, AFloodOfKeysTravelsInFramesTheRoomTakes) {
  StartDoor();
  Client client = Connect(port_, "r4242r4242r42");
  ASSERT_TRUE(client);
  ASSERT_EQ(ssh_userauth_none(client.get(), nullptr), SSH_AUTH_SUCCESS);
  ssh_channel channel = ssh_channel_new(client.get());
  ASSERT_EQ(ssh_channel_open_session(channel), SSH_OK);
  ASSERT_EQ(ssh_channel_request_pty_size(channel, "xterm", 80, 25), SSH_OK);
  ASSERT_EQ(ssh_channel_request_shell(channel), SSH_OK);
  ASSERT_TRUE(web_->WaitFor([](const auto& v) { return v.size() == 1 && !v[0].texts.empty(); }));
  constexpr size_t kKeys = 10000;
  std::string keys;
  for (size_t i = 0; i < kKeys; ++i) keys += static_cast<char>('a' + i % 26);
  for (size_t sent = 0; sent < keys.size(); sent += 7) {
    ASSERT_GT(ssh_channel_write(channel, keys.data() + sent, static_cast<uint32_t>(std::min<size_t>(7, kKeys - sent))),
              0);
  }
  EXPECT_TRUE(web_->WaitFor([](const auto& v) { return v[0].input.size() == kKeys; }))
      << web_->Visits()[0].input.size() << " bytes arrived";
  auto visit = web_->Visits()[0];
  EXPECT_EQ(visit.input, keys);
  EXPECT_LE(visit.largestInputFrame, 4096u);
  EXPECT_TRUE(visit.open);
  EXPECT_EQ(door_->Counts().open, 1);
  ssh_channel_free(channel);
}

}  // namespace
}  // namespace dd::test
