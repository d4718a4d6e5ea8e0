#include "platform/terminal/held_stderr.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace dd {

namespace {

volatile sig_atomic_t heldFd = -1;   // the temporary file
volatile sig_atomic_t savedFd = -1;  // where stderr pointed before

int OpenUnnamedTemporary() {
  const char* dir = std::getenv("TMPDIR");
  if (dir == nullptr || *dir == '\0') dir = "/tmp";
#ifdef O_TMPFILE
  const int fd = open(dir, O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd >= 0) return fd;
#endif
  std::string path = std::string(dir) + "/dicedare-messages-XXXXXX";
  const int named = mkostemp(path.data(), O_CLOEXEC);
  if (named >= 0) unlink(path.c_str());
  return named;
}

void WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t n = write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return;
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
}

}  // namespace

int RedirectStderr(int fd) {
  std::fflush(stderr);
  const int saved = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
  if (saved < 0) return -1;
  if (dup2(fd, STDERR_FILENO) < 0) {
    close(saved);
    return -1;
  }
  return saved;
}

void PutBackStderr(int saved) {
  if (saved < 0) return;
  dup2(saved, STDERR_FILENO);
  close(saved);
}

bool HoldStderr() {
  if (savedFd >= 0) return true;
  const int temporary = OpenUnnamedTemporary();
  if (temporary < 0) return false;
  const int saved = RedirectStderr(temporary);
  if (saved < 0) {
    close(temporary);
    return false;
  }
  heldFd = temporary;
  savedFd = saved;
  return true;
}

void ReleaseHeldStderr() {
  const int saved = savedFd;
  const int held = heldFd;
  if (saved < 0) return;
  savedFd = -1;
  heldFd = -1;
  PutBackStderr(saved);

  char buffer[4096];
  off_t at = 0;
  while (static_cast<size_t>(at) < kHeldStderrLimit) {
    const size_t want = std::min(sizeof buffer, kHeldStderrLimit - static_cast<size_t>(at));
    const ssize_t n = pread(held, buffer, want, at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    WriteAll(STDERR_FILENO, buffer, static_cast<size_t>(n));
    at += n;
  }
  char probe;
  if (pread(held, &probe, 1, at) == 1) {
    static constexpr char kCut[] = "dicedare: further messages were left out\n";
    WriteAll(STDERR_FILENO, kCut, sizeof kCut - 1);
  }
  close(held);
}

}  // namespace dd
