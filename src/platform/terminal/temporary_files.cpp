#include "platform/terminal/temporary_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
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

std::string TemporaryNamePrefix(const std::string& base) { return "." + base + kTempMark; }

bool IsOurTemporary(const std::string& name, const std::string& prefix) {
  return name.size() == prefix.size() + kTempLength && name.compare(0, prefix.size(), prefix) == 0 &&
         name.find_first_not_of(kTempLetters, prefix.size()) == std::string::npos;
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

}  // namespace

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

std::string PrefixBeside(const std::string& path) {
  const size_t slash = path.rfind('/');
  return (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + TemporaryNamePrefix(BaseOf(path));
}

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

namespace {

// Everything but the name: owner and mode like like's (as far as this user
// may), the bytes, and all of it on disk. 0, or the error.
int FillTemporary(int fd, const std::vector<uint8_t>& bytes, const struct stat* like, mode_t mode) {
  if (like != nullptr && fchown(fd, like->st_uid, like->st_gid) != 0) {
    // A shared table keeps its group where this user is a member of it.
    if (fchown(fd, static_cast<uid_t>(-1), like->st_gid) != 0) errno = 0;
  }
  if (!WriteAll(fd, bytes) || fchmod(fd, mode) != 0 || fsync(fd) != 0) return errno;
  return 0;
}

mode_t ModeFor(const struct stat* like) {
  if (like != nullptr) return like->st_mode & 07777;
  const mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

}  // namespace

std::string WriteTemporary(const std::string& path, const std::vector<uint8_t>& bytes, const struct stat* like) {
  const std::string prefix = PrefixBeside(path);
  const mode_t mode = ModeFor(like);
  // Unnamed first; a named temporary where the file system has no O_TMPFILE,
  // or makes unnamed files but cannot link them.
  int fd = OpenUnnamedIn(DirectoryOf(path));
  if (fd >= 0) {
    const int error = FillTemporary(fd, bytes, like, mode);
    const std::string temp = error == 0 ? LinkUnnamed(fd, prefix) : std::string();
    const int linkError = errno;
    close(fd);  // everything was flushed to disk before
    if (error != 0 || (temp.empty() && !NoHardLinks(linkError))) {
      errno = error != 0 ? error : linkError;
      return std::string();
    }
    if (!temp.empty()) return temp;
  }
  std::string temp = prefix + "XXXXXX";
  fd = mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return std::string();
  const int error = FillTemporary(fd, bytes, like, mode);
  close(fd);
  if (error != 0) {
    unlink(temp.c_str());
    errno = error;
    return std::string();
  }
  return temp;
}

bool NoHardLinks(int error) {
  return error == EPERM || error == EOPNOTSUPP || error == ENOTSUP || error == EXDEV || error == ENOSYS ||
         error == EMLINK;
}

void FlushDirectory(const std::string& dir) {
  const int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    fsync(fd);
    close(fd);
  }
}

}  // namespace dd
