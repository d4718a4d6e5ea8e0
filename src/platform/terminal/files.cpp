#include "platform/terminal/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>

#include "platform/terminal/temporary_files.h"
#include "platform/terminal/terminal_session.h"

namespace dd {

namespace {

// Another game holds the lock for milliseconds; one that holds it this long
// is stuck (stopped with Ctrl-Z mid-save), and waiting on would hang.
constexpr int64_t kLockPatienceMs = 3000;
// Saves of other games that replace the file between our look and our lock.
constexpr int kAttempts = 50;

// No write permission for anyone: the user protected the file or directory.
// Checked on the mode bits, because the system lets the superuser write
// regardless.
bool WriteProtected(const struct stat& st) { return (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0; }

std::string Reason(const std::string& path, int error) { return path + ": " + std::strerror(error); }

std::string NotRegular(const std::string& path, bool link) {
  return path + ": not a regular file (" + (link ? "a symbolic link" : "some other kind of file") + ")";
}

int64_t MonotonicMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// A signal cuts the sleep short: the caller looks at once whether it was
// asked to end.
void SleepMs(long ms) {
  const timespec ts{ms / 1000, (ms % 1000) * 1000000};
  nanosleep(&ts, nullptr);
}

std::vector<uint8_t> ReadUpTo(int fd, size_t maxBytes) {
  std::vector<uint8_t> bytes(maxBytes);
  size_t got = 0;
  while (got < maxBytes) {
    const ssize_t n = pread(fd, bytes.data() + got, maxBytes - got, static_cast<off_t>(got));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  bytes.resize(got);
  return bytes;
}

// Looks at what path names without following a link and without opening a
// device or a FIFO for real (O_PATH opens nothing but the name).
int OpenToLook(const std::string& path) {
#ifdef O_PATH
  return open(path.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
#else
  return open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
#endif
}

enum class Opened { Yes, Missing, Moved, Refused };

// Opens the file for reading and writing once it is known to be a regular
// file that this user may write. Moved: another save replaced it between
// the look and the open.
Opened OpenRegular(const std::string& path, int& fd, struct stat& st, std::string& why) {
  fd = -1;
  const int look = OpenToLook(path);
  if (look < 0) {
    if (errno == ENOENT) return Opened::Missing;
    why = errno == ELOOP ? NotRegular(path, true) : Reason(path, errno);
    return Opened::Refused;
  }
  struct stat seen {};
  const bool looked = fstat(look, &seen) == 0;
  const int lookError = errno;
  close(look);
  if (!looked) {
    why = Reason(path, lookError);
    return Opened::Refused;
  }
  if (!S_ISREG(seen.st_mode)) {
    why = NotRegular(path, S_ISLNK(seen.st_mode));
    return Opened::Refused;
  }
  if (WriteProtected(seen)) {
    why = Reason(path, EACCES) + " (the file is write-protected)";
    return Opened::Refused;
  }
  // O_NONBLOCK: should a FIFO take the file's place now, the open must not
  // wait for a writer; the check below then finds it is not the same file.
  fd = open(path.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT || errno == ELOOP) return Opened::Moved;
    why = Reason(path, errno) + " (the file is there but cannot be read and written here)";
    return Opened::Refused;
  }
  if (fstat(fd, &st) != 0 || st.st_dev != seen.st_dev || st.st_ino != seen.st_ino) {
    close(fd);
    fd = -1;
    return Opened::Moved;
  }
  return Opened::Yes;
}

// Waits for the lock as long as another program's save may take; on the
// way out only as long as leaving may still take. A request to end that
// comes during the wait ends it at once: the exit saves again, in the time
// that is left.
bool LockWithPatience(int fd) {
  const int64_t leftAtStart = LeavingMsLeft();
  const int64_t patience = leftAtStart >= 0 ? leftAtStart : kLockPatienceMs;
  const int64_t start = MonotonicMs();
  long step = 1;
  while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno != EWOULDBLOCK && errno != EINTR) return false;
    if (leftAtStart < 0 && LeavingMsLeft() >= 0) return false;
    const int64_t left = patience - (MonotonicMs() - start);
    if (left <= 0) return false;
    SleepMs(std::min<long>(step, static_cast<long>(left)));
    step = step < 16 ? step * 2 : 16;
  }
  return true;
}

bool SameFile(const std::string& path, const struct stat& st) {
  struct stat now {};
  return lstat(path.c_str(), &now) == 0 && now.st_dev == st.st_dev && now.st_ino == st.st_ino;
}

enum class Placed { Yes, Exists, Failed };

// The first save. link() makes the file appear whole, or not at all when
// another game made it first; then that one is merged with. Where the file
// system has no hard links, O_EXCL takes the name just as surely; the empty
// file is locked at once, so a game that opens it meanwhile waits, and then
// finds the whole table renamed over it.
Placed PlaceFirstFile(const std::string& path, const std::vector<uint8_t>& bytes, std::string& why) {
  const std::string temp = WriteTemporary(path, bytes, nullptr);
  if (temp.empty()) {
    why = Reason(path, errno);
    return Placed::Failed;
  }
  int error = link(temp.c_str(), path.c_str()) == 0 ? 0 : errno;
  if (error == 0 || !NoHardLinks(error)) {
    unlink(temp.c_str());
    if (error == 0) FlushDirectory(DirectoryOf(path));
    if (error == EEXIST) return Placed::Exists;
    if (error != 0) why = Reason(path, error);
    return error == 0 ? Placed::Yes : Placed::Failed;
  }
  const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  struct stat st {};
  if (fd < 0 || fstat(fd, &st) != 0) {
    error = errno;
    if (fd >= 0) close(fd);
    unlink(temp.c_str());
    if (error == EEXIST) return Placed::Exists;
    why = Reason(path, error);
    return Placed::Failed;
  }
  // Another game that locked the empty file first has put its table there.
  if (!LockWithPatience(fd) || !SameFile(path, st)) {
    close(fd);
    unlink(temp.c_str());
    return Placed::Exists;
  }
  error = rename(temp.c_str(), path.c_str()) == 0 ? 0 : errno;
  if (error != 0) {
    unlink(temp.c_str());
    unlink(path.c_str());  // our own empty file, still locked
  } else {
    FlushDirectory(DirectoryOf(path));
  }
  close(fd);
  if (error != 0) why = Reason(path, error);
  return error == 0 ? Placed::Yes : Placed::Failed;
}

// This user's own file: the new table is written beside it and renamed over
// it, whole or not at all. 0, or the error.
int ReplaceLocked(const std::string& path, const std::vector<uint8_t>& bytes, const struct stat& st) {
  const std::string temp = WriteTemporary(path, bytes, &st);
  if (temp.empty()) return errno;
  if (rename(temp.c_str(), path.c_str()) != 0) {
    const int error = errno;
    unlink(temp.c_str());
    return error;
  }
  FlushDirectory(DirectoryOf(path));
  return 0;
}

// Another user's file, which this user may write but not replace (a sticky
// folder refuses the rename; elsewhere it would change the owner): written
// where it is, under the lock, in one write from its start, which a kill
// cannot tear; what lay past the new end is cut off after. Owner, group and
// mode stay as they are. 0, or the error.
int WriteInPlace(int fd, const std::vector<uint8_t>& bytes, const struct stat& st) {
  ssize_t n = 0;
  do { n = pwrite(fd, bytes.data(), bytes.size(), 0); } while (n < 0 && errno == EINTR);
  if (n < 0) return errno;
  if (static_cast<size_t>(n) != bytes.size()) return ENOSPC;
  if (st.st_size > static_cast<off_t>(bytes.size()) && ftruncate(fd, static_cast<off_t>(bytes.size())) != 0) {
    return errno;
  }
  return fsync(fd) == 0 ? 0 : errno;
}

}  // namespace

std::string TemporaryPrefixOf(const std::string& path) { return PrefixBeside(path); }

std::optional<std::vector<uint8_t>> ReadWholeFile(const std::string& path, size_t maxBytes) {
  int fd = -1;
  struct stat st {};
  std::string why;
  if (OpenRegular(path, fd, st, why) != Opened::Yes) return std::nullopt;
  std::vector<uint8_t> bytes = ReadUpTo(fd, maxBytes);
  close(fd);
  return bytes;
}

bool UpdateWholeFile(const std::string& path, size_t maxBytes, const WholeFileUpdate& update, std::string& why) {
  const std::string dir = DirectoryOf(path);
  struct stat dirSt {};
  if (stat(dir.c_str(), &dirSt) == 0 && WriteProtected(dirSt)) {
    why = Reason(path, EACCES) + " (its directory is write-protected)";
    return false;
  }
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    int fd = -1;
    struct stat st {};
    const Opened opened = OpenRegular(path, fd, st, why);
    if (opened == Opened::Refused) return false;
    if (opened == Opened::Moved) continue;
    if (opened == Opened::Missing) {
      const Placed placed = PlaceFirstFile(path, update(std::nullopt), why);
      if (placed == Placed::Exists) continue;
      return placed == Placed::Yes;
    }
    if (!LockWithPatience(fd)) {
      close(fd);
      why = path + ": another program kept the file locked";
      return false;
    }
    // A save that finished while this one waited has put a new file in the
    // old one's place: that is the one to merge with, and to lock.
    if (!SameFile(path, st)) {
      close(fd);
      continue;
    }
    RemoveStaleTemporaries(dir, BaseOf(path));
    const std::vector<uint8_t> bytes = update(ReadUpTo(fd, maxBytes));
    const int error = st.st_uid == geteuid() ? ReplaceLocked(path, bytes, st) : WriteInPlace(fd, bytes, st);
    close(fd);  // and so unlocked, once the new table is in place
    if (error != 0) {
      why = Reason(path, error);
      return false;
    }
    return true;
  }
  why = path + ": other programs kept replacing the file";
  return false;
}

bool ReplaceWholeFile(const std::string& path, const std::vector<uint8_t>& bytes, std::string& why) {
  return UpdateWholeFile(
      path, 0, [&](const std::optional<std::vector<uint8_t>>&) { return bytes; }, why);
}

}  // namespace dd
