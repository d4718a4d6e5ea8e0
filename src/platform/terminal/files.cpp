#include "platform/terminal/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace dd {

namespace {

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
  const int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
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
  if (stat(path.c_str(), &st) == 0) {
    if (WriteProtected(st)) {
      why = Reason(path, EACCES) + " (the file is write-protected)";
      return false;
    }
    mode = st.st_mode & 07777;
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

  std::string temp = path + ".XXXXXX";
  const int fd = mkstemp(temp.data());
  if (fd < 0) {
    why = Reason(path, errno);
    return false;
  }
  int error = 0;
  if (!WriteAll(fd, bytes)) {
    error = errno;
  } else if (fchmod(fd, mode) != 0 || fsync(fd) != 0) {
    error = errno;
  }
  if (close(fd) != 0 && error == 0) error = errno;
  if (error == 0 && rename(temp.c_str(), path.c_str()) != 0) error = errno;
  if (error != 0) {
    unlink(temp.c_str());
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
