#include "server/ssh_host_key.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace dd::server {

namespace {

// An OpenSSH private key file of one ed25519 key is well under this.
constexpr size_t kMaxKeyFile = 16 * 1024;

struct KeyFree {
  void operator()(ssh_key key) const { ssh_key_free(key); }
};
using KeyHandle = std::unique_ptr<std::remove_pointer_t<ssh_key>, KeyFree>;

std::string Errno(const std::string& what) { return what + ": " + std::strerror(errno); }

std::string Octal(mode_t mode) {
  char text[8];
  std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
  return text;
}

// The file's contents after checking that it is ours alone; "" with why.
std::string ReadOwnKeyFile(int fd, const std::string& path, std::string& why) {
  struct stat st {};
  if (fstat(fd, &st) != 0) {
    why = Errno("cannot look at the host key " + path);
    return "";
  }
  if (!S_ISREG(st.st_mode)) {
    why = "the host key " + path + " is not a regular file";
  } else if (st.st_uid != geteuid()) {
    why = "the host key " + path + " belongs to another user";
  } else if ((st.st_mode & 077) != 0) {
    why = "the host key " + path + " may be read by others (mode " + Octal(st.st_mode) +
          "); it must be readable by its owner only (chmod 600)";
  } else if (static_cast<size_t>(st.st_size) > kMaxKeyFile) {
    why = "the host key " + path + " is too large to be a host key";
  }
  if (!why.empty()) return "";
  std::string text(static_cast<size_t>(st.st_size), '\0');
  size_t got = 0;
  while (got < text.size()) {
    ssize_t n = read(fd, text.data() + got, text.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      why = n < 0 ? Errno("cannot read the host key " + path) : "the host key " + path + " changed while read";
      return "";
    }
    got += static_cast<size_t>(n);
  }
  return text;
}

ssh_key ParseKey(const std::string& text, const std::string& path, std::string& why) {
  ssh_key key = nullptr;
  if (text.empty() || ssh_pki_import_privkey_base64(text.c_str(), nullptr, nullptr, nullptr, &key) != SSH_OK) {
    why = "the host key " + path + " is not a private key this server can read";
    return nullptr;
  }
  KeyHandle held(key);
  if (ssh_key_type(key) != SSH_KEYTYPE_ED25519 || !ssh_key_is_private(key)) {
    why = "the host key " + path + " is not an ed25519 private key";
    return nullptr;
  }
  return held.release();
}

// Writes the key to a temporary file of its own beside path and links it
// in: link refuses a name that exists, so a key another server made at the
// same moment is kept, and so is any file already there.
bool StoreNewKey(ssh_key key, const std::string& dir, const std::string& path, bool& existed, std::string& why) {
  char* text = nullptr;
  if (ssh_pki_export_privkey_base64(key, nullptr, nullptr, nullptr, &text) != SSH_OK) {
    why = "cannot write out a new host key";
    return false;
  }
  std::string body(text);
  ssh_string_free_char(text);
  std::string temp = dir + "/." + kHostKeyName + ".dicedare-XXXXXX";
  int fd = mkstemp(temp.data());  // made readable by its owner only
  if (fd < 0) {
    why = Errno("cannot make a host key in " + dir);
    return false;
  }
  bool written = write(fd, body.data(), body.size()) == static_cast<ssize_t>(body.size()) && fsync(fd) == 0;
  int saved = errno;
  close(fd);
  bool linked = written && link(temp.c_str(), path.c_str()) == 0;
  if (written && !linked) saved = errno;
  unlink(temp.c_str());
  if (!linked) {
    existed = saved == EEXIST;
    errno = saved;
    why = Errno("cannot store the new host key " + path);
    return false;
  }
  int dirFd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd >= 0) {
    fsync(dirFd);
    close(dirFd);
  }
  return true;
}

// Opens the key file without following a link; -1 with errno when it cannot.
int OpenKeyFile(const std::string& path) { return open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY); }

ssh_key LoadKey(int fd, const std::string& path, std::string& why) {
  std::string text = ReadOwnKeyFile(fd, path, why);
  close(fd);
  return why.empty() ? ParseKey(text, path, why) : nullptr;
}

}  // namespace

ssh_key LoadOrMakeHostKey(const std::string& stateDir, std::string& why) {
  const std::string path = stateDir + "/" + kHostKeyName;
  why.clear();
  int fd = OpenKeyFile(path);
  if (fd >= 0) return LoadKey(fd, path, why);
  if (errno != ENOENT) {
    why = errno == ELOOP ? "the host key " + path + " is a symbolic link" : Errno("cannot open the host key " + path);
    return nullptr;
  }
  ssh_key fresh = nullptr;
  if (ssh_pki_generate(SSH_KEYTYPE_ED25519, 0, &fresh) != SSH_OK) {
    why = "cannot make a new ed25519 host key";
    return nullptr;
  }
  KeyHandle held(fresh);
  bool existed = false;
  if (!StoreNewKey(fresh, stateDir, path, existed, why)) {
    if (!existed) return nullptr;
    why.clear();  // another server made one first: that one is the key
  }
  // Read back what is stored, so that the key in use is the one kept.
  fd = OpenKeyFile(path);
  if (fd < 0) {
    why = Errno("cannot open the host key " + path);
    return nullptr;
  }
  return LoadKey(fd, path, why);
}

}  // namespace dd::server
