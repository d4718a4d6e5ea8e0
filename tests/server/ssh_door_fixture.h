// The ssh door on a free loopback port in the test's own process, with a
// fake web door behind it, and OpenSSH's ssh client to visit it (in tmux
// for a terminal, or plainly for one-shot commands). Every ssh is told to
// take the door's key on first sight into a known_hosts file of the test's.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "e2e/tmux_driver.h"
#include "server/fake_web_door.h"
#include "server/ssh_door.h"

namespace dd::test {

inline constexpr const char* kSecret = "door-secret-42";

class SshDoorTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Starts the door with these options on top of the test's defaults.
  void StartDoor(server::SshDoorOptions options);
  void StartDoor() { StartDoor(DefaultOptions()); }
  server::SshDoorOptions DefaultOptions() const;
  // Stops it; returns how long Run took to return.
  std::chrono::milliseconds StopDoor();

  // The ssh command line (for sh) as user, with extra ssh options.
  std::string Ssh(const std::string& user, const std::string& extra = "") const;
  // ssh in a terminal of its own, the exit status printed when it ends.
  std::unique_ptr<e2e::TmuxSession> SshInTmux(const std::string& user, const std::string& extra = "",
                                              const std::string& env = "");
  // ssh with stdin from /dev/null, bounded in time.
  e2e::RunResult SshRun(const std::string& user, const std::string& extra, const std::string& command = "");

  std::string dir_, stateDir_, knownHosts_;
  std::unique_ptr<FakeWebDoor> web_;
  std::unique_ptr<server::SshDoor> door_;
  std::thread doorThread_;
  uint16_t port_ = 0;
};

// The pane shows the text, or the test says what it showed.
#define EXPECT_PANE(tmux, text) \
  EXPECT_TRUE((tmux).WaitForText(text)) << "waited for \"" << (text) << "\"; pane:\n" << (tmux).LastCapture()

}  // namespace dd::test
