#include "server/ssh_door_fixture.h"

namespace dd::test {

void SshDoorTest::SetUp() {
  dir_ = e2e::MakeTempDir("sshdoor");
  stateDir_ = dir_ + "/state";
  knownHosts_ = dir_ + "/known_hosts";
  web_ = std::make_unique<FakeWebDoor>(std::vector<std::string>{
      "abcd1234abcd1", "r4242r4242r42", "silent:q1q1q1q1q1q1q", "mute:m22m22m22m22m", "gone:g11g11g11g11g"});
}

void SshDoorTest::TearDown() {
  if (door_) StopDoor();
  web_.reset();
  e2e::RemoveTree(dir_);
}

server::SshDoorOptions SshDoorTest::DefaultOptions() const {
  server::SshDoorOptions options;
  options.port = 0;
  options.stateDir = stateDir_;
  options.webPort = web_->Port();
  options.secret = kSecret;
  return options;
}

void SshDoorTest::StartDoor(server::SshDoorOptions options) {
  door_ = std::make_unique<server::SshDoor>(options);
  std::string why;
  ASSERT_TRUE(door_->Open(why)) << why;
  port_ = door_->Port();
  doorThread_ = std::thread([this] { door_->Run(); });
}

std::chrono::milliseconds SshDoorTest::StopDoor() {
  auto start = std::chrono::steady_clock::now();
  door_->Stop();
  if (doorThread_.joinable()) doorThread_.join();
  auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
  door_.reset();
  return took;
}

std::string SshDoorTest::Ssh(const std::string& user, const std::string& extra) const {
  // No configuration file of the machine's or the user's, no agent.
  // The first value of an option counts: the test's own come first.
  return "ssh -F /dev/null " + extra +
         " -o StrictHostKeyChecking=accept-new -o UserKnownHostsFile=" + e2e::ShellQuote(knownHosts_) +
         " -o LogLevel=ERROR -o ConnectTimeout=5 -o IdentityAgent=none -p " + std::to_string(port_) + " " +
         e2e::ShellQuote(user) + "@127.0.0.1";
}

std::unique_ptr<e2e::TmuxSession> SshDoorTest::SshInTmux(const std::string& user, const std::string& extra,
                                                         const std::string& env) {
  auto tmux = std::make_unique<e2e::TmuxSession>(env + " " + Ssh(user, extra) + "; echo SSH-EXIT=$?; sleep 60");
  EXPECT_TRUE(tmux->Started()) << tmux->StartError();
  return tmux;
}

e2e::RunResult SshDoorTest::SshRun(const std::string& user, const std::string& extra, const std::string& command) {
  return e2e::RunProgram({"sh", "-c", "exec timeout 20 " + Ssh(user, extra) + " " + command});
}

}  // namespace dd::test
