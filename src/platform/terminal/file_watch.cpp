#include "platform/terminal/file_watch.h"

#include <fcntl.h>
#include <unistd.h>
#if defined(__linux__)
#include <sys/inotify.h>
#endif

#include <cerrno>

#include "platform/terminal/temporary_files.h"

namespace dd {

namespace {

// Polling looks this often: news within a second, as in the page.
constexpr auto kLookEvery = std::chrono::seconds(1);

#if defined(__linux__)
// In the folder only what replaces, makes or removes a name: writes to the
// player's other files there wake nobody.
constexpr uint32_t kFolderEvents = IN_MOVED_TO | IN_MOVED_FROM | IN_CREATE | IN_DELETE;
constexpr uint32_t kFileEvents = IN_CLOSE_WRITE | IN_ATTRIB;
#endif

}  // namespace

FileWatch::~FileWatch() {
  if (fd_ >= 0) close(fd_);
}

FileWatch::Seen FileWatch::Look(const std::string& path) {
  Seen s;
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0) return s;
  s.there = true;
  s.dev = st.st_dev;
  s.ino = st.st_ino;
  s.size = st.st_size;
  s.mtime = st.st_mtim;
  s.ctime = st.st_ctim;
  return s;
}

bool FileWatch::Same(const Seen& a, const Seen& b) {
  if (a.there != b.there) return false;
  if (!a.there) return true;
  return a.dev == b.dev && a.ino == b.ino && a.size == b.size && a.mtime.tv_sec == b.mtime.tv_sec &&
         a.mtime.tv_nsec == b.mtime.tv_nsec && a.ctime.tv_sec == b.ctime.tv_sec && a.ctime.tv_nsec == b.ctime.tv_nsec;
}

void FileWatch::WatchFile(Watched& w) {
#if defined(__linux__)
  if (fd_ < 0) return;
  // The file that has the name now; a replaced one's watch ends by itself.
  w.fileWd = inotify_add_watch(fd_, w.path.c_str(), kFileEvents | IN_DONT_FOLLOW);
#else
  (void)w;
#endif
}

void FileWatch::NoteOwn(const std::string& path) {
  for (Watched& w : files_) {
    if (w.path != path) continue;
    w.seen = Look(path);
    WatchFile(w);
    return;
  }
  Watched w{path, Look(path), -1};
#if defined(__linux__)
  if (fd_ < 0 && !polling_) fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd_ >= 0 && inotify_add_watch(fd_, DirectoryOf(path).c_str(), kFolderEvents | IN_ONLYDIR) < 0) {
    // No such folder: nothing can be saved there for anyone to see.
    if (errno == ENOENT || errno == ENOTDIR || errno == EACCES) return;
    // Out of watches, or a folder inotify cannot watch: looks instead.
    close(fd_);
    fd_ = -1;
  }
#endif
  if (fd_ < 0) {
    polling_ = true;
    nextLook_ = Clock::now() + kLookEvery;
  }
  files_.push_back(w);
  WatchFile(files_.back());
}

FileWatch::Clock::time_point FileWatch::NextLook() const {
  return polling_ && !files_.empty() ? nextLook_ : Clock::time_point::max();
}

void FileWatch::Drain() {
  if (fd_ < 0) return;
  // What the events name does not matter: every watched file is looked at.
  alignas(8) char buf[4096];
  while (read(fd_, buf, sizeof buf) > 0) {}
}

bool FileWatch::TakeNews(Clock::time_point now) {
  if (polling_) {
    if (now < nextLook_) return false;
    nextLook_ = now + kLookEvery;
  }
  Drain();
  bool news = false;
  for (Watched& w : files_) {
    const Seen seen = Look(w.path);
    if (Same(seen, w.seen)) continue;
    w.seen = seen;
    WatchFile(w);
    news = true;
  }
  return news;
}

}  // namespace dd
