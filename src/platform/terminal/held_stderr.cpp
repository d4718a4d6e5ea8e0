#include "platform/terminal/held_stderr.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <thread>

namespace dd {

namespace {

// Stderr points at a pipe; a thread of its own empties it into a buffer of
// exactly what will be replayed, and drops the rest. Holding therefore costs
// a fixed amount of memory however much a library writes, and a writer never
// waits for long.
char kept[kHeldStderrLimit];
std::atomic<size_t> keptSize{0};
std::atomic<bool> overflowed{false};
std::atomic<bool> draining{false};  // bytes read but not yet counted

volatile sig_atomic_t savedFd = -1;  // where stderr pointed before
int readEnd = -1;
int stopPipe[2] = {-1, -1};
std::thread drainer;

void Keep(const char* data, size_t size) {
  const size_t have = keptSize.load(std::memory_order_relaxed);
  const size_t take = std::min(size, kHeldStderrLimit - have);
  std::memcpy(kept + have, data, take);
  keptSize.store(have + take, std::memory_order_release);
  if (take < size) overflowed.store(true, std::memory_order_release);
}

// Returns at end of input or when asked to stop, after taking in what is
// still in the pipe.
void Drain(int in, int stop) {
  char buffer[4096];
  for (;;) {
    pollfd fds[2] = {{in, POLLIN, 0}, {stop, POLLIN, 0}};
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    const bool stopping = (fds[1].revents & POLLIN) != 0;
    for (;;) {
      draining.store(true, std::memory_order_release);
      const ssize_t n = read(in, buffer, sizeof buffer);
      if (n > 0) Keep(buffer, static_cast<size_t>(n));
      draining.store(false, std::memory_order_release);
      if (n > 0) continue;
      if (n == 0) return;  // every writer has gone
      if (errno == EINTR) continue;
      if (errno != EAGAIN) return;
      break;  // empty for now
    }
    if (stopping) return;
  }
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

void CloseFd(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

void CloseAll() {
  CloseFd(readEnd);
  CloseFd(stopPipe[0]);
  CloseFd(stopPipe[1]);
}

void WriteToStderr(const char* data, size_t size) { WriteAll(STDERR_FILENO, data, size); }

// Async-signal-safe when the sink is.
void Replay(HeldStderrSink sink) {
  const size_t size = keptSize.load(std::memory_order_acquire);
  sink(kept, size);
  if (overflowed.load(std::memory_order_acquire)) {
    static constexpr char kCut[] = "dicedare: further messages were left out\n";
    sink(kCut, sizeof kCut - 1);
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
  int data[2];
  if (pipe2(data, O_CLOEXEC) != 0) return false;
  readEnd = data[0];
  if (pipe2(stopPipe, O_CLOEXEC) != 0) {
    close(data[1]);
    CloseAll();
    return false;
  }
  fcntl(readEnd, F_SETFL, fcntl(readEnd, F_GETFL) | O_NONBLOCK);
  keptSize.store(0);
  overflowed.store(false);

  // The thread takes no signals: the game's thread handles them all.
  sigset_t all;
  sigset_t old;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, &old);
  try {
    drainer = std::thread(Drain, readEnd, stopPipe[0]);
  } catch (...) {
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    close(data[1]);
    CloseAll();
    return false;
  }
  pthread_sigmask(SIG_SETMASK, &old, nullptr);

  const int saved = RedirectStderr(data[1]);
  close(data[1]);
  if (saved < 0) {
    // No writer is left, so the thread sees the end at once.
    drainer.join();
    CloseAll();
    return false;
  }
  savedFd = saved;
  return true;
}

void ReleaseHeldStderr(HeldStderrSink sink) {
  const int saved = savedFd;
  if (saved < 0) return;
  savedFd = -1;
  std::fflush(stderr);
  PutBackStderr(saved);
  const char byte = 1;
  [[maybe_unused]] const ssize_t n = write(stopPipe[1], &byte, 1);
  drainer.join();
  CloseAll();
  std::clearerr(stderr);
  Replay(sink != nullptr ? sink : WriteToStderr);
}

void ReleaseHeldStderrAtCrash() {
  const int saved = savedFd;
  if (saved < 0) return;
  savedFd = -1;
  PutBackStderr(saved);
  // The message that came just before the crash (an assertion, say) may
  // still be in the pipe: give the thread a moment to take it in.
  for (int i = 0; i < 50; ++i) {
    int waiting = 0;
    if (ioctl(readEnd, FIONREAD, &waiting) != 0) break;
    if (waiting == 0 && !draining.load(std::memory_order_acquire)) break;
    const timespec pause{0, 2000000};
    nanosleep(&pause, nullptr);
  }
  Replay(WriteToStderr);
}

}  // namespace dd
