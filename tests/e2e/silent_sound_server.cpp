/*
 * Takes connections on a Unix socket and leaves them unanswered: the constructor listens and
 * starts a thread, Serve accepts and keeps each descriptor, and the destructor wakes and joins
 * that thread before closing them.
 */
#include "e2e/silent_sound_server.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

namespace dd::e2e {

SilentSoundServer::SilentSoundServer(const std::string& path) : path_(path) {
  fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
  listening_ = fd_ >= 0 && bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 && listen(fd_, 8) == 0;
  if (listening_) thread_ = std::thread([this] { Serve(); });
}

SilentSoundServer::~SilentSoundServer() {
  stop_.store(true);
  // Ends the accept the thread waits in.
  if (fd_ >= 0) shutdown(fd_, SHUT_RDWR);
  if (thread_.joinable()) thread_.join();
  // No lock is needed: only the thread adds to clients_, and it has ended by now.
  for (int c : clients_) close(c);
  if (fd_ >= 0) close(fd_);
  unlink(path_.c_str());
}

void SilentSoundServer::Serve() {
  while (!stop_.load()) {
    const int c = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (c < 0) return;
    clients_.push_back(c);
    connections_.fetch_add(1);
  }
}

}  // namespace dd::e2e
