// OpenSSH's sshd of our own on a loopback port, for a bench to run a program
// over a real ssh session: a temporary folder with its own host key, a
// client key it alone authorizes and a known-hosts file naming that host
// key; the daemon dies with the bench (and is stopped at the end), and the
// folder goes with it.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace bench {

class LoopbackSshd {
 public:
  static constexpr const char* kSshd = "/usr/sbin/sshd";

  LoopbackSshd() = default;
  LoopbackSshd(const LoopbackSshd&) = delete;
  LoopbackSshd& operator=(const LoopbackSshd&) = delete;
  ~LoopbackSshd() { Stop(); }

  // Empty when the daemon listens; otherwise why not.
  std::string Start() {
    if (access(kSshd, X_OK) != 0) return "no sshd (apt-get install openssh-server openssh-client)";
    char folder[] = "/tmp/dicedare-sshd-XXXXXX";
    if (mkdtemp(folder) == nullptr) return "no temporary folder";
    dir_ = folder;
    const passwd* me = getpwuid(getuid());
    if (me == nullptr) return "no user name";
    user_ = me->pw_name;
    for (const char* key : {"host_key", "client_key"}) {
      if (!Run({"ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f", dir_ + "/" + key})) return "ssh-keygen failed";
    }
    // sshd started by root wants the folder of its unprivileged half.
    if (getuid() == 0) mkdir("/run/sshd", 0755);
    port_ = FreePort();
    const std::string hostKey = Slurp(dir_ + "/host_key.pub");
    std::ofstream(dir_ + "/authorized_keys") << Slurp(dir_ + "/client_key.pub");
    std::ofstream(dir_ + "/known_hosts") << "[127.0.0.1]:" << port_ << " " << hostKey;
    std::ofstream(dir_ + "/sshd_config") << "ListenAddress 127.0.0.1\nPort " << port_ << "\nHostKey " << dir_
                                         << "/host_key\nAuthorizedKeysFile " << dir_
                                         << "/authorized_keys\nPasswordAuthentication no\n"
                                            "KbdInteractiveAuthentication no\nUsePAM no\nStrictModes no\n"
                                            "PermitRootLogin prohibit-password\nPidFile "
                                         << dir_ << "/sshd.pid\nLogLevel ERROR\nMaxStartups 4\n";
    pid_ = fork();
    if (pid_ == 0) {
      prctl(PR_SET_PDEATHSIG, SIGTERM);
      const std::string config = dir_ + "/sshd_config";
      execl(kSshd, kSshd, "-D", "-e", "-f", config.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    for (int i = 0; i < 100; ++i) {
      if (Listening()) return "";
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return "sshd did not listen on 127.0.0.1:" + std::to_string(port_);
  }

  // The client's command line that runs `command` there on a terminal of
  // its own (ssh -tt), with nothing of the user's own ssh set-up.
  std::vector<std::string> Client(const std::string& command) const {
    return {"ssh",
            "-F",
            "/dev/null",
            "-tt",
            "-p",
            std::to_string(port_),
            "-i",
            dir_ + "/client_key",
            "-o",
            "BatchMode=yes",
            "-o",
            "IdentitiesOnly=yes",
            "-o",
            "StrictHostKeyChecking=yes",
            "-o",
            "UserKnownHostsFile=" + dir_ + "/known_hosts",
            "-o",
            "LogLevel=ERROR",
            user_ + "@127.0.0.1",
            command};
  }

  const std::string& dir() const { return dir_; }

  void Stop() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
      pid_ = -1;
    }
    if (!dir_.empty()) {
      Run({"rm", "-rf", dir_});
      dir_.clear();
    }
  }

 private:
  static bool Run(const std::vector<std::string>& args) {
    const pid_t pid = fork();
    if (pid == 0) {
      std::vector<char*> argv;
      for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      const int null = open("/dev/null", O_RDWR);
      dup2(null, STDIN_FILENO);
      dup2(null, STDOUT_FILENO);
      execvp(argv[0], argv.data());
      _exit(127);
    }
    int status = 0;
    return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }

  static std::string Slurp(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  static sockaddr_in Loopback(int port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
  }

  // A port the system has just handed out on loopback, free again.
  static int FreePort() {
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a = Loopback(0);
    socklen_t len = sizeof a;
    int port = 0;
    if (bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) == 0) {
      port = ntohs(a.sin_port);
    }
    close(s);
    return port;
  }

  // The daemon greets: it listens. The probe greets back, as a client
  // would, so the daemon has nothing to complain of when it leaves.
  bool Listening() const {
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    const sockaddr_in a = Loopback(port_);
    char greeting[256];
    bool ok = connect(s, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0 &&
              read(s, greeting, sizeof greeting) > 4 && std::string_view(greeting, 4) == "SSH-";
    if (ok) {
      static constexpr std::string_view kProbe = "SSH-2.0-probe\r\n";
      ok = write(s, kProbe.data(), kProbe.size()) == static_cast<ssize_t>(kProbe.size());
    }
    close(s);
    return ok;
  }

  std::string dir_, user_;
  int port_ = 0;
  pid_t pid_ = -1;
};

}  // namespace bench
