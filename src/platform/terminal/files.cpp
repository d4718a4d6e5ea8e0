#include "platform/terminal/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

namespace dd {

namespace {

// Temporary files are named ".<file>.dicedare-" and six letters of this set,
// as mkstemp makes them: no file of the player's looks like that.
constexpr char kTempLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr size_t kTempLength = 6;
constexpr char kTempMark[] = ".dicedare-";
// A save takes milliseconds; a temporary file this old was left by a save
// that was killed.
constexpr time_t kStaleSeconds = 60;
// Another game holds the lock for milliseconds; one that holds it this long
// is stuck (stopped with Ctrl-Z mid-save), and waiting on would hang.
constexpr long kLockPatienceMs = 3000;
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

std::string DirectoryOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string BaseOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string TemporaryNamePrefix(const std::string& base) { return "." + base + kTempMark; }

std::string PrefixBeside(const std::string& path) {
  const size_t slash = path.rfind('/');
  return (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) +
         TemporaryNamePrefix(BaseOf(path));
}

bool IsOurTemporary(const std::string& name, const std::string& prefix) {
  return name.size() == prefix.size() + kTempLength && name.compare(0, prefix.size(), prefix) == 0 &&
         name.find_first_not_of(kTempLetters, prefix.size()) == std::string::npos;
}

// Removes what killed saves of the same file left behind: our own regular
// files, marked as ours, older than a save can take.
void RemoveStaleTemporaries(const std::string& dir, const std::string& base) {
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) return;
  const std::string prefix = TemporaryNamePrefix(base);
  const time_t now = std::time(nullptr);
  while (const dirent* e = readdir(d)) {
    const std::string name = e->d_name;
    if (!IsOurTemporary(name, prefix)) continue;
    struct stat st {};
    if (fstatat(dirfd(d), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (!S_ISREG(st.st_mode) || st.st_uid != geteuid() || now - st.st_mtime <= kStaleSeconds) continue;
    unlinkat(dirfd(d), name.c_str(), 0);
  }
  closedir(d);
}

std::string RandomLetters() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  static unsigned counter = 0;
  uint64_t x = static_cast<uint64_t>(ts.tv_nsec) ^ (static_cast<uint64_t>(ts.tv_sec) << 30) ^
               (static_cast<uint64_t>(getpid()) << 16) ^ (static_cast<uint64_t>(++counter) * 0x9E3779B97F4A7C15ull);
  std::string letters;
  for (size_t i = 0; i < kTempLength; ++i) {
    x ^= x >> 29;
    x *= 0xBF58476D1CE4E5B9ull;
    x ^= x >> 32;
    letters += kTempLetters[x % (sizeof kTempLetters - 1)];
  }
  return letters;
}

void SleepMs(long ms) {
  timespec ts{ms / 1000, (ms % 1000) * 1000000};
  while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}

// A file without a name in dir (O_TMPFILE): a save killed before it is
// linked leaves nothing behind. -1 where the system or the file system
// does not offer it.
int OpenUnnamedIn(const std::string& dir) {
#ifdef O_TMPFILE
  return open(dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
#else
  (void)dir;
  errno = EOPNOTSUPP;
  return -1;
#endif
}

// Gives the unnamed file a temporary name with our mark; returns the name,
// or "" with errno set.
std::string LinkUnnamed(int fd, const std::string& prefix) {
  const std::string proc = "/proc/self/fd/" + std::to_string(fd);
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string temp = prefix + RandomLetters();
#ifdef AT_EMPTY_PATH
    // Needs a capability on older kernels; /proc does the same without.
    if (linkat(fd, "", AT_FDCWD, temp.c_str(), AT_EMPTY_PATH) == 0) return temp;
    if (errno == EEXIST) continue;
#endif
    if (linkat(AT_FDCWD, proc.c_str(), AT_FDCWD, temp.c_str(), AT_SYMLINK_FOLLOW) == 0) return temp;
    if (errno != EEXIST) return std::string();
  }
  errno = EEXIST;
  return std::string();
}

bool WriteAll(int fd, const std::vector<uint8_t>& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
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

// Writes bytes to a new file beside path, flushed to disk, owned and
// permitted like like (as far as this user may), named with our mark.
// Returns the name, or "" with errno set and nothing left behind.
std::string WriteTemporary(const std::string& path, const std::vector<uint8_t>& bytes, const struct stat* like) {
  const std::string dir = DirectoryOf(path);
  const std::string prefix = PrefixBeside(path);
  mode_t mode = 0666;
  if (like != nullptr) {
    mode = like->st_mode & 07777;
  } else {
    const mode_t mask = umask(0);
    umask(mask);
    mode &= ~mask;
  }
  // Unnamed first; a named temporary where the file system has no O_TMPFILE.
  std::string temp;
  int fd = OpenUnnamedIn(dir);
  const bool unnamed = fd >= 0;
  if (!unnamed) {
    temp = prefix + "XXXXXX";
    fd = mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) return std::string();
  }
  int error = 0;
  if (like != nullptr && fchown(fd, like->st_uid, like->st_gid) != 0) {
    // A shared table keeps its group where this user is a member of it.
    if (fchown(fd, static_cast<uid_t>(-1), like->st_gid) != 0) errno = 0;
  }
  if (!WriteAll(fd, bytes) || fchmod(fd, mode) != 0 || fsync(fd) != 0) error = errno;
  if (error == 0 && unnamed) {
    temp = LinkUnnamed(fd, prefix);
    if (temp.empty()) error = errno;
  }
  close(fd);  // everything was flushed to disk before
  if (error != 0) {
    if (!temp.empty()) unlink(temp.c_str());
    errno = error;
    return std::string();
  }
  return temp;
}

// Makes a rename or a link durable. The new file is in place whatever this
// says, so a failure here is not reported as a failed save.
void FlushDirectory(const std::string& dir) {
  const int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    fsync(fd);
    close(fd);
  }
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

bool LockWithPatience(int fd) {
  long waited = 0;
  long step = 1;
  while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno != EWOULDBLOCK && errno != EINTR) return false;
    if (waited >= kLockPatienceMs) return false;
    SleepMs(step);
    waited += step;
    step = step < 16 ? step * 2 : 16;
  }
  return true;
}

bool SameFile(const std::string& path, const struct stat& st) {
  struct stat now {};
  return lstat(path.c_str(), &now) == 0 && now.st_dev == st.st_dev && now.st_ino == st.st_ino;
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
      // The first save: link() makes the file appear whole, or not at all
      // when another game made it first; then that one is merged with.
      const std::string temp = WriteTemporary(path, update(std::nullopt), nullptr);
      if (temp.empty()) {
        why = Reason(path, errno);
        return false;
      }
      const bool linked = link(temp.c_str(), path.c_str()) == 0;
      const int error = errno;
      unlink(temp.c_str());
      if (linked) {
        FlushDirectory(dir);
        return true;
      }
      if (error == EEXIST) continue;
      why = Reason(path, error);
      return false;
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
    const std::string temp = WriteTemporary(path, update(ReadUpTo(fd, maxBytes)), &st);
    int error = temp.empty() ? errno : 0;
    if (error == 0 && rename(temp.c_str(), path.c_str()) != 0) {
      error = errno;
      unlink(temp.c_str());
    }
    if (error == 0) FlushDirectory(dir);
    close(fd);  // and so unlocked, once the new file is in place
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
