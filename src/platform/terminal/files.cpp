#include "platform/terminal/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

namespace dd {

namespace {

// Temporary files are named after the target: "DCDARE.SCR." and six letters
// of this set, as mkstemp makes them.
constexpr char kTempLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr size_t kTempLength = 6;
// A save takes milliseconds; a temporary file this old was left by a save
// that was killed.
constexpr time_t kStaleSeconds = 60;

// No write permission for anyone: the user protected the file or directory.
// Checked on the mode bits, because the system lets the superuser write
// regardless.
bool WriteProtected(const struct stat& st) { return (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0; }

std::string Reason(const std::string& path, int error) { return path + ": " + std::strerror(error); }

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

bool IsTemporaryOf(const std::string& name, const std::string& base) {
  if (name.size() != base.size() + 1 + kTempLength || name.compare(0, base.size(), base) != 0 ||
      name[base.size()] != '.') {
    return false;
  }
  return name.find_first_not_of(kTempLetters, base.size() + 1) == std::string::npos;
}

// Removes what killed saves of the same file left behind: our own regular
// files, named as ours, older than a save can take.
void RemoveStaleTemporaries(const std::string& dir, const std::string& base) {
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) return;
  const time_t now = std::time(nullptr);
  while (const dirent* e = readdir(d)) {
    const std::string name = e->d_name;
    if (!IsTemporaryOf(name, base)) continue;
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

// Gives the unnamed file a temporary name beside path; returns the name,
// or "" with errno set.
std::string LinkUnnamed(int fd, const std::string& path) {
  const std::string proc = "/proc/self/fd/" + std::to_string(fd);
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string temp = path + "." + RandomLetters();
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

}  // namespace

std::optional<std::vector<uint8_t>> ReadWholeFile(const std::string& path, size_t maxBytes) {
  // Not through a symbolic link, and nothing that is not a plain file: a
  // link to some other file must not show that file's bytes as the table.
  // O_NONBLOCK: opening a FIFO must not wait for a writer.
  const int fd = open(path.c_str(), O_RDWR | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || WriteProtected(st)) {
    close(fd);
    return std::nullopt;
  }
  std::vector<uint8_t> bytes(maxBytes);
  size_t got = 0;
  while (got < maxBytes) {
    const ssize_t n = read(fd, bytes.data() + got, maxBytes - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  close(fd);
  bytes.resize(got);
  return bytes;
}

bool ReplaceWholeFile(const std::string& path, const std::vector<uint8_t>& bytes, std::string& why) {
  const std::string dir = DirectoryOf(path);
  mode_t mode = 0666;
  struct stat st {};
  if (lstat(path.c_str(), &st) == 0) {
    // A link, a directory, a device...: neither it nor what it points at
    // is ours to replace.
    if (!S_ISREG(st.st_mode)) {
      why = path + ": not a regular file (" + (S_ISLNK(st.st_mode) ? "a symbolic link" : "some other kind of file") + ")";
      return false;
    }
    if (WriteProtected(st)) {
      why = Reason(path, EACCES) + " (the file is write-protected)";
      return false;
    }
    mode = st.st_mode & 07777;
  } else if (errno != ENOENT) {
    why = Reason(path, errno);
    return false;
  } else {
    const mode_t mask = umask(0);
    umask(mask);
    mode &= ~mask;
  }
  struct stat dirSt {};
  if (stat(dir.c_str(), &dirSt) == 0 && WriteProtected(dirSt)) {
    why = Reason(path, EACCES) + " (its directory is write-protected)";
    return false;
  }
  RemoveStaleTemporaries(dir, BaseOf(path));

  // Unnamed first; a named temporary where the file system has no O_TMPFILE.
  std::string temp;
  int fd = OpenUnnamedIn(dir);
  const bool unnamed = fd >= 0;
  if (!unnamed) {
    temp = path + ".XXXXXX";
    fd = mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) {
      why = Reason(path, errno);
      return false;
    }
  }
  int error = 0;
  if (!WriteAll(fd, bytes) || fchmod(fd, mode) != 0 || fsync(fd) != 0) error = errno;
  if (error == 0 && unnamed) {
    temp = LinkUnnamed(fd, path);
    if (temp.empty()) error = errno;
  }
  // The rename comes straight after the link: a kill between the two is
  // the only way a temporary file can be left behind.
  if (error == 0 && rename(temp.c_str(), path.c_str()) != 0) error = errno;
  close(fd);  // everything was flushed to disk before
  if (error != 0) {
    if (!temp.empty()) unlink(temp.c_str());
    why = Reason(path, error);
    return false;
  }
  // Makes the rename itself durable. The new file is in place whatever this
  // says, so a failure here is not reported as a failed save.
  const int dirFd = open(dir.c_str(), O_RDONLY | O_CLOEXEC);
  if (dirFd >= 0) {
    fsync(dirFd);
    close(dirFd);
  }
  return true;
}

}  // namespace dd
