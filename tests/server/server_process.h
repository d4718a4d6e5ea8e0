// The real `dicedare serve` on loopback, started by a test in a folder of
// its own and stopped when the test ends; and small Beast clients of it.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace dd::test {

class ServerProcess {
 public:
  // Starts the server with a page folder holding the given files (name,
  // contents) and the extra arguments; waits for its first line.
  explicit ServerProcess(const std::vector<std::pair<std::string, std::string>>& pageFiles = {},
                         const std::vector<std::string>& extra = {});
  ~ServerProcess();
  ServerProcess(const ServerProcess&) = delete;
  ServerProcess& operator=(const ServerProcess&) = delete;

  bool Running() const { return port_ != 0; }
  int port() const { return port_; }
  int sshPort() const { return sshPort_; }  // 0 without an ssh door
  pid_t pid() const { return pid_; }
  const std::string& folder() const { return folder_; }
  std::string StateDir() const { return folder_ + "/state"; }
  // Ends it with SIGTERM; its exit status (128+n for a signal), -1 when it
  // had to be killed.
  int Stop(std::chrono::milliseconds patience = std::chrono::seconds(10));
  // Everything it wrote on standard error so far.
  std::string Errors() const;

 private:
  std::string folder_;
  pid_t pid_ = -1;
  int port_ = 0;
  int sshPort_ = 0;
  bool stopped_ = false;
};

struct HttpAnswer {
  int status = 0;  // 0: no answer
  std::string body;
  std::string contentType;
  std::string contentEncoding;
};

// One request on a fresh connection to 127.0.0.1:port.
HttpAnswer HttpGet(int port, const std::string& target, const std::string& method = "GET",
                   const std::vector<std::pair<std::string, std::string>>& headers = {});

}  // namespace dd::test
