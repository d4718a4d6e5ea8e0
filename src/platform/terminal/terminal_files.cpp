// The terminal platform's files: the score file read and saved for the
// game, and news of it from other programs.
#include <sys/stat.h>

#include "platform/terminal/files.h"
#include "platform/terminal/terminal_platform.h"

namespace dd {

std::optional<std::vector<uint8_t>> TerminalPlatform::ReadFile(const std::string& name, size_t maxBytes) {
  auto bytes = ReadWholeFile(name, maxBytes);
  if (watcher_ != nullptr) fileWatch_.NoteOwn(name);
  return bytes;
}

bool TerminalPlatform::FileExists(const std::string& name) {
  struct stat st {};
  return lstat(name.c_str(), &st) == 0;
}

bool TerminalPlatform::UpdateFile(const std::string& name, size_t maxBytes, const FileUpdate& update,
                                  std::string& why) {
  const bool saved = UpdateWholeFile(name, maxBytes, update, why);
  if (watcher_ != nullptr) fileWatch_.NoteOwn(name);
  return saved;
}

bool TerminalPlatform::DeliverFileNews() {
  if (!fileWatch_.TakeNews(FileWatch::Clock::now()) || watcher_ == nullptr) return false;
  watcher_(FileNews::ChangedElsewhere);
  return true;
}

}  // namespace dd
