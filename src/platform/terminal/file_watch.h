// News of the files the game reads, from other programs: inotify on each
// file's folder (a save replaces the file by rename) and on the file itself
// (another user's save writes it in place); where inotify is missing, a look
// at the files once a second. What this program itself read or wrote there
// last is no news.
#pragma once

#include <sys/stat.h>

#include <chrono>
#include <string>
#include <vector>

namespace dd {

class FileWatch {
 public:
  using Clock = std::chrono::steady_clock;

  // inotify: false stands for a system without it (the looks once a second).
  explicit FileWatch(bool inotify = true) : polling_(!inotify) {}
  ~FileWatch();
  FileWatch(const FileWatch&) = delete;
  FileWatch& operator=(const FileWatch&) = delete;

  // The file as this program last saw it (after a read or a save); watched
  // from the first call on.
  void NoteOwn(const std::string& path);
  // Readable when a watched folder or file had events; -1 when there is
  // none (polling, or nothing watched).
  int Fd() const { return fd_; }
  // When the next look is due while polling; max() when none is.
  Clock::time_point NextLook() const;
  // After the descriptor was readable, or a look was due: whether a watched
  // file is not what this program last saw.
  bool TakeNews(Clock::time_point now);

 private:
  struct Seen {
    bool there = false;
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    timespec mtime{}, ctime{};
  };
  struct Watched {
    std::string path;
    Seen seen;
    int fileWd = -1;
  };
  static Seen Look(const std::string& path);
  static bool Same(const Seen& a, const Seen& b);
  void WatchFile(Watched& w);
  void Drain();

  std::vector<Watched> files_;
  int fd_ = -1;
  bool polling_ = false;
  Clock::time_point nextLook_{};
};

}  // namespace dd
